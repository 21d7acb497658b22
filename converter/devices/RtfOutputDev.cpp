#include "RtfOutputDev.h"
#include "numbers.h"

#include <Annot.h>
#include <GfxState.h>
#include <Link.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "PBMOutputDev.h"
#include "PageWriter.h"
#include "pdf_uline_processor.h"
#include "pdf_width_getter.h"
#include "tk_error.h"
#include "tk_trace.h"
#include "wm_settings.h"

namespace {
const char* const kCannotWrite = "Cannot write destination file";

void writef(RtfOutputDev& dev, const char* format, ...) __attribute__((format(printf, 2, 3)));
void writef(RtfOutputDev& dev, const char* format, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n > 0) dev.write(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}
}  // namespace

RtfOutputDev::RtfOutputDev(const char* fileName, bool physLayoutA, bool rawOrderA, bool append)
    : widthGetter(std::make_unique<pdf_width_getter>()) {
    tk_trace(2, "RtfOutputDev::ctor(%d, %d, %d)", physLayoutA, rawOrderA, append);
    graphics = std::make_unique<PBMOutputDev>("c:\\tmp");
    physLayout = physLayoutA;
    rawOrder = rawOrderA;
    ok = true;
    ownsFile = false;

    if (fileName != nullptr) {
        if (std::strcmp(fileName, "-") == 0) {
            outFile = stdout;  // no newline translation on this platform
        } else {
            outFile = std::fopen(fileName, append ? "ab" : "wb");
            if (outFile == nullptr) throw tk_exception("Cannot open destination file", 1);
            ownsFile = true;
        }
    }

    text = std::make_unique<TextPage>(rawOrder);
    text->charPlaced = [](double x0, double x1, double y) {
        if (pdf_uline_processor* uline = pdf_uline_processor::find()) uline->set_text_xy(x0, x1, y);
    };

    if (outFile != nullptr) {
        writef(*this, "%s%s\\margt750\\margb620%s", "{", "\\rtf \\ansi\\ansicpg1252\\deff0\\viewkind1", "\r\n");
        writef(*this, "%s%s", "{", "\\fonttbl");
        for (const char* row : kRtfFontTable) write(row, std::strlen(row));
        writef(*this, "%s%s", "}", "\r\n");
        // The header's tables stand in the order readers expect: fonts,
        // colours, styles. With a paragraph style in force LibreOffice draws
        // positioned frames without a background, as Word does, so the page
        // picture shows around the words.
        writeColourTable();
        writef(*this, "%s%s", "{\\stylesheet{\\s0 Normal;}}", "\r\n");
    }
}

RtfOutputDev::~RtfOutputDev() {
    graphics.reset();
    // Unwinding after another failure: close what can be closed, quietly.
    try {
        close();
    } catch (const tk_exception&) {
    }
    text.reset();
    colours.clear();
    widthGetter.reset();
}

void RtfOutputDev::close() {
    if (outFile == nullptr) return;
    writef(*this, "%s%s", "}", "\r\n");
    FILE* file = outFile;
    outFile = nullptr;
    bool failed = std::fflush(file) != 0 || std::ferror(file) != 0;
    if (ownsFile && std::fclose(file) != 0) failed = true;
    if (failed) throw tk_exception(kCannotWrite, 1);
}

void RtfOutputDev::write(const char* data, size_t length) {
    if (outFile == nullptr || length == 0) return;
    // A full disk must not pass for a finished document.
    if (std::fwrite(data, 1, length, outFile) != length) throw tk_exception(kCannotWrite, 1);
}

void RtfOutputDev::writeHexByte(unsigned char byte) {
    static const char digits[] = "0123456789abcdef";
    const char pair[2] = {digits[byte >> 4], digits[byte & 0x0F]};
    write(pair, 2);
}

// Every page after the first opens with a section break; the last page ends
// with its text and no break, which would leave a blank page behind it.
void RtfOutputDev::beginSection() {
    if (sectionBegun) return;
    sectionBegun = true;
    if (pagesFinished > 0) writef(*this, "%s%s%s%s%s", "\\sect", "\\sectd", "\\pard", "\\plain", "\r\n");
}

void RtfOutputDev::startPage(int pageNum, GfxState* state, XRef* xref) {
    beginSection();
    writef(*this, "%s%d%s%d%s", "\\pgwsxn", clamp_to_int(20 * state->getPageWidth()), "\\pghsxn",
           clamp_to_int(20 * state->getPageHeight()), "\\margtsxn0\\margbsxn0");
    write("\r\n", 2);
    graphics->startPage(pageNum, state, xref);
    tk_trace(2, "TextPage::startPage ");
    std::memcpy(baseCtm, state->getCTM(), sizeof baseCtm);
    text->startPage(state);
}

void RtfOutputDev::writeColourTable() {
    static const double levels[] = {0, 0.25, 0.5, 0.75, 1};
    colours.clear();
    for (double r : levels)
        for (double g : levels)
            for (double b : levels) {
                bool known = false;
                for (const PaletteEntry& p : colours)
                    if (std::fabs(p.red - r) < 0.005 && std::fabs(p.green - g) < 0.005 &&
                        std::fabs(p.blue - b) < 0.005)
                        known = true;
                if (!known) colours.push_back({r, g, b});
            }
    writef(*this, "%s%s;", "{", "\\colortbl");
    for (const PaletteEntry& p : colours)
        writef(*this, "\\red%d\\green%d\\blue%d;", static_cast<int>(p.red * 255 + 0.8),
               static_cast<int>(p.green * 255 + 0.8), static_cast<int>(p.blue * 255 + 0.8));
    writef(*this, "%s%s", "}", "\r\n");
}

void RtfOutputDev::finishPage(const std::function<void()>& writePicture) {
    // A page the core could not start still gets its (empty) section.
    beginSection();
    text->buildLayout(physLayout);
    TK_ASSERT(outFile != nullptr);
    writePageText(
        *text, [this](const char* data, size_t length) { write(data, length); }, colours,
        [](double x, double y) { return pdf_uline_processor::instance().is_underline(x, y); });
    pdf_uline_processor::instance().flush();
    // A positioned frame is anchored to the paragraph that follows it. This
    // one keeps the page's frames on their page; without it they would
    // hang on the first paragraph of the next section, a page later. One
    // body paragraph a page: even a page a few points high holds it.
    write(kBodyParagraph, std::strlen(kBodyParagraph));
    if (writePicture) writePicture();
    writef(*this, "%s%s", "\\par}", "\r\n");
    ++pagesFinished;
    sectionBegun = false;
}

void RtfOutputDev::processLink(AnnotLink* link) {
    tk_trace(2, "RtfOutputDev::drawLink");
    TK_ASSERT(link != nullptr);
    if (!link->isOk()) return;
    LinkAction* action = link->getAction();
    if (action == nullptr || action->getKind() != actionURI) return;

    // The link rectangle is in the page's own coordinates; a word's start
    // point is known in device space, so map it back through the page's
    // default transformation (whatever matrix was in force for the text).
    const double* m = baseCtm;
    double det = m[0] * m[3] - m[1] * m[2];
    if (det == 0) return;
    for (TextWord* w = text->words; w != nullptr; w = w->next) {
        double dx = (w->vertical() ? 0.5 * (w->xMin + w->xMax) : w->xMin) - m[4];
        double dy = (w->vertical() ? std::min(w->yMin, w->yMax) : w->yBase) - m[5];
        double ux = (m[3] * dx - m[2] * dy) / det;
        double uy = (m[0] * dy - m[1] * dx) / det;
        if (link->inRect(ux, uy)) w->link = action;
    }
}

// Graphics state and painting go to the picture layer.
void RtfOutputDev::saveState(GfxState* state) { graphics->saveState(state); }
void RtfOutputDev::restoreState(GfxState* state) {
    graphics->restoreState(state);
    // The core does not announce the font a restore brings back.
    if (state->getFont()) text->updateFont(state);
}
void RtfOutputDev::updateAll(GfxState* state) {
    graphics->updateAll(state);
    if (state->getFont()) text->updateFont(state);
}
void RtfOutputDev::updateCTM(GfxState* state, double m11, double m12, double m21, double m22, double m31,
                             double m32) {
    graphics->updateCTM(state, m11, m12, m21, m22, m31, m32);
}
void RtfOutputDev::updateLineDash(GfxState* state) { graphics->updateLineDash(state); }
void RtfOutputDev::updateFlatness(GfxState* state) { graphics->updateFlatness(state); }
void RtfOutputDev::updateLineJoin(GfxState* state) { graphics->updateLineJoin(state); }
void RtfOutputDev::updateLineCap(GfxState* state) { graphics->updateLineCap(state); }
void RtfOutputDev::updateMiterLimit(GfxState* state) { graphics->updateMiterLimit(state); }
void RtfOutputDev::updateLineWidth(GfxState* state) { graphics->updateLineWidth(state); }
void RtfOutputDev::updateFillColor(GfxState* state) { graphics->updateFillColor(state); }
void RtfOutputDev::updateStrokeColor(GfxState* state) { graphics->updateStrokeColor(state); }
void RtfOutputDev::updateFont(GfxState* state) { text->updateFont(state); }

void RtfOutputDev::stroke(GfxState* state) {
    if (budget->spend_path()) graphics->stroke(state);
}
void RtfOutputDev::fill(GfxState* state) {
    if (budget->spend_path()) graphics->fill(state);
}
void RtfOutputDev::eoFill(GfxState* state) {
    if (budget->spend_path()) graphics->eoFill(state);
}
void RtfOutputDev::clip(GfxState* state) { graphics->clip(state); }
void RtfOutputDev::eoClip(GfxState* state) { graphics->eoClip(state); }

// Text goes to the page's words.
void RtfOutputDev::beginString(GfxState* state, const GooString* /*s*/) {
    text->beginWord(state, state->getCurX(), state->getCurY());
}
void RtfOutputDev::endString(GfxState* /*state*/) { text->endWord(); }
void RtfOutputDev::drawChar(GfxState* state, double x, double y, double dx, double dy, double /*originX*/,
                            double /*originY*/, CharCode code, int /*nBytes*/, const Unicode* u, int uLen) {
    // The layout's work grows with the words, faster than linearly.
    if (budget->spend_glyph() && budget->allow_words(text->wordCount))
        text->addChar(state, x, y, dx, dy, code, u, uLen);
}

void RtfOutputDev::drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                                 bool interpolate, bool inlineImg) {
    if (settings().drawPictures)
        graphics->drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
    else
        OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
}

void RtfOutputDev::drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                             GfxImageColorMap* colorMap, bool interpolate, const int* maskColors, bool inlineImg) {
    if (settings().drawPictures)
        graphics->drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
    else
        OutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
}
