#include "RtfOutputDev.h"

#include <Annot.h>
#include <GfxFont.h>
#include <GfxState.h>
#include <GlobalParams.h>

#include <cstdio>
#include <cstdlib>

#include "PBMOutputDev.h"
#include "TextPage.h"
#include "image_limits.h"
#include "pattern_cells.h"
#include "face_coverage.h"
#include "tk_error.h"
#include "tk_trace.h"
#include "wm_settings.h"

RtfOutputDev::RtfOutputDev(TextPage& textA, PBMOutputDev& graphicsA) : text(textA), graphics(graphicsA) {
    tk_trace(2, "RtfOutputDev::ctor");
}

RtfOutputDev::~RtfOutputDev() = default;

void RtfOutputDev::startPage(int pageNum, GfxState* state, XRef* xref) {
    if (pageStarted) pageStarted(state->getPageWidth(), state->getPageHeight());
    glyphsBeingPainted = 0;
    graphics.startPage(pageNum, state, xref);
    tk_trace(2, "TextPage::startPage ");
    text.startPage(state, xref);
}

void RtfOutputDev::endPage() { graphics.endPage(); }

void RtfOutputDev::processLink(AnnotLink* link) {
    tk_trace(2, "RtfOutputDev::drawLink");
    TK_ASSERT(link != nullptr);
    text.addLink(link);
}

// Graphics state and painting go to the picture layer.
void RtfOutputDev::saveState(GfxState* state) { graphics.saveState(state); }
void RtfOutputDev::restoreState(GfxState* state) {
    graphics.restoreState(state);
    // The core does not announce the font a restore brings back.
    if (state->getFont()) text.updateFont(state);
}
void RtfOutputDev::updateAll(GfxState* state) {
    graphics.updateAll(state);
    if (state->getFont()) text.updateFont(state);
}
void RtfOutputDev::updateCTM(GfxState* state, double m11, double m12, double m21, double m22, double m31,
                             double m32) {
    graphics.updateCTM(state, m11, m12, m21, m22, m31, m32);
}
void RtfOutputDev::updateLineDash(GfxState* state) { graphics.updateLineDash(state); }
void RtfOutputDev::updateFlatness(GfxState* state) { graphics.updateFlatness(state); }
void RtfOutputDev::updateLineJoin(GfxState* state) { graphics.updateLineJoin(state); }
void RtfOutputDev::updateLineCap(GfxState* state) { graphics.updateLineCap(state); }
void RtfOutputDev::updateMiterLimit(GfxState* state) { graphics.updateMiterLimit(state); }
void RtfOutputDev::updateLineWidth(GfxState* state) { graphics.updateLineWidth(state); }
void RtfOutputDev::updateFillColor(GfxState* state) { graphics.updateFillColor(state); }
void RtfOutputDev::updateStrokeColor(GfxState* state) { graphics.updateStrokeColor(state); }
void RtfOutputDev::updateFont(GfxState* state) { text.updateFont(state); }

void RtfOutputDev::stroke(GfxState* state) {
    if (budget->spend_path()) graphics.stroke(state);
}
void RtfOutputDev::fill(GfxState* state) {
    if (budget->spend_path()) graphics.fill(state);
}
void RtfOutputDev::eoFill(GfxState* state) {
    if (budget->spend_path()) graphics.eoFill(state);
}
bool RtfOutputDev::tilingPatternFill(GfxState* /*state*/, Gfx* gfx, Catalog* /*catalog*/, GfxTilingPattern* pattern,
                                     const double* mat, int x0, int y0, int x1, int y1, double xStep,
                                     double yStep) {
    // A pattern's cells are its texture, not rules of the page.
    graphics.pauseShapes(true);
    varnel::draw_pattern_cells(*gfx, *pattern, mat, x0, y0, x1, y1, xStep, yStep, *budget);
    graphics.pauseShapes(false);
    return true;
}

void RtfOutputDev::clip(GfxState* state) { graphics.clip(state); }
void RtfOutputDev::eoClip(GfxState* state) { graphics.eoClip(state); }

namespace {
bool hasGlyphsToPaint(GfxState* state);
}

// Text goes to the page's words.
void RtfOutputDev::beginString(GfxState* state, const GooString* /*s*/) {
    const double* m = state->getCTM();
    stringCtms.push_back({m[0], m[1], m[2], m[3], m[4], m[5]});
    paintsType3Glyphs = false;
    if (settings().drawPictures && state->getFont() && state->getFont()->getType() == fontType3) {
        const Ref id = *state->getFont()->getID();
        if (id.num < 0) {
            paintsType3Glyphs = hasGlyphsToPaint(state);
        } else {
            const long long key = (static_cast<long long>(id.num) << 20) ^ id.gen;
            auto known = type3FontsPainted.find(key);
            if (known == type3FontsPainted.end())
                known = type3FontsPainted.emplace(key, hasGlyphsToPaint(state)).first;
            paintsType3Glyphs = known->second;
        }
    }
    text.beginWord(state, state->getCurX(), state->getCurY());
}
void RtfOutputDev::endString(GfxState* /*state*/) {
    if (!stringCtms.empty()) stringCtms.pop_back();
    text.endWord();
}
void RtfOutputDev::drawChar(GfxState* state, double x, double y, double dx, double dy, double /*originX*/,
                            double /*originY*/, CharCode code, int /*nBytes*/, const Unicode* u, int uLen) {
    // The layout's work grows with the words, faster than linearly.
    if (graphics.painting() && budget->spend_glyph() && budget->allow_words(text.wordCount)) {
        text.addChar(state, x, y, dx, dy, code, u, uLen);
        graphics.noteText(state, x, y, dx, dy);
        // A glyph of a composite font that stands for no character is no
        // text: the page picture shows it.
        const std::shared_ptr<GfxFont>& font = state->getFont();
        if (uLen <= 0 && settings().drawPictures && font && font->isCIDFont())
            graphics.paintGlyph(state, x, y, code);
    }
}

// An image that claims more samples than any real one has (a few bytes of
// data, or a JBIG2 page of 50000 x 50000 pixels decoded at every drawing)
// is left out; inline images are read through by the painter.
bool RtfOutputDev::leaveOutImage(int width, int height, bool inlineImg) {
    if (inlineImg || !varnel::absurdImage(width, height)) return false;
    char what[80];
    std::snprintf(what, sizeof what, "an image of %d x %d samples", width, height);
    budget->leave_out(what);
    return true;
}

namespace {

// A glyph named after its own code ("a65"), as the bitmap fonts made from
// TeX's fonts name theirs: the code is read as its character, the way text
// readers read such fonts, and the text stays text.
bool namedAfterItsCode(const char* name, int code) {
    const char* digits = name;
    while (*digits && !(*digits >= '0' && *digits <= '9')) ++digits;
    if (digits == name || digits - name > 2 || !*digits) return false;
    char* end = nullptr;
    const long number = std::strtol(digits, &end, 10);
    return end && *end == '\0' && number == code;
}

// A Type 3 glyph stands for a character when its font maps codes to text
// or the glyph's name is a known one; otherwise the character the core
// hands over is only its code read as Latin-1. (A font whose glyphs are all
// named after their codes is read as text whole: see hasGlyphsToPaint.)
bool namesACharacter(GfxState* state, CharCode code) {
    const std::shared_ptr<GfxFont>& font = state->getFont();
    if (!font || font->hasToUnicodeCMap() || font->isCIDFont()) return true;
    char** names = static_cast<Gfx8BitFont*>(font.get())->getEncoding();
    const char* name = names && code < 256 ? names[code] : nullptr;
    return name && globalParams && globalParams->mapNameToUnicodeText(name) != 0;
}

// Whether any glyph of a Type 3 font stands for no showable character.
bool hasGlyphsToPaint(GfxState* state) {
    const std::shared_ptr<GfxFont>& font = state->getFont();
    if (!font || font->getType() != fontType3) return false;
    auto* font8 = static_cast<Gfx8BitFont*>(font.get());
    for (int c = 0; c < 256; ++c) {
        const char* name = font8->getCharName(c);
        if (name == nullptr || namedAfterItsCode(name, c)) continue;
        if (!namesACharacter(state, static_cast<CharCode>(c))) return true;
        const char byte = static_cast<char>(c);
        CharCode code;
        const Unicode* u = nullptr;
        int n = 0;
        double dx, dy, ox, oy;
        font8->getNextChar(&byte, 1, &code, &u, &n, &dx, &dy, &ox, &oy);
        if (!showableText(u, n)) return true;
    }
    return false;
}

}  // namespace

bool RtfOutputDev::beginType3Char(GfxState* state, double x, double y, double dx, double dy, CharCode code,
                                  const Unicode* u, int uLen) {
    if ((namesACharacter(state, code) && showableText(u, uLen)) || !settings().drawPictures) {
        // The character is placed with the string's transformation, as
        // characters of other fonts are.
        if (stringCtms.empty()) return true;
        const double* m = state->getCTM();
        const std::array<double, 6> glyph{m[0], m[1], m[2], m[3], m[4], m[5]};
        const std::array<double, 6>& s = stringCtms.back();
        state->setCTM(s[0], s[1], s[2], s[3], s[4], s[5]);
        drawChar(state, x, y, dx, dy, 0, 0, code, 1, u, uLen);
        state->setCTM(glyph[0], glyph[1], glyph[2], glyph[3], glyph[4], glyph[5]);
        return true;
    }
    // The glyph's strokes and boxes are no rules of the page.
    ++glyphsBeingPainted;
    graphics.pauseShapes(true);
    return false;
}

void RtfOutputDev::endType3Char(GfxState* /*state*/) {
    if (glyphsBeingPainted == 0) return;
    --glyphsBeingPainted;
    graphics.pauseShapes(false);
}

void RtfOutputDev::drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                                 bool interpolate, bool inlineImg) {
    if (leaveOutImage(width, height, inlineImg)) return;
    if (settings().drawPictures)
        graphics.drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
    else
        OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
}

void RtfOutputDev::drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                             GfxImageColorMap* colorMap, bool interpolate, const int* maskColors, bool inlineImg) {
    if (leaveOutImage(width, height, inlineImg)) return;
    if (settings().drawPictures)
        graphics.drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
    else
        OutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
}

void RtfOutputDev::drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                                   GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth,
                                   int maskHeight, bool maskInvert, bool maskInterpolate) {
    if (settings().drawPictures)
        graphics.drawMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth,
                                 maskHeight, maskInvert, maskInterpolate);
}

void RtfOutputDev::drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                                       GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr,
                                       int maskWidth, int maskHeight, GfxImageColorMap* maskColorMap,
                                       bool maskInterpolate) {
    if (settings().drawPictures)
        graphics.drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth,
                                     maskHeight, maskColorMap, maskInterpolate);
}

void RtfOutputDev::beginTransparencyGroup(GfxState* state, const double* bbox, GfxColorSpace* blendingColorSpace,
                                          bool isolated, bool knockout, bool forSoftMask) {
    graphics.beginTransparencyGroup(state, bbox, blendingColorSpace, isolated, knockout, forSoftMask);
}
void RtfOutputDev::endTransparencyGroup(GfxState* state) { graphics.endTransparencyGroup(state); }
void RtfOutputDev::paintTransparencyGroup(GfxState* state, const double* bbox) {
    graphics.paintTransparencyGroup(state, bbox);
}
void RtfOutputDev::setSoftMask(GfxState* state, const double* bbox, bool alpha, Function* transferFunc,
                               GfxColor* backdropColor) {
    graphics.setSoftMask(state, bbox, alpha, transferFunc, backdropColor);
}
void RtfOutputDev::clearSoftMask(GfxState* state) { graphics.clearSoftMask(state); }
