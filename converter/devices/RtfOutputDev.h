// The output device through which the PDF core renders every page: it owns
// the RTF file, writes the prolog, page sizes, colour table, each page's text
// and section breaks, collects text into its TextPage and forwards painting
// to the graphics device that draws the page picture.
#pragma once

#include <OutputDev.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "RtfFormat.h"
#include "TextPage.h"
#include "page_budget.h"
#include "tk_singl.h"

class PBMOutputDev;
class pdf_width_getter;

class RtfOutputDev : public tk_singleton<RtfOutputDev>, public OutputDev {
public:
    // Opens a page's body paragraph: the page picture's and the one that
    // anchors the page's frames. One point high at the top of a page
    // without margins, where no frame pushes it down to the next page.
    static constexpr const char* kBodyParagraph = "{\\pard\\plain\\fs2\\sl-20\\slmult0 ";

    // fileName "-" writes to standard output. Raises the level-1 error
    // "Cannot open destination file" when the file cannot be opened.
    RtfOutputDev(const char* fileName, bool physLayout, bool rawOrder, bool append);
    ~RtfOutputDev() override;

    bool isOk() const { return ok; }

    // Called by the driver after every page, also after one that failed:
    // layout, the page's text, then the page's body paragraph, which anchors
    // the text frames to the page and holds what writePicture writes (the
    // page picture, a shape behind the text; nothing when absent).
    void finishPage(const std::function<void()>& writePicture = {});
    // Writes the closing brace and closes the file (flushes standard
    // output). Raises the level-1 error "Cannot write destination file" when
    // anything written did not reach the file; write() raises it too.
    void close();
    // One byte as two lowercase hexadecimal digits.
    void writeHexByte(unsigned char byte);
    // Writes raw bytes to the RTF stream.
    void write(const char* data, size_t length);
    FILE* file() const { return outFile; }
    TextPage& textPage() { return *text; }
    // The device that draws the page picture (page and canvas sizes).
    const PBMOutputDev& graphicsDevice() const { return *graphics; }
    // The budget of the page being drawn: once it is spent, forms, paths
    // and characters are left out. Without one there is no limit.
    void setBudget(page_budget* pageBudget) { budget = pageBudget ? pageBudget : &unlimited; }

    // OutputDev
    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    // Type 3 glyphs arrive as characters; their procedures are not painted.
    bool interpretType3Chars() override { return false; }
    // The core skips images and shadings for devices that need no
    // non-text content; the page picture does need them.
    bool needNonText() override { return true; }
    // A form is counted as it begins; past the budget the core hands forms
    // to drawForm, which leaves them out, instead of drawing them.
    bool useDrawForm() override { return budget->spent(); }
    void beginForm(Ref /*id*/) override { budget->spend_form(); }
    void drawForm(Ref /*id*/) override {}

    void startPage(int pageNum, GfxState* state, XRef* xref) override;
    void endPage() override {}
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

private:
    void writeColourTable();
    void beginSection();

    FILE* outFile = nullptr;
    bool ownsFile = false;
    std::unique_ptr<TextPage> text;
    bool physLayout = false;
    bool rawOrder = false;
    bool ok = false;
    Palette colours;
    unsigned pagesFinished = 0;
    bool sectionBegun = false;  // this page's section break is written
    std::unique_ptr<PBMOutputDev> graphics;
    std::unique_ptr<pdf_width_getter> widthGetter;
    // The page's default transformation, to bring word positions back to
    // the page's own coordinates for link hit tests.
    double baseCtm[6] = {1, 0, 0, 1, 0, 0};
    page_budget unlimited{page_limits{0, 0, 0, 0, 0}};
    page_budget* budget = &unlimited;
};
