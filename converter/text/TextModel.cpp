#include "TextModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <GfxFont.h>
#include <GfxState.h>

#include "pdf_width_getter.h"
#include "tk_trace.h"

// ---------------------------------------------------------------------------
// Font table

const FontTableEntry fontTable[kFontTableRows] = {
    {"Arial Narrow", {"Narrow", "MSTT", "Cond", nullptr, nullptr}, 0.11},
    {"Arial", {"Arial", "Helvetica", "Tahoma", nullptr, nullptr}, 0.145},
    {"Franklin Gothic", {"FranklinGothic", nullptr, nullptr, nullptr, nullptr}, 0.14},
    {"Verdana", {"Verdana", nullptr, nullptr, nullptr, nullptr}, 0.3},
    {"Times New Roman", {"Roman", "Times", "CMR", "CMBX", "CMCSC"}, 0.14},
    {"Garamond", {"Garamond", nullptr, nullptr, nullptr, nullptr}, 0.134},
    // URW Palladio is the free clone of Palatino that TeX documents embed.
    {"Palatino Linotype", {"Palatino", "Palladio", nullptr, nullptr, nullptr}, 0.15},
    {"Courier New", {"Courier", "CMTT", "Pica", "Elite", nullptr}, 0.323},
    {"Lucida Console", {"Console", nullptr, nullptr, nullptr, nullptr}, 0.31},
    {"Symbol", {"Symbol", "CMSY", "Technical", nullptr, nullptr}, 0.14},
    {"Minion", {"Minion", "Script", "CMMI", "CMTI", "Cursive"}, 0.1486},
    {"Haettenschweiler", {"Haettenschweiler", "Condensed", "Impact", nullptr, nullptr}, 0.1},
};


namespace {

// The free clones of the standard faces that TeX documents embed (Nimbus
// Roman, Nimbus Mono) name no family the lists above know.
// The TeX Gyre and Latin Modern families say what they are by name alone:
// Pagella and Termes serif, the "Mono" families and Cursor fixed pitch.
const char* const serifNames[] = {"Roman", "CMR", "CMCSC", "CMBX", "Garamond", "Palatino", "Bookman",
                                  "Georgia", "NimbusRom", "Pagella", "Termes"};
const char* const fixedNames[] = {"NimbusMon", "Mono", "Cursor"};
const char* const sansNames[] = {"Arial",          "Century Gothic", "Sans",    "Swiss",   "AvantGarde",
                                 "Helvetica",      "FranklinGothic", "Tahoma",  "Verdana", "Trebuchet"};

bool contains(const std::string& name, const char* pattern) {
    return name.find(pattern) != std::string::npos;
}

template <size_t N>
bool anyIn(const char* const (&list)[N], const std::string& n1, const std::string& n2) {
    for (const char* p : list)
        if (contains(n1, p) || contains(n2, p)) return true;
    return false;
}

double shortLineFactor(int len) {
    if (len >= 10 || len <= 0) return 1.0;
    return std::sqrt(std::sqrt(std::sqrt(std::sqrt(25.0 / len))));
}

// Words are written at the PDF's own size: the writer places each word
// itself, so no size is shrunk to make lines fit.
double sizeRule(double s) { return s > 0 ? s : 0; }

// The glyphs' width to their height on the device, as a factor: the
// horizontal scaling (Tz) times what the text matrix and the
// transformation do to the baseline's direction against the glyphs' up
// (a figure squeezed sideways). Turning and slanting change nothing.
double currentHorizScaling(GfxState* state) {
    double h = state->getHorizScaling();
    double tx, ty, bx, by, ux, uy;
    state->textTransformDelta(1, 0, &tx, &ty);
    state->transformDelta(tx, ty, &bx, &by);
    state->textTransformDelta(0, 1, &tx, &ty);
    state->transformDelta(tx, ty, &ux, &uy);
    const double along = std::hypot(bx, by), up = std::hypot(ux, uy);
    if (along > 1e-9 && up > 1e-9 && std::isfinite(along / up)) h *= along / up;
    return h;
}

}  // namespace

FontChoice chooseFont(bool hasFont, const std::string& n1, const std::string& n2, const FontFacts& facts) {
    FontChoice choice;
    if (!hasFont) {
        choice.row = kSansRow;
        return choice;
    }
    int chosen = -1;
    for (int i = 0; i < kFontTableRows && chosen < 0; ++i) {
        for (int k = 0; k < 5 && fontTable[i].patterns[k]; ++k) {
            const char* p = fontTable[i].patterns[k];
            if (contains(n1, p) || contains(n2, p)) {
                chosen = i;
                break;
            }
        }
    }
    // What the font says of its pitch comes before what its name suggests;
    // then the fixed-pitch names (courier-bold is Courier too), TeX's roman
    // faces and the lists.
    if (chosen < 0) {
        if (fontIsFixedPitch(facts) || anyIn(fixedNames, n1, n2) || nameSaysFixed(n1) || nameSaysFixed(n2))
            chosen = kFixedRow;
        else if (anyIn(serifNames, n1, n2) || nameSaysSerif(n1) || nameSaysSerif(n2))
            chosen = kSerifRow;
        else if (anyIn(sansNames, n1, n2))
            chosen = kSansRow;
        else if (facts.flags & kSerifFlag)
            chosen = kSerifRow;
        else
            chosen = kSansRow;
    }
    choice.row = chosen;
    choice.bold = fontIsBold(facts, n1, n2);
    choice.italic = fontIsItalic(facts, n1, n2);
    return choice;
}

FontChoice chooseFontOf(GfxFont& font, XRef* xref) {
    std::string n1 = font.getName() ? *font.getName() : std::string();
    const GooString* emb = font.getEmbeddedFontName();
    std::string n2 = emb ? emb->toStr() : std::string();
    return chooseFont(true, n1, n2, readFontFacts(font, xref));
}

// ---------------------------------------------------------------------------
// TextFontInfo

TextFontInfo::TextFontInfo(GfxState* state) {
    gfxFont = state->getFont();
    horizScaling = currentHorizScaling(state);
    minSpaceWidth = horizScaling * 0.15;
    maxSpaceWidth = horizScaling * 1.5;
    if (gfxFont && !gfxFont->isCIDFont() && gfxFont->getType() != fontType3) {
        auto* font8 = static_cast<Gfx8BitFont*>(gfxFont.get());
        double sum = 0;
        int count = 0;
        for (int code = 0; code < 256; ++code) {
            double w = font8->getWidth(static_cast<unsigned char>(code));
            if (w > 0) {
                sum += w;
                ++count;
            }
        }
        if (count > 0) {
            avgWidth = sum / count;
            // A tenth of the size at most: TeX's thin space between the
            // pieces of a formula is a gap the eye reads as one.
            minSpaceWidth = horizScaling * std::min(avgWidth * 0.3, 0.1);
            maxSpaceWidth = horizScaling * avgWidth * 2;
        }
    }
    tk_trace(1, ">> Got average width: %f", avgWidth);
}

bool TextFontInfo::matches(GfxState* state) const {
    return state->getFont().get() == gfxFont.get() &&
           std::fabs(currentHorizScaling(state) - horizScaling) < 0.01;
}

// ---------------------------------------------------------------------------
// TextWord

namespace {

void applyRow(TextWord& word, int row, bool bold, bool italic) {
    word.bold = bold;
    word.italic = italic;
    word.fontRow = row;
    word.faceName = fontTable[row].face;
    word.spaceRatio = fontTable[row].spaceRatio;
}

}  // namespace

TextRun runOf(GfxState* state, double dx, double dy) {
    // A character that advances along y by more than a point and hardly
    // along x runs vertically (a rotated matrix leaves rounding noise in x).
    if (std::fabs(dx) < 1 && std::fabs(dy) > 1) return dy > 0 ? TextRun::Down : TextRun::Up;
    // One that hardly advances at all says nothing of the line it sits on:
    // a combining mark, or one of several characters that share a glyph's
    // advance. The text's baseline in device space does: the text matrix
    // (with the font size's and horizontal scaling's signs) through the
    // transformation, which holds the page's rotation too.
    if (state != nullptr && std::fabs(dx) < 1 && std::fabs(dy) <= 1) {
        const double along = (state->getFontSize() < 0 ? -1 : 1) * (state->getHorizScaling() < 0 ? -1 : 1);
        double tx, ty, bx, by;
        state->textTransformDelta(along, 0, &tx, &ty);
        state->transformDelta(tx, ty, &bx, &by);
        if (std::fabs(bx) < 0.1 * std::fabs(by)) return by > 0 ? TextRun::Down : TextRun::Up;
    }
    return TextRun::Horizontal;
}

bool emboldened(GfxState* state, double fontSize) {
    if (state->getRender() != 2 || !(fontSize > 0)) return false;
    GfxRGB fillRGB, strokeRGB;
    state->getFillRGB(&fillRGB);
    state->getStrokeRGB(&strokeRGB);
    const double apart = std::max({std::fabs(colToDbl(fillRGB.r) - colToDbl(strokeRGB.r)),
                                   std::fabs(colToDbl(fillRGB.g) - colToDbl(strokeRGB.g)),
                                   std::fabs(colToDbl(fillRGB.b) - colToDbl(strokeRGB.b))});
    const double* m = state->getCTM();
    const double width = state->getLineWidth() * std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
    return apart < 0.1 && width >= 0.015 * fontSize;
}

TextWord::TextWord(GfxState* state, double x0A, double y0A, int charPosA, TextFontInfo* fontA,
                   double fontSizeA)
    : x0(x0A), y0(y0A), charPos(charPosA), font(fontA), fontSize(fontSizeA) {
    tk_trace(2, "TextWord::ctor");
    tk_trace(1, ">> Got avg font width=%f", font ? font->avgWidth : 0.0);
    tk_trace(1, ">> Got font size=%f", fontSize);

    GfxRGB rgb;
    state->getFillRGB(&rgb);
    red = colToDbl(rgb.r);
    green = colToDbl(rgb.g);
    blue = colToDbl(rgb.b);

    const double* m = state->getCTM();
    yBase = x0 * m[1] + y0 * m[3] + m[5];

    const std::shared_ptr<GfxFont>& gfxFont = state->getFont();
    FontChoice choice;
    if (gfxFont && font && font->chosen && font->gfxFont == gfxFont)
        choice = font->choice;
    else if (gfxFont)
        choice = chooseFontOf(*gfxFont, nullptr);
    else
        choice = chooseFont(false, {}, {}, FontFacts{});
    applyRow(*this, choice.row, choice.bold || emboldened(state, fontSize), choice.italic);

    if (!faceName.empty()) {
        pdf_width_getter& getter = pdf_width_getter::instance();
        // A zero or negative size has no measurable space; keep the row's ratio.
        if (fontSize > 0) {
            getter.set_font(faceName, static_cast<float>(fontSize), bold, italic);
            spaceRatio = getter.get_width(" ") * 72 / fontSize;
        }
    }
}

TextWord::TextWord(double x0A, double y0A, int charPosA, TextFontInfo* fontA, double fontSizeA,
                   int fontRow)
    : yBase(y0A), x0(x0A), y0(y0A), charPos(charPosA), font(fontA), fontSize(fontSizeA) {
    applyRow(*this, std::clamp(fontRow, 0, kFontTableRows - 1), false, false);
}

void TextWord::addChar(GfxState* state, double x, double y, double dx, double dy, TextChar c) {
    tk_trace(2, "TextWord::addChar(x=%lg, y=%lg, y_base=%f, c='%c', c16='%x%x') ", x, y, yBase,
             static_cast<char>(c), (c >> 8) & 0xff, c & 0xff);

    text.resize(len);
    xRight.resize(len);
    text.push_back(c);

    GfxFont* gfxFont = state ? state->getFont().get() : nullptr;
    if (len == 0) {
        const TextRun run = runOf(state, dx, dy);
        if (run != TextRun::Horizontal) {
            yMin = y;
            rot = run == TextRun::Down ? 3 : 2;
            sizeScale = 0.95;
        } else {
            xMin = x;
        }
        double a = 0.95;
        double far = 0.35 * fontSize;  // offset of the second cross edge
        if (gfxFont) {
            a = gfxFont->getAscent();
            far = -gfxFont->getDescent() * fontSize;
        }
        if (rot == 3) {
            // Running down the page, the glyphs' tops face right.
            xMin = x - far;
            xMax = x + a * fontSize;
        } else if (rot != 0) {
            xMin = x - a * fontSize;
            xMax = x + far;
        } else if (upsideDown) {
            // The glyphs hang below their baseline; upright text over the
            // same box stands on a baseline lower by the ascent less the
            // descent.
            xMax = x;
            yMin = y - far;
            yMax = y + a * fontSize;
            yBase = y + a * fontSize - far;
        } else {
            yMin = y - a * fontSize;
            yMax = y + far;
        }
    }
    if (rot != 0) {
        xRight.push_back(y + dy);
        yMax = y + dy;
    } else if (upsideDown) {
        xRight.push_back(x + dx);
        xMin = len == 0 ? x + dx : std::min(xMin, x + dx);
    } else {
        xRight.push_back(x + dx);
        xMax = x + dx;
    }
    ++len;
}

void TextWord::merge(const TextWord& other) {
    tk_trace(2, "TextWord::merge");
    if (vertical()) {
        // Along y the other word continues this one; across, both columns.
        yMax = other.yMax;
        xMin = std::min(xMin, other.xMin);
        xMax = std::max(xMax, other.xMax);
    } else {
        xMax = other.xMax;
        yMin = std::min(yMin, other.yMin);
        yMax = std::max(yMax, other.yMax);
    }
    text.resize(len);
    xRight.resize(len);
    text.insert(text.end(), other.text.begin(), other.text.begin() + other.len);
    xRight.insert(xRight.end(), other.xRight.begin(), other.xRight.begin() + other.len);
    len += other.len;
    charLen += other.charLen;
}

// ---------------------------------------------------------------------------
// Measures

double measureWidth(const TextWord& word) {
    pdf_width_getter& getter = pdf_width_getter::instance();
    getter.set_font(word.faceName, static_cast<float>(word.fontSize), word.bold, word.italic);
    std::u32string chars(word.text.begin(), word.text.begin() + std::clamp(word.len, 0, int(word.text.size())));
    return getter.get_width(chars) * 72;
}

double measureWidth(const TextLine& line) {
    double width = 0;
    const TextWord* prev = nullptr;
    for (const TextWord* w = line.words; w; w = w->next) {
        width += measureWidth(*w);
        if (prev) width += w->xMin - prev->xMax;
        prev = w;
    }
    if (prev && prev->spaceAfter) width += prev->spaceRatio * prev->fontSize;
    return width * shortLineFactor(line.len);
}

double effectiveSize(const TextWord& word) { return sizeRule(word.fontSize); }

double effectiveSize(const TextLine& line) {
    double s = line.fontSize;
    if (s < 0) s = line.words ? effectiveSize(*line.words) : 0;
    return sizeRule(s);
}

// ---------------------------------------------------------------------------
// Joins

void buildLineText(TextLine& line) {
    line.text.clear();
    line.xRight.clear();
    for (const TextWord* w = line.words; w; w = w->next) {
        line.text.insert(line.text.end(), w->text.begin(), w->text.begin() + w->len);
        line.xRight.insert(line.xRight.end(), w->xRight.begin(), w->xRight.begin() + w->len);
        if (w->spaceAfter && w->next) {
            line.text.push_back(0x20);
            line.xRight.push_back(w->next->xMin);
        }
    }
    line.len = static_cast<int>(line.text.size());
}

void mergeLine(TextLine& l, TextLine* h) {
    l.xMax = h->xMax;
    l.yMin = std::min(l.yMin, h->yMin);
    l.yMax = std::max(l.yMax, h->yMax);
    l.xSpaceR = h->xSpaceR;
    if (h->words) {
        if (l.lastWord) {
            l.lastWord->spaceAfter = true;
            l.lastWord->next = h->words;
        } else {
            l.words = h->words;
        }
        l.lastWord = h->lastWord;
        h->words = h->lastWord = nullptr;
    }
    l.text.resize(l.len);
    l.xRight.resize(l.len);
    l.text.push_back(0x20);
    l.xRight.push_back(h->xMin);
    l.text.insert(l.text.end(), h->text.begin(), h->text.begin() + h->len);
    l.xRight.insert(l.xRight.end(), h->xRight.begin(), h->xRight.begin() + h->len);
    l.len += h->len + 1;
}

void mergeBlock(TextBlock& a, TextBlock* b) {
    a.xMin = std::min(a.xMin, b->xMin);
    a.xMax = std::max(a.xMax, b->xMax);
    a.yMax = b->yMax;
    a.xSpaceL = std::max(a.xSpaceL, b->xSpaceL);
    a.xSpaceR = std::min(a.xSpaceR, b->xSpaceR);
    a.fontSize = std::max(a.fontSize, b->fontSize);
    if (!b->lines) return;
    if (!a.lines) {
        a.lines = b->lines;
    } else {
        TextLine* last = a.lines;
        while (last->next) last = last->next;
        last->next = b->lines;
        last->bandNext = b->lines;
    }
    b->lines = nullptr;
}

void mergeLineOf(TextBlock& a, TextBlock* b) {
    if (!a.lines || !b->lines) return;
    TextLine& line = *a.lines;
    mergeLine(line, b->lines);
    a.xMax = line.xMax;
    a.yMin = std::min(a.yMin, line.yMin);
    a.yMax = std::max(a.yMax, line.yMax);
    a.xSpaceR = line.xSpaceR;
}

// ---------------------------------------------------------------------------
// Ownership

TextLine::~TextLine() { freeWords(words); }
TextBlock::~TextBlock() { freeLines(lines); }
TextBand::~TextBand() { freeBlocks(blocks); }

namespace {
// Frees a singly linked list of records chained through next.
template <class Record>
void freeList(Record* head) {
    while (head) {
        Record* next = head->next;
        delete head;
        head = next;
    }
}
}  // namespace

void freeWords(TextWord* head) { freeList(head); }
void freeLines(TextLine* head) { freeList(head); }
void freeBlocks(TextBlock* head) { freeList(head); }
void freeBands(TextBand* head) { freeList(head); }
