// The one JPEG encoder of both converters: a raster in, one baseline JFIF
// stream out, to a file (wordmill's page pictures) or to memory (pdf2swf's
// page bitmaps).
#pragma once

#include <cstdio>
#include <functional>
#include <vector>

enum class jpeg_image_kind { gray, rgb };

// Fills row y (0 = top) with width x components 8-bit samples.
using jpeg_row_source = std::function<void(int y, unsigned char* samples)>;

// wordmill's page pictures: every quantiser 1.
inline constexpr int kJpegBestQuality = 100;

// Writes the stream at the file's position; rows are produced on demand, so
// a large raster needs no second full-size copy. Samples are rescaled from
// 0..maxval to 0..255. quality is the JPEG library's 1..100 scale. A
// failure inside the encoder prints its message and exits with status 1.
void encodeJpegRows(int width, int height, int maxval, jpeg_image_kind kind, const jpeg_row_source& row,
                    FILE* out, int quality = kJpegBestQuality);

// The same from a whole raster: width x height pixels, top row first.
void encodeJpeg(int width, int height, int maxval, jpeg_image_kind kind, const unsigned char* samples, FILE* out,
                int quality = kJpegBestQuality);

// The same stream in memory (samples 0..255).
std::vector<unsigned char> encodeJpegToMemory(int width, int height, jpeg_image_kind kind, const jpeg_row_source& row,
                                              int quality);
