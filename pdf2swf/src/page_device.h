// Output device for one page: everything that SWF shapes cannot express
// (images, shadings, soft masks, blends, clipped or stroked text and, for
// now, path painting) is rasterised by Splash into the page bitmap, while
// plainly filled glyphs are kept as outlines so that text stays sharp when
// the movie is zoomed.
#pragma once

#include "image_crop.h"
#include "page_budget.h"

#include <SplashOutputDev.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace pdf2swf {

struct DevBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // device pixels, y down
    bool valid() const { return x1 > x0 && y1 > y0; }
};

// One glyph outline in device pixels.
struct GlyphOutline {
    enum class Op : uint8_t { Move, Line, Cubic, Close };
    struct Step {
        Op op;
        double x[3], y[3];
    };
    std::vector<Step> steps; // empty when the outline comes from the font's em glyph
    uint8_t r = 0, g = 0, b = 0, a = 255;
    int group = 0;  // text object it belongs to
    int seq = 0;    // index among the page's drawChar calls
    DevBox box;

    // Set when the glyph can be drawn from a font: device position of the
    // origin and the linear map from em units (y up) to device pixels.
    bool fromFont = false;
    std::tuple<int, int, unsigned> fontGlyph; // font object number, generation, char code
    double ox = 0, oy = 0;
    double m[4] = {1, 0, 0, 1}; // x' = m0 x + m2 y, y' = m1 x + m3 y
};

// Glyph outline in em units (y up), the same for every size and position.
struct EmGlyph {
    std::vector<GlyphOutline::Step> steps;
    DevBox box;
};

class PageDevice : public SplashOutputDev {
public:
    PageDevice();

    // Glyph sequence numbers that must be painted into the bitmap because
    // something drawn later covers them.
    void setForceRaster(std::set<int> seqs) { forceRaster_ = std::move(seqs); }
    // The budget of the page being drawn: once it is spent, forms, paths
    // and characters are left out. Without one there is no limit.
    void setBudget(page_budget *budget) { budget_ = budget ? budget : &unlimited_; }
    const std::set<int> &covered() const { return covered_; }
    const std::vector<GlyphOutline> &glyphs() const { return glyphs_; }
    int groupCount() const { return group_ + 1; }
    const EmGlyph *emGlyph(const std::tuple<int, int, unsigned> &key) const
    {
        auto it = em_.find(key);
        return it == em_.end() ? nullptr : &it->second;
    }
    std::string fontName(int num, int gen) const
    {
        auto it = fontNames_.find({num, gen});
        return it == fontNames_.end() ? std::string() : it->second;
    }

    void startPage(int pageNum, GfxState *state, XRef *xref) override;
    // A form is counted as it begins; past the budget the core hands forms
    // to drawForm, which leaves them out, instead of drawing them.
    bool useDrawForm() override { return budget_->spent(); }
    void beginForm(Ref) override { budget_->spend_form(); }
    void drawForm(Ref) override { }
    void saveState(GfxState *state) override;
    void restoreState(GfxState *state) override;

    void updateAll(GfxState *state) override;
    void updateFont(GfxState *state) override;

    void drawChar(GfxState *state, double x, double y, double dx, double dy, double originX, double originY, CharCode code, int nBytes, const Unicode *u, int uLen) override;
    void beginTextObject(GfxState *state) override;

    void stroke(GfxState *state) override;
    void fill(GfxState *state) override;
    void eoFill(GfxState *state) override;
    bool tilingPatternFill(GfxState *state, Gfx *gfx, Catalog *catalog, GfxTilingPattern *tPat, const double *mat, int x0, int y0, int x1, int y1, double xStep, double yStep) override;
    bool functionShadedFill(GfxState *state, GfxFunctionShading *shading) override;
    bool axialShadedFill(GfxState *state, GfxAxialShading *shading, double tMin, double tMax) override;
    bool radialShadedFill(GfxState *state, GfxRadialShading *shading, double tMin, double tMax) override;
    bool gouraudTriangleShadedFill(GfxState *state, GfxGouraudTriangleShading *shading) override;
    void drawImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert, bool interpolate, bool inlineImg) override;
    void drawImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap, bool interpolate, const int *maskColors, bool inlineImg) override;
    void drawMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr, int maskWidth, int maskHeight, bool maskInvert, bool maskInterpolate) override;
    void drawSoftMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr, int maskWidth, int maskHeight, GfxImageColorMap *maskColorMap,
                             bool maskInterpolate) override;
    void beginTransparencyGroup(GfxState *state, const double *bbox, GfxColorSpace *blendingColorSpace, bool isolated, bool knockout, bool forSoftMask) override;
    void endTransparencyGroup(GfxState *state) override;
    void paintTransparencyGroup(GfxState *state, const double *bbox) override;
    void setSoftMask(GfxState *state, const double *bbox, bool alpha, Function *transferFunc, GfxColor *backdropColor) override;
    void clearSoftMask(GfxState *state) override;

private:
    page_budget unlimited_{page_limits{0, 0, 0, 0, 0}};
    page_budget *budget_ = &unlimited_;
    bool keepAsOutline(GfxState *state) const;
    // True for a path too dense to rasterise; it is noted in the budget.
    bool tooDense(GfxState *state);
    // True for an image of absurd size (image_limits.h); it is noted in the
    // budget.
    bool leaveOutImage(int width, int height);
    void setPlacement(GfxState *state, const double *tm, double ux, double uy, GlyphOutline &g);
    void keepGlyph(GfxState *state, GlyphOutline &&g, double x, double y, double dx, double dy, double originX, double originY, CharCode code, int nBytes, const Unicode *u, int uLen);
    void painted(const DevBox &b);      // something opaque-ish drawn over b
    void paintedPath(GfxState *state, double widen);
    void paintedImage(GfxState *state);
    void paintedClip(GfxState *state);
    ImageCrop cropFor(GfxState *state, int width, int height);
    ImageCrop cropForMasked(GfxState *state, int width, int height, int maskWidth, int maskHeight);

    XRef *xref_ = nullptr;
    std::vector<GlyphOutline> glyphs_;
    // Font glyphs seen so far in the document; font references stay valid
    // for the document's lifetime.
    std::map<std::tuple<int, int, unsigned>, EmGlyph> em_;
    std::map<std::pair<int, int>, std::string> fontNames_;
    std::set<int> forceRaster_;
    std::set<int> covered_;
    int seq_ = 0;
    int group_ = 0;
    bool fontDirty_ = true;
    int groupDepth_ = 0;
    int softMaskDepth_ = 0;
    int patternDepth_ = 0;
    int stateDepth_ = 0; // nested saves, those past the rasteriser's cap included
};

} // namespace pdf2swf
