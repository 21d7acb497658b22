// Images drawn far larger than the raster. The rasteriser scales an image to
// the size of its whole footprint on the device before it clips: an image
// drawn 14400 points wide costs a bitmap of gigabytes and seconds that no
// page budget can interrupt. Such an image is cut down first to the part
// that can show through the clip, resampled nearest-neighbour on a grid no
// coarser than a few device pixels, and drawn with a matrix that puts that
// part where it was.
#pragma once

#include <cstddef>
#include <vector>

class Stream;

namespace pdf2swf {

struct ImageCrop {
    enum class Verdict {
        Whole,   // draw the image as it is
        Part,    // draw only the part below
        Nothing, // nothing of it can show, or it cannot be bounded
    };
    Verdict verdict = Verdict::Whole;
    // The part kept, in the image's unit square: columns u0..u1, rows t0..t1
    // counted from the top (the first row of the data).
    double u0 = 0, u1 = 1, t0 = 0, t1 = 1;
    int width = 0, height = 0; // its size in samples
    double ctm[6] = {1, 0, 0, 1, 0, 0};  // the matrix that draws it in place
    double ctm0[6] = {1, 0, 0, 1, 0, 0}; // the image's own matrix

    // The samples of a stream image of w x h (its own grid: an image's mask
    // may have another size) that the part needs, at their size in the
    // crop: width x height for the image itself.
    void sizeFor(int w, int h, int &outW, int &outH) const;
};

// Device area, in raster pixels, beyond which an image's footprint is cut
// down: several times any raster, so that images of real pages (a page-wide
// photo, one bleeding off the edges or turned) are drawn as they are.
constexpr double kCropAreaFactor = 4.0;

// ctm: the image's matrix (unit square to device pixels, y down);
// clip: the visible device box x0, y0, x1, y1 (the clip within the raster);
// rasterArea: the raster's pixels; w x h: the image's samples.
ImageCrop planImageCrop(const double ctm[6], const double clip[4], double rasterArea, int w, int h);

// The samples of the part, outW x outH, read from the image stream (w x h,
// nComps components of nBits) and packed as the stream packs them: the same
// colour map or mask decodes them.
std::vector<char> cropSamples(Stream *str, int w, int h, int nComps, int nBits, const ImageCrop &crop, int outW,
                              int outH);

} // namespace pdf2swf
