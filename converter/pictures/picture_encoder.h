// Turns a raster into the bytes of a picture a word processor shows: a PNG
// (with a palette when the raster has few colours, with alpha when it has
// see-through pixels) for drawings and flat art, a JPEG for photographs.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct EncodedPicture {
    enum class Format { png, jpeg };
    Format format = Format::png;
    int width = 0, height = 0;  // pixels
    std::vector<unsigned char> bytes;
    // Shown mirrored: the bytes hold the picture unmirrored (a JPEG stream
    // passed through as the document holds it).
    bool flipH = false, flipV = false;
};

// Fills row y (0 = top) with width pixels of four bytes: red, green, blue,
// alpha (straight, 255 opaque). May be called more than once per row.
using RgbaRowSource = std::function<void(int y, unsigned char* rgba)>;

// The quality of the photographs written as JPEG: no loss a reader sees at
// the picture's size, at a fraction of PNG's bytes.
inline constexpr int kPhotoJpegQuality = 90;

// Fills row y (0 = top) with width pixels as 0xAARRGGBB words.
using WordRowSource = std::function<void(int y, uint32_t* words)>;

// Encodes width x height pixels. Alpha is kept only when `hasAlpha`;
// without, every pixel is taken as opaque. Up to 256 distinct colours
// make a palette PNG; more make a JPEG, or an RGBA PNG when there is
// alpha (JPEG has none).
EncodedPicture encodeRaster(int width, int height, const RgbaRowSource& row, bool hasAlpha);
// The same from rows of words: the page canvas's own layout.
EncodedPicture encodeWords(int width, int height, const WordRowSource& row, bool hasAlpha);

// The distinct colours of a raster, up to `limit`: 0 when there are more.
// Colours are 0xAARRGGBB; without alpha, AA is 0xFF.
std::vector<uint32_t> distinctColours(int width, int height, const RgbaRowSource& row, bool hasAlpha, size_t limit);
