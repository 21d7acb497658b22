// The graphics device the RTF output device owns: makes a white page
// canvas at each page start and paints images and image masks into it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "HugePixels.h"
#include "XOutputDev.h"
#include "glyph_outlines.h"
#include "placed_picture.h"

struct ImageAlphaSource;

class PBMOutputDev : public XOutputDev {
public:
    // DCT-coded image masks are written out unchanged when
    // settings().maskDumpFolder names a folder. The canvas has
    // `pixelsPerPoint` pixels per point of the page.
    explicit PBMOutputDev(double pixelsPerPoint = kPagePictureDpi / 72);
    ~PBMOutputDev() override;

    void startPage(int pageNum, GfxState* state, XRef* xref) override;
    // saveState ... eoClip: as XOutputDev.

    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                   GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                   bool inlineImg) override;
    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height,
                       bool invert, bool interpolate, bool inlineImg) override;
    // Images with a stencil or soft mask, and images painted at an opacity
    // below 1, are read into one RGBA raster and composited over the page.
    void drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                         GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth,
                         int maskHeight, bool maskInvert, bool maskInterpolate) override;
    void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                             GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth,
                             int maskHeight, GfxImageColorMap* maskColorMap, bool maskInterpolate) override;

    // Paints the glyph `cid` of the state's composite font, whose origin is
    // at (x, y) in user space, in the fill colour: a glyph that stands for
    // no character, which the text cannot carry.
    void paintGlyph(GfxState* state, double x, double y, CharCode cid);

    // A quarter turn of a 1-bit raster of width x height (rows padded to 32
    // bits, as stored): pixel (x, y) goes to (height - 1 - y, x) of the
    // height x width result.
    static std::vector<unsigned char> turnRaster(const unsigned char* bits, int width, int height);

    // How large a raster images and masks are read into: core's
    // image_limits.h.


    // Canvas pixels per page pixel for a page of width x height pixels: 1,
    // or less when the page is beyond CBmpProc's limits.
    static double fitting_scale(double width, double height);

    // Images of more samples stay in the page picture: their own picture
    // would cost more memory than the page may take.
    static constexpr double kMaxOwnPictureSamples = 16.0 * 1024 * 1024;
    // The finest an image's own picture is kept, in pixels per inch of the
    // page: more than any printer shows.
    static constexpr double kMaxOwnPictureDpi = 300;

    // The page in pixels (points) and the canvas it is drawn into.
    int pageNumber() const { return pageNumber_; }
    int pagePixelWidth() const { return pageWidth; }
    int pagePixelHeight() const { return pageHeight; }
    double scale() const { return canvasScale; }
    int dumpedMasks() const { return imageCounter; }

private:
    GlyphOutlines glyphs;
    XRef* xref = nullptr;
    // Where an image's unit square lands on the canvas, and which way its
    // rows and columns run there.
    struct Placement {
        int xMin, yMin, w, h;
        bool turned, mirror, rowsUp;
    };
    bool placeImage(GfxState* state, Placement& at) const;
    // Where an image may become a picture of its own: painted plainly,
    // upright or turned by quarters, wholly on the page, and inside the
    // clip or cut by a rectangular one. Gives its box in points, and the
    // part of its canvas pixels the clip shows (`shown`, all of them when
    // uncut).
    // With `faded`, for a half-transparent or blended image.
    bool ownPicturePlace(GfxState* state, const Placement& at, int width, int height, bool inlineImg,
                         PlacedPicture& place, BmpRect& shown, bool faded = false) const;
    // The image's JPEG stream as the document holds it, when a reader can
    // show it as it is: 8-bit grey or RGB, no Decode, no colour transform
    // of the document's own, no finer than kMaxOwnPictureDpi.
    std::vector<unsigned char> plainJpeg(GfxState* state, Stream* str, GfxImageColorMap* colorMap, int width,
                                         int height, const PlacedPicture& place) const;
    // False when the image was not read (nothing of it is visible).
    bool drawImageWithAlpha(GfxState* state, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                            const int* maskColors, const ImageAlphaSource* alpha);
    void skipInlineData(Stream* str, int height, size_t rowBytes);
    void dumpMaskStream(Stream* str);
    uint32_t* imageBuffer(size_t pixels);

    int imageCounter = 0;
    int pageNumber_ = 0;
    int pageWidth = 0, pageHeight = 0;
    HugePixels imageBuf;  // raster of the current image
    size_t imageCapacity = 0;
};
