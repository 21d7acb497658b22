// The output device through which the PDF core renders every page. It only
// forwards: characters and fonts to the page's TextPage, the graphics state
// and painting to the graphics device that draws the page picture, links to
// the text, and the page's start to whoever writes the page. The page's
// work budget decides what is still passed on.
#pragma once

#include <OutputDev.h>

#include <array>
#include <functional>
#include <unordered_map>
#include <vector>

#include "page_budget.h"

class PBMOutputDev;
class TextPage;

class RtfOutputDev : public OutputDev {
public:
    RtfOutputDev(TextPage& text, PBMOutputDev& graphics);
    ~RtfOutputDev() override;

    // Told when the core starts a page, before any of its content: the
    // page's width and height in points.
    std::function<void(double width, double height)> pageStarted;

    // The budget of the page being drawn: once it is spent, forms, paths
    // and characters are left out. Without one there is no limit.
    void setBudget(page_budget* pageBudget) { budget = pageBudget ? pageBudget : &unlimited; }

    // OutputDev
    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    // Type 3 glyphs arrive as characters, except in fonts with glyphs that
    // stand for no character a reader can show (no character at all, or
    // one no installed face has, such as a colour emoji): there the core
    // hands each glyph to beginType3Char, which paints those glyphs into the
    // page picture by their procedures (they are no text) and passes the
    // others on as characters. Decided per string, at its start.
    bool interpretType3Chars() override { return paintsType3Glyphs; }
    bool beginType3Char(GfxState* state, double x, double y, double dx, double dy, CharCode code, const Unicode* u,
                        int uLen) override;
    void endType3Char(GfxState* /*state*/) override;
    // The core skips images and shadings for devices that need no
    // non-text content; the page picture does need them.
    bool needNonText() override { return true; }
    // A form is counted as it begins; past the budget the core hands forms
    // to drawForm, which leaves them out, instead of drawing them.
    bool useDrawForm() override { return budget->spent(); }
    void beginForm(Ref /*id*/) override { budget->spend_form(); }
    void drawForm(Ref /*id*/) override {}
    // Tiling patterns: the cells are drawn here, within the page's budget.
    bool useTilingPatternFill() override { return true; }
    bool tilingPatternFill(GfxState* state, Gfx* gfx, Catalog* catalog, GfxTilingPattern* pattern,
                           const double* mat, int x0, int y0, int x1, int y1, double xStep, double yStep) override;

    // Tells pageStarted, then starts the page in the painter and the text.
    void startPage(int pageNum, GfxState* state, XRef* xref) override;
    void endPage() override;
    void dump() override {}

    void processLink(AnnotLink* link) override;

    void saveState(GfxState* state) override;
    void restoreState(GfxState* state) override;
    void updateAll(GfxState* state) override;
    void updateCTM(GfxState* state, double m11, double m12, double m21, double m22, double m31, double m32) override;
    void updateLineDash(GfxState* state) override;
    void updateFlatness(GfxState* state) override;
    void updateLineJoin(GfxState* state) override;
    void updateLineCap(GfxState* state) override;
    void updateMiterLimit(GfxState* state) override;
    void updateLineWidth(GfxState* state) override;
    void updateFillColor(GfxState* state) override;
    void updateStrokeColor(GfxState* state) override;
    void updateFont(GfxState* state) override;

    void stroke(GfxState* state) override;
    void fill(GfxState* state) override;
    void eoFill(GfxState* state) override;
    void clip(GfxState* state) override;
    void eoClip(GfxState* state) override;

    void beginString(GfxState* state, const GooString* s) override;
    void endString(GfxState* state) override;
    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode code, int nBytes, const Unicode* u, int uLen) override;

    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                       bool interpolate, bool inlineImg) override;
    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                   bool interpolate, const int* maskColors, bool inlineImg) override;
    void drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                         GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth,
                         int maskHeight, bool maskInvert, bool maskInterpolate) override;
    void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                             GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth,
                             int maskHeight, GfxImageColorMap* maskColorMap, bool maskInterpolate) override;

    // Transparency groups go to the painter. While a soft mask's group is
    // drawn, its characters are no text of the page either.
    void beginTransparencyGroup(GfxState* state, const double* bbox, GfxColorSpace* blendingColorSpace,
                                bool isolated, bool knockout, bool forSoftMask) override;
    void endTransparencyGroup(GfxState* state) override;
    void paintTransparencyGroup(GfxState* state, const double* bbox) override;
    void setSoftMask(GfxState* state, const double* bbox, bool alpha, Function* transferFunc,
                     GfxColor* backdropColor) override;
    void clearSoftMask(GfxState* state) override;

private:
    bool leaveOutImage(int width, int height, bool inlineImg);

    TextPage& text;
    PBMOutputDev& graphics;
    page_budget unlimited{page_limits{0, 0, 0, 0, 0}};
    page_budget* budget = &unlimited;
    // The transformation of each string being shown: the core draws Type 3
    // glyphs in a state whose transformation is the glyph's own.
    std::vector<std::array<double, 6>> stringCtms;
    bool paintsType3Glyphs = false;
    int glyphsBeingPainted = 0;
    // Per font (by object number): whether it has glyphs to paint.
    std::unordered_map<long long, bool> type3FontsPainted;
};
