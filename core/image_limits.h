// How large an image either converter takes on. An image's width and height
// come from the document and may claim billions of samples in a few bytes
// of data; past these limits wordmill reads the image with rows and columns
// skipped, and pdf2swf leaves it out. Inline image data is read through up
// to its end either way (wordmill skips it itself, pdf2swf's core does),
// so the content stream resumes after it.
#pragma once

namespace varnel {

// Longest side of a raster wordmill reads an image into: the page canvas
// is a few thousand pixels, and scaling walks every source column.
inline constexpr double kMaxRasterSide = 65536;
// Largest raster wordmill reads an image into (samples).
inline constexpr double kMaxImageRasterSamples = 32.0 * 1024 * 1024;
// The same for stencil masks, which are kept at one bit per sample.
inline constexpr double kMaxMaskRasterSamples = 64.0 * 1024 * 1024;
// More samples than any real image has: pdf2swf's rasteriser walks every
// row of an image whatever its data holds, so it leaves such images out.
inline constexpr double kMaxDrawnImageSamples = double(1 << 28);

// Every how many rows and columns a width x height raster is read so that
// it keeps at most `limit` samples, and no side longer than kMaxRasterSide
// (1: all of them).
int samplingStep(int width, int height, double limit);

// True for an image beyond kMaxDrawnImageSamples.
inline bool absurdImage(int width, int height) { return double(width) * double(height) > kMaxDrawnImageSamples; }

}  // namespace varnel
