// Paints a page's paths and clips into the page canvas. Thin flat single
// paths go to the underline detector first; images are painted by the
// subclass PBMOutputDev. Device space is upside down (y grows downwards),
// one unit = one point = canvasScale canvas pixels (the picture's
// resolution, less only for pages too large for a canvas of their size).
#pragma once

#include <poppler/OutputDev.h>

#include <memory>
#include <vector>

#include "BmpProc.h"
#include "BmpRegion.h"
#include "image_pictures.h"
#include "vector_shapes.h"

class GfxState;
struct GfxRGB;
struct PageRules;

// Sets the canvas's opacity for one painting call.
class OpacityGuard {
public:
    OpacityGuard(CBmpProc& canvas, double opacity);
    ~OpacityGuard();
    OpacityGuard(const OpacityGuard&) = delete;
    OpacityGuard& operator=(const OpacityGuard&) = delete;

private:
    CBmpProc& canvas_;
};

// The page picture's resolution: sharp enough to read zoomed in and in
// print, where 72 dpi shows rules as grey smears.
inline constexpr double kPagePictureDpi = 150;

class XOutputDev : public OutputDev {
public:
    // The canvas has `pixelsPerPoint` pixels per point of the page.
    explicit XOutputDev(double pixelsPerPoint = kPagePictureDpi / 72);
    ~XOutputDev() override;

    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return false; }
    bool needNonText() override { return true; }

    void startPage(int pageNum, GfxState* state, XRef* xref) override;
    // Settles the page's shapes: a line still held as a possible underline
    // is drawn, and what cannot stay a shape goes into the canvas.
    void endPage() override;

    void saveState(GfxState* state) override;
    void restoreState(GfxState* state) override;
    void updateAll(GfxState* state) override;
    void updateCTM(GfxState* state, double m11, double m12, double m21, double m22, double m31,
                   double m32) override;
    void updateLineDash(GfxState* state) override {}
    void updateFlatness(GfxState* state) override;
    void updateLineJoin(GfxState* state) override {}
    void updateLineCap(GfxState* state) override {}
    void updateMiterLimit(GfxState* state) override {}
    void updateLineWidth(GfxState* state) override {}
    void updateFillColor(GfxState* state) override {}
    void updateStrokeColor(GfxState* state) override {}

    void stroke(GfxState* state) override;
    void fill(GfxState* state) override;
    void eoFill(GfxState* state) override;
    void clip(GfxState* state) override;
    void eoClip(GfxState* state) override;

    // Text is never painted into the canvas; images only by PBMOutputDev.
    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height,
                       bool invert, bool interpolate, bool inlineImg) override {}
    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                   GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                   bool inlineImg) override {}

    // Transparency groups. A group painted at a constant opacity is painted
    // straight onto the canvas, then faded back toward what was below it;
    // a group that only makes a soft mask is not painted at all (the mask
    // itself is not applied: what it masks is painted whole).
    void beginTransparencyGroup(GfxState* state, const double* bbox, GfxColorSpace* blendingColorSpace,
                                bool isolated, bool knockout, bool forSoftMask) override;
    void endTransparencyGroup(GfxState* state) override;
    void paintTransparencyGroup(GfxState* state, const double* bbox) override;
    // A soft mask in the graphics state (until the state it was set in is
    // restored): what it masks is painted whole, and so is no shape.
    void setSoftMask(GfxState* state, const double* bbox, bool alpha, Function* transferFunc,
                     GfxColor* backdropColor) override {
        softMasked = true;
    }
    void clearSoftMask(GfxState* state) override { softMasked = false; }
    // False while a soft mask's group is drawn: nothing reaches the canvas.
    bool painting() const { return hiddenGroups == 0; }

    // Straight rules and axis-aligned boxes, painted opaque and not cut by
    // a clip, become shapes instead of pixels. Paused while glyphs or
    // pattern cells are painted: they are not the page's rules.
    void pauseShapes(bool pause) { shapesPaused += pause ? 1 : -1; }
    // The shapes of the page last displayed.
    const std::vector<VectorShape>& shapes() const { return vectorShapes.shapes(); }
    // The part of the canvas painted on this page (canvas pixels): nothing
    // outside it differs from white.
    const BmpRect& touchedArea() const { return touched; }
    // Its images that became pictures of their own, in painting order.
    const std::vector<PlacedPicture>& pictures() const { return imagePictures.pictures(); }
    // Its half-transparent images drawn over text, as pictures in front of
    // the text, in painting order.
    const std::vector<PlacedPicture>& frontPictures() const { return inFront; }
    // Told of each character drawn as text, at (x, y) with advance (dx, dy)
    // in device space: an image drawn over it later may go in front of it.
    void noteText(GfxState* state, double x, double y, double dx, double dy);

    // For tests and tools.
    const BmpRegion& currentClipRegion() const { return *currentClip; }
    bool currentMaskFlip() const { return maskFlip; }
    int savedDepth() const { return static_cast<int>(savedClips.size()); }

    // A colour component 0..1 as a byte, truncating (1.0 -> 255, 0.5 -> 127).
    static int colourByte(double c) { return static_cast<int>(c * 65535) >> 8; }
    // An RGB colour of the PDF core as the canvas packs it (0x00BBGGRR).
    static uint32_t packColour(const GfxRGB& rgb);

    // Images that may stand alone become pictures of their own (see
    // pictures()); when false every image stays in the page picture.
    bool imagesAsPictures = true;

    // When set, every stroked or filled path also reports its straight
    // rules and rectangles here (for finding tables); painting is as before.
    PageRules* rules = nullptr;

protected:
    // Converts the state's path into canvas points; returns the number of
    // polygons (subpaths, or compound groups in fill mode). Polygon k has
    // polyLengths[k] points, stored one after another in points.
    int convertPath(GfxState* state, bool fillMode);
    void doFill(GfxState* state, int rule);
    // Hands the converted single polygon to the underline detector when it
    // is flat; true when it was taken (nothing is to be painted now).
    // A line that turns out not to be an underline becomes `shapes` when
    // there are any.
    bool offerAsUnderline(int total, uint32_t colour, int fill, int width, bool dashed, bool draw,
                          std::vector<VectorShape>& shapes);
    // The shapes the state's path paints, or none when it cannot be drawn
    // exactly as shapes.
    std::vector<VectorShape> shapesOfPath(GfxState* state, bool fill);
    void doClip(GfxState* state, int rule);
    // Whether what is painted now lands in the canvas as it is: no soft
    // mask, group, blend, pattern cell or glyph, and opaque; with
    // `fadedToo`, blended or half-transparent as well.
    bool paintsPlainly(GfxState* state, bool fadedToo = false) const;
    // Whether text drawn on this page so far touches `area` (canvas pixels).
    bool overText(const BmpRect& area) const;
    // Paints the held-back shapes under `area` (canvas pixels) into the
    // canvas now, as painting there would.
    void settleShapesUnder(const BmpRect& area);
    // Adds to the area painted on this page.
    void touch(const BmpRect& area);
    // Runs a canvas call with the current clip attached.
    template <class F>
    void withClip(F&& paint);

    // Device space to canvas pixels. Every drawing call maps its points,
    // matrix and widths through these, so a page shrunk to fit the largest
    // canvas is painted whole, only smaller.
    void toCanvas(GfxState* state, double x, double y, double* cx, double* cy) const;
    void canvasCtm(GfxState* state, double m[6]) const;

    const double pixelsPerPoint;
    int canvasWidth = 0, canvasHeight = 0;
    double canvasScale = 1.0;
    int curveFlatness = 0;
    // Clip regions are shared between the current state and the saved ones
    // until a clip changes one: deep q nesting costs a pointer per level.
    std::shared_ptr<const BmpRegion> currentClip;
    struct Saved {
        std::shared_ptr<const BmpRegion> clip;
        bool maskFlip;
        double fillOpacity;  // a group's opacity is the one before its q
        bool softMasked;
    };
    std::vector<Saved> savedClips;
    bool maskFlip = false;
    bool softMasked = false;

    // Scratch buffers of a path conversion, reused between calls.
    std::vector<BmpPoint> points;
    std::vector<int> polyLengths;
    // In stroke mode, whether polygon k was closed in the PDF.
    std::vector<char> polyClosed;
    int subpathCount = 0;

    ImagePictures imagePictures;
    std::vector<PlacedPicture> inFront;
    BmpRect touched{0, 0, 0, 0};
    // Boxes of the text drawn on this page (canvas pixels), at most
    // kMaxTextBoxes; beyond that their union.
    static constexpr size_t kMaxTextBoxes = 50000;
    std::vector<BmpRect> textBoxes;
    BmpRect moreText{0, 0, 0, 0};

private:
    VectorShapes vectorShapes;
    int shapesPaused = 0;

    struct Group {
        bool forSoftMask;
        double opacity;
        CBmpProc::Snapshot below;  // taken only when the group is faded
    };
    std::vector<Group> groups;
    Group finishedGroup{false, 1.0, {}};
    int hiddenGroups = 0;

    void flattenCurve(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                      double y3);
    struct Box {
        int xMin, xMax, yMin, yMax;
    };
    std::vector<Box> boxes;
    std::vector<int> subLengths, subStarts;
};
