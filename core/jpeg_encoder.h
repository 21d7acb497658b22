// Compresses one RGB raster into one JFIF stream at the file's position.
#pragma once

#include <cstdio>
#include <functional>

enum class jpeg_image_kind { gray, rgb };

// samples: width x height pixels, top row first, 8-bit components.
// A failure inside the encoder prints its message and exits with status 1.
void encodeJpeg(int width, int height, int maxval, jpeg_image_kind kind,
                const unsigned char* samples, FILE* out);

// The same stream with rows produced on demand, so a large raster needs no
// second full-size copy: row(y, samples) fills row y (0 = top) with
// width x components samples.
void encodeJpegRows(int width, int height, int maxval, jpeg_image_kind kind,
                    const std::function<void(int y, unsigned char* samples)>& row, FILE* out);
