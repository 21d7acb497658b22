// An image with whatever makes parts of it transparent (a soft mask, a
// stencil mask, a colour key), read into one straight-alpha RGBA raster in
// the image's own orientation: row 0 is the first row of the image data,
// four bytes a pixel (red, green, blue, alpha). Used to composite images
// onto the page picture, and meant for writing images out on their own.
#pragma once

#include <cstdint>
#include <vector>
#include "HugePixels.h"

class GfxImageColorMap;
class Stream;

struct RgbaRaster {
    int width = 0, height = 0;
    PixelBytes pixels;  // width * height * 4
};

// The mask that goes with an image. A soft mask has a colour map (its gray
// level is the alpha); a stencil mask has none and paints where its 1-bit
// sample differs from `invert`... i.e. where sample == invert.
struct ImageAlphaSource {
    Stream* stream = nullptr;
    int width = 0, height = 0;
    GfxImageColorMap* softMaskColours = nullptr;  // null: a 1-bit stencil
    bool invert = false;                          // stencil only
};

// Reads the image and its mask. The raster takes the larger of the image's
// and the mask's sizes along each side (a one-pixel colour image under a
// detailed mask keeps the mask's detail), with every step-th sample kept
// only when that size is beyond `maxSamples`. `maskColors` is the colour key
// (pairs of min, max per component) or null. False when nothing readable
// (the streams are closed either way).
bool readImageRgba(Stream* str, int width, int height, GfxImageColorMap* colorMap, const int* maskColors,
                   const ImageAlphaSource* alpha, double maxSamples, RgbaRaster& out);

// The raster as it lies on the page: `turned` swaps rows and columns (the
// image's rows run up or down the page), `mirror` reverses the image's
// columns and `flip` its rows (top-down as painted).
RgbaRaster orientRgba(RgbaRaster src, bool turned, bool mirror, bool flip);
