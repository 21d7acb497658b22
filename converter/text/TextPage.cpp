#include "TextPage.h"
#include "TextBidi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <Annot.h>
#include <GfxFont.h>
#include <GfxState.h>
#include <Link.h>
#include <Stream.h>

#include "tk_trace.h"

TextPage::TextPage() = default;

TextPage::~TextPage() { clear(); }

void TextPage::startPage(GfxState* state, XRef* xrefA) {
    clear();
    if (xrefA != xref) fontChoices.clear();
    xref = xrefA;
    pageWidth = state->getPageWidth();
    pageHeight = state->getPageHeight();
    std::memcpy(baseCtm, state->getCTM(), sizeof baseCtm);
}

void TextPage::addLink(AnnotLink* link) {
    if (!link->isOk()) return;
    LinkAction* action = link->getAction();
    if (action == nullptr || action->getKind() != actionURI) return;

    // The link rectangle is in the page's own coordinates; a word's start
    // point is known in device space, so map it back through the page's
    // default transformation (whatever matrix was in force for the text).
    const double* m = baseCtm;
    double det = m[0] * m[3] - m[1] * m[2];
    if (det == 0) return;
    for (TextWord* w = words; w != nullptr; w = w->next) {
        double dx = (w->vertical() ? 0.5 * (w->xMin + w->xMax) : w->xMin) - m[4];
        double dy = (w->vertical() ? std::min(w->yMin, w->yMax) : w->yBase) - m[5];
        double ux = (m[3] * dx - m[2] * dy) / det;
        double uy = (m[0] * dy - m[1] * dx) / det;
        if (link->inRect(ux, uy)) w->link = action;
    }
}

void TextPage::clear() {
    tk_trace(2, "TextPage::clear");
    delete curWord;
    // After the layout step the words belong to the bands; before it (or when
    // it never ran) to the word list. Either way everything goes.
    freeWords(words);
    freeBands(bands);
    tk_trace(1, "Right before deleteGList");
    angled.clear();
    fonts.clear();
    type3Factors.clear();
    tk_trace(1, "Right after deleteGList");
    curFontSize = 0;
    curWord = nullptr;
    charPos = 0;
    curFont = nullptr;
    nest = 0;
    words = nullptr;
    wordPtr = nullptr;
    wordCount = 0;
    lines = nullptr;
    bands = nullptr;
}

double type3SizeFactor(const std::vector<GlyphExtent>& glyphs) {
    if (glyphs.size() < 3) return 1.0;
    std::vector<double> tops, bottoms;
    for (const GlyphExtent& g : glyphs) {
        tops.push_back(g.top);
        bottoms.push_back(g.bottom);
    }
    // The tall letters' tops and the descenders' feet, ignoring the few
    // glyphs that reach beyond (braces, accented capitals, rules).
    std::sort(tops.begin(), tops.end());
    std::sort(bottoms.begin(), bottoms.end());
    const double top = tops[tops.size() * 9 / 10];
    const double bottom = bottoms[bottoms.size() / 10];
    // From descender to ascender a text face spans about 0.9 em.
    const double ems = (top - bottom) / 0.9;
    if (!(ems > 0) || !std::isfinite(ems)) return 1.0;
    return ems >= 0.5 && ems <= 2.0 ? 1.0 : ems;
}

namespace {

// The d1 boxes of a Type 3 font's glyphs, in ems of its size. Glyphs that
// draw nothing (empty boxes) and those set with d0 tell nothing.
std::vector<GlyphExtent> type3Extents(Gfx8BitFont& font) {
    std::vector<GlyphExtent> out;
    const double* m = font.getFontMatrix();
    for (int code = 0; code < 256; ++code) {
        Object proc = font.getCharProc(code);
        if (!proc.isStream()) continue;
        Stream* stream = proc.getStream();
        unsigned char buf[256];
        stream->reset();
        const int n = stream->doGetChars(sizeof buf - 1, buf);
        stream->close();
        if (n <= 0) continue;
        buf[n] = 0;
        const char* text = reinterpret_cast<const char*>(buf);
        const char* d1 = std::strstr(text, "d1");
        if (!d1) continue;
        // The six operands before d1: wx wy llx lly urx ury.
        double v[6];
        int got = 0;
        for (const char* p = text; p < d1 && got < 6;) {
            char* end = nullptr;
            const double x = std::strtod(p, &end);
            if (end == p) {
                ++p;
                continue;
            }
            v[got++] = x;
            p = end;
        }
        if (got < 6 || v[5] <= v[3]) continue;
        const double y1 = m[1] * v[2] + m[3] * v[3] + m[5], y2 = m[1] * v[4] + m[3] * v[5] + m[5];
        out.push_back({std::min(y1, y2), std::max(y1, y2)});
    }
    return out;
}

}  // namespace

void TextPage::updateFont(GfxState* state) {
    tk_trace(2, "TextPage::updateFont ");
    curFont = nullptr;
    for (const auto& f : fonts) {
        if (f->matches(state)) {
            curFont = f.get();
            break;
        }
    }
    if (!curFont) {
        fonts.push_back(std::make_unique<TextFontInfo>(state));
        curFont = fonts.back().get();
        if (GfxFont* font = curFont->gfxFont.get()) {
            const Ref* id = font->getID();
            if (id->num >= 0) {
                auto [it, added] = fontChoices.try_emplace({id->num, id->gen});
                if (added) it->second = chooseFontOf(*font, xref);
                curFont->choice = it->second;
            } else {
                curFont->choice = chooseFontOf(*font, xref);
            }
            curFont->chosen = true;
        }
    }
    curFontSize = state->getTransformedFontSize();

    const std::shared_ptr<GfxFont>& font = state->getFont();
    if (font && font->getType() == fontType3) {
        auto [it, added] = type3Factors.try_emplace(font.get(), 1.0);
        if (added) it->second = type3SizeFactor(type3Extents(*static_cast<Gfx8BitFont*>(font.get())));
        curFontSize *= it->second;
    }
}

void TextPage::beginWord(GfxState* state, double x0, double y0) {
    tk_trace(2, "TextPage::beginWord(x=%lg, y=%lg, x0=%lg, y0=%lg) ", state->getCurX(),
             state->getCurY(), x0, y0);
    if (curWord) {
        ++nest;
        return;
    }
    // Text shown before any font callback still needs metrics for its gaps.
    if (!curFont) updateFont(state);
    curWord = new TextWord(state, x0, y0, charPos, curFont, curFontSize);
}

void TextPage::endWord() {
    tk_trace(2, "TextPage::endWord ");
    if (nest > 0) {
        --nest;
        return;
    }
    if (curWord) {
        TextWord* word = curWord;
        curWord = nullptr;
        addWord(word);
    }
}

namespace {
// The glyphs stand on their heads on the device (y grows downwards): the
// text's baseline runs right to left and its up points down the page. The
// font size's sign turns the glyphs too.
bool standsOnItsHead(GfxState* state) {
    const double size = state->getFontSize() < 0 ? -1 : 1;
    const double along = size * (state->getHorizScaling() < 0 ? -1 : 1);
    double tx, ty, bx, by, ux, uy;
    state->textTransformDelta(along, 0, &tx, &ty);
    state->transformDelta(tx, ty, &bx, &by);
    state->textTransformDelta(0, size, &tx, &ty);
    state->transformDelta(tx, ty, &ux, &uy);
    return bx < 0 && std::fabs(bx) > std::fabs(by) && uy > 0 && std::fabs(uy) > std::fabs(ux);
}

// Word order of the page list: by xMin, then yMin.
bool sortsBefore(const TextWord* a, const TextWord* b) {
    return a->xMin < b->xMin || (a->xMin == b->xMin && a->yMin < b->yMin);
}
}  // namespace

void TextPage::addWord(TextWord* word) {
    tk_trace(2, "TextPage::addWord ");
    if (word->len == 0) {
        delete word;
        return;
    }
    TextWord* prev = nullptr;
    TextWord* cur = words;
    if (wordPtr && !sortsBefore(word, wordPtr)) {
        prev = wordPtr;
        cur = wordPtr->next;
    }
    while (cur && !sortsBefore(word, cur)) {
        prev = cur;
        cur = cur->next;
    }
    word->next = cur;
    ++wordCount;
    if (prev)
        prev->next = word;
    else
        words = word;
    wordPtr = word;
}

void TextPage::addChar(GfxState* state, double x, double y, double dx, double dy, unsigned int c,
                       const Unicode* u, int uLen) {
    tk_trace(2, "TextPage::addChar(x=%lg, y=%lg, c='%c', c16='%x', u16='%x%x')", x, y,
             static_cast<char>(c), c, (uLen > 0 && u) ? (u[0] >> 8) & 0xff : 0,
             (uLen > 0 && u) ? u[0] & 0xff : 0);

    double x1, y1;
    state->transform(x, y, &x1, &y1);

    // Text above the page top: bring it down by whole steps of a negative leading.
    if (y1 < 0) {
        double t = state->getLeading();
        if (t >= 0) return;
        int n = 1;
        while (n <= 999 && !(n * t <= y1)) ++n;
        if (n > 999) return;
        y1 -= n * t;
        y += n * t;
        if (n > 15 && y1 < std::fabs(0.1 * t)) {
            y1 -= t;
            y += t;
        }
    }
    if (x1 < 0 || x1 > pageWidth || y1 > pageHeight) return;
    if (angled.take(state, curFont, curFontSize, charPos, x, y, dx, dy, u, uLen)) return;

    if (!curWord) beginWord(state, x, y);
    // Code 127 is a control code only when the font names no character for
    // it (some producers draw bullets with it, the encoding naming it so).
    if (c == 127 && !(uLen == 1 && u && u[0] != 127)) return;

    double sp = state->getCharSpace();
    if (c == 32) sp += state->getWordSpace();
    double tdx, tdy;
    state->textTransformDelta(sp * state->getHorizScaling(), 0, &tdx, &tdy);
    dx -= tdx;
    dy -= tdy;
    double w1, h1;
    state->transformDelta(dx, dy, &w1, &h1);

    if (uLen == 1 && u && u[0] == 0x20) {
        ++curWord->charLen;
        ++charPos;
        endWord();
        return;
    }

    // Glyphs standing on their heads run right to left; they make words of
    // their own, read in drawing order. A character that hardly advances
    // (a mark) goes with the word it is in.
    const bool hardlyAdvances = std::fabs(w1) < 1e-3 && std::fabs(h1) < 1e-3;
    const bool turned = standsOnItsHead(state) && (hardlyAdvances ? curWord->len == 0 || curWord->upsideDown
                                                                   : w1 < 0 && std::fabs(w1) >= std::fabs(h1));
    if (curWord->len > 0 && curWord->upsideDown != turned) {
        endWord();
        beginWord(state, x, y);
    }

    if (curWord->len > 0 && curWord->font) {
        double limit = curWord->font->minSpaceWidth * curWord->fontSize;
        const double last = curWord->xRight[curWord->len - 1];
        double gap = curWord->upsideDown ? last - x1 : (curWord->rot == 0 ? x1 : y1) - last;
        if (gap > limit) {
            endWord();
            beginWord(state, x, y);
        }
    }
    if (curWord->len == 0) curWord->upsideDown = turned;

    // A step backwards along the line starts a new word. Vertical text
    // advances along y; its x advance is only rounding noise of a rotated
    // matrix and must not split every glyph into a word of its own.
    if (!turned && w1 < 0 && std::fabs(w1) >= std::fabs(h1)) {
        endWord();
        beginWord(state, x + dx, y + dy);
        x1 += w1;
        y1 += h1;
        w1 = -w1;
        h1 = -h1;
    }

    if (uLen > 0) {
        w1 /= uLen;
        h1 /= uLen;
    }

    // The core's array is read-only; work on a copy that can take the repairs.
    Unicode one[1];
    std::vector<Unicode> many;
    Unicode* chars = one;
    if (uLen > 1) {
        many.assign(u, u + uLen);
        chars = many.data();
    } else {
        one[0] = (uLen == 1 && u) ? u[0] : 0;
    }
    if (uLen == 1 && chars[0] < 0x20 && chars[0] < c) chars[0] = c;
    if (uLen <= 0) {
        // A code of a simple font is usually its character; a code of a
        // composite font is a glyph number, which means nothing as text.
        const std::shared_ptr<GfxFont>& font = state->getFont();
        if (font && font->isCIDFont()) return;
        chars[0] = c;
        uLen = 1;
    }

    // A glyph standing for several right-to-left letters (a span of text
    // the PDF gives as a whole) holds them in reading order already; a
    // letter with its points or vowel signs is one letter.
    int rtlLetters = 0;
    for (int i = 0; i < uLen; ++i) {
        curWord->addChar(state, x1 + i * w1, y1 + i * h1, w1, h1, chars[i]);
        if (charPlaced) {
            const double a = x1 + i * w1, b = a + w1;
            charPlaced(std::min(a, b), std::max(a, b), y1 + i * h1);
        }
        rtlLetters += isRightToLeft(chars[i]) && !isCombiningMark(chars[i]);
    }
    if (rtlLetters > 1) curWord->readingOrderGiven = true;
    ++curWord->charLen;
    ++charPos;
}
