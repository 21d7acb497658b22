// Writes one page's bands, blocks, lines and words as RTF: every block is a
// positioned frame (vertical lines become text-box shapes), lines are joined
// into paragraphs or broken with exact spacing, and every word carries its
// font, size, colour, style, link and underline.
#include <GlobalParams.h>
#include <Link.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <string>

#include "PageWriter.h"

#include "AngledTextWriter.h"
#include "TextBidi.h"
#include "TextScript.h"
#include "link_policy.h"
#include "numbers.h"
#include "pdf_width_getter.h"
#include "tk_trace.h"

namespace {

int colourOf(const TextWord& w, Palette& palette) { return findColour(w.red, w.green, w.blue, palette); }

// The word's letters that its text holds.
int letterCount(const TextWord& w) { return std::clamp(w.len, 0, static_cast<int>(w.text.size())); }

// The byte of the code page the document declares (1252) for a character
// above Latin-1 that has one, 0 for the others: quotes, dashes, the Euro.
unsigned char codePageByte(char32_t c) {
    static const char16_t upperHalf[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    if (c < 0x100) return 0;
    for (int i = 0; i < 32; ++i)
        if (upperHalf[i] == c) return static_cast<unsigned char>(0x80 + i);
    return 0;
}

// What dumpChar writes for one character, as the characters a reader
// sets: ligatures spelled out, the remapped control codes, nothing for the
// other control codes, everything else as it is.
std::u32string setText(TextChar c) {
    switch (c) {
    case 0xFB00: case 0x0B: return U"ff";
    case 0xFB01: case 0x0C: return U"fi";
    case 0xFB03: case 0x0E: return U"ffi";
    default: break;
    }
    if (c < 0x100 && c >= 0x0F && c <= 0x1C) c += 0x1D;
    // Other control codes are no text (the code of a glyph that no
    // character map names); a reader would take a tab or a break from them.
    if (c < 0x20 || c == 0x7F) return std::u32string();
    return std::u32string(1, static_cast<char32_t>(c));
}
bool writesNothing(const TextWord& w) {
    for (int i = 0; i < letterCount(w); ++i)
        if (w.text[i] == 0x20 || !setText(w.text[i]).empty()) return false;
    return true;
}

// dumpChar writes characters beyond Latin-1 in a font the table does not
// define; LibreOffice sets those in its default face.
constexpr const char* kUndefinedFontFace = "DejaVu Sans";

// A word in a font-table row with the symbol character set: readers map
// its bytes through the symbol encoding ("\\" becomes a "therefore" sign,
// letters become Greek), so its characters go out as Unicode.
bool inSymbolCharset(const TextWord& w) {
    return w.fontRow >= 0 && w.fontRow < kFontTableRows &&
           std::strstr(kRtfFontTable[w.fontRow], "\\fcharset2") != nullptr;
}
bool writtenAsUnicode(const TextWord& w, TextChar c) {
    return ((c > 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x100) || codePageByte(c) != 0) && inSymbolCharset(w);
}
// A character as the reader sets it stands in the undefined font.
bool setInFallback(const TextWord& w, char32_t m) {
    return (m >= 0x100 && codePageByte(m) == 0) || writtenAsUnicode(w, m);
}

// The size in points a reader sets a word at: the half-points written.
double setSize(const TextWord& w) { return halfPointsOf(w) / 2.0; }

// Width in points of text in `face` at w's written size and style; 0 when
// the measurer cannot tell.
double setWidthIn(const std::u32string& text, const std::string& face, const TextWord& w) {
    const double width =
        pdf_width_getter::instance().set_width(text, face, setSize(w), w.bold, w.italic) * charScaleOf(w) / 100;
    return std::isfinite(width) && width > 0 ? width : 0;
}
// Width in points of characters as the reader sets them in the word's
// face (or the face of characters beyond Latin-1) and written size.
double setWidth(const TextWord& w, const TextChar* chars, size_t n) {
    std::u32string text, wide;
    for (size_t i = 0; i < n; ++i) {
        const std::u32string set = setText(chars[i]);
        (set.size() == 1 && setInFallback(w, set[0]) ? wide : text) += set;
    }
    return setWidthIn(text, w.faceName, w) + (wide.empty() ? 0 : setWidthIn(wide, kUndefinedFontFace, w));
}
// How many of w's letters a negative character spacing narrows as the
// reader sets it: LibreOffice narrows every letter of a run in one face but
// the run's last, so a sign alone is not narrowed at all.
int narrowedLetters(const TextWord& w) {
    std::vector<bool> fallback;  // per letter written: set in the undefined font
    for (int i = 0; i < letterCount(w); ++i)
        for (char32_t m : setText(w.text[i])) fallback.push_back(setInFallback(w, m));
    int runs = 0;
    for (size_t i = 0; i < fallback.size(); ++i)
        if (i + 1 == fallback.size() || fallback[i] != fallback[i + 1]) ++runs;
    return static_cast<int>(fallback.size()) - runs;
}
double setWidth(const TextWord& w) { return setWidth(w, w.text.data(), static_cast<size_t>(letterCount(w))); }
// Blanks of a word in the symbol character set go out in the undefined
// font: in the symbol row itself a reader reads a blank as the private
// character U+F020, glued to the sign before it.
const char* blankFont(const TextWord& w) { return inSymbolCharset(w) ? "\\f63" : ""; }
// A blank between right-to-left words takes the face of the letters around
// it, the one the reader sets characters beyond Latin-1 in.
double readingBlankWidth(const TextWord& w) { return setWidthIn(U" ", kUndefinedFontFace, w); }
double blankWidth(const TextWord& w) { return setWidthIn(U" ", inSymbolCharset(w) ? kUndefinedFontFace : w.faceName, w); }

// The height of a line set alone: room for the ascent and descent of every
// usual face at the line's largest written size, so that the reader clips
// nothing of an exact line height.
double singleLineHeight(const TextLine& L) {
    double size = 0;
    for (const TextWord* w = L.words; w; w = w == L.lastWord ? nullptr : w->next) size = std::max(size, setSize(*w));
    return std::max(1.0, 1.2 * size);
}

// The exact height of a paragraph's first line that follows a gap of
// `spacing` from the line before. The reader puts a fifth of a line's
// height below its baseline, so the line after it starts that far down:
// after a wide gap (a paragraph's space before) the line takes the height
// of its own line pitch, the next line's gap, and the rest of the gap goes
// before the paragraph. Otherwise the lines after it would all stand a
// fifth of the extra gap too low.
double firstLineHeight(const TextLine& L, double spacing) {
    const TextLine* next = L.next;
    while (next != nullptr && (next->words == nullptr || next->len <= 0)) next = next->next;
    if (next == nullptr || next->vertical()) return spacing;
    const double pitch = next->yBase - L.yBase;
    // No lower than what the faces need, so that nothing is clipped.
    if (pitch <= 4 || pitch >= spacing || pitch < 0.8 * singleLineHeight(L)) return spacing;
    return pitch;
}

// How far a line reaches from its start as the reader sets it, with room
// for the blank at its end: the PDF's extent, or more where the reader's
// faces are wider than the PDF's.
double setExtent(const TextLine& L) {
    double sum = 0, overflow = 0, blank = 0;
    for (const TextWord* w = L.words; w; w = w == L.lastWord ? nullptr : w->next) {
        blank = blankWidth(*w);
        const double wide = setWidth(*w);
        sum += wide + blank;
        overflow = std::max(0.0, wide - (w->xMax - w->xMin));
    }
    // Some slack for what the measure cannot know (glyphs the reader takes
    // from another face): a frame too narrow would wrap the line.
    const double extent = std::max(L.xMax - L.xMin + overflow + blank, sum);
    return extent * 1.03 + 1;
}

// With an exact line height of N twips, the reader puts the baseline four
// fifths of N below the line's top.
long long ascentOf(long long lineTwips) { return 4 * lineTwips / 5; }

// An exact line height in twips that RTF readers take: at least a twip, at
// most the 22 inches of the largest page.
int lineHeightTwips(double points) { return std::clamp(clamp_to_int(std::round(points * 20)), 1, 31680); }

// A twips value of the reader's vertical model back to the int of the
// format, clamped (a far or huge page may hold any number).
int toInt(long long twips) {
    return static_cast<int>(std::clamp<long long>(twips, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int twipsRounded(double points) { return clamp_to_int(std::round(points * 20)); }

// The URI goes into a quoted field argument: braces and backslashes would
// break the RTF structure, quotes would end the argument, and bytes outside
// ASCII are not safe in a code-page document.
std::string fieldUri(const std::string& uri) {
    std::string out;
    for (unsigned char ch : uri) {
        if (ch == '\\' || ch == '{' || ch == '}') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch == '"' || ch < 0x20 || ch >= 0x7F) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", ch);
            out += buf;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

// The word's link target when it may become a clickable field; links of
// other schemes leave the word plain text.
const std::string* linkUri(const TextWord& w) {
    if (w.link == nullptr || w.link->getKind() != actionURI) return nullptr;
    const std::string& uri = static_cast<const LinkURI*>(w.link)->getURI();
    return varnel::is_clickable_uri(uri) ? &uri : nullptr;
}

bool isBulletChar(TextChar c) {
    switch (c) {
    case 0x00B7: case 0x00A5: case 0x0095: case 0x0080: case 0x0096: case 0x0001:
    case 0x0002: case 0x0003: case 0x0004: case 0x00D8: case 0x2022:
        return true;
    default:
        return false;
    }
}

// A text box hides the text that does not fit it, so the box of a vertical
// line leaves room for the line as the reader sets it: a line's height
// across, the measured length plus some slack along. It grows away from
// where the text starts: bottom-to-top text (rot 2) starts at the bottom
// with its first line on the left, top-to-bottom text at the top with its
// first line on the right.
void growTextBox(const TextLine& L, double& x0, double& x1, double& y0, double& y1) {
    const double size = std::max(effectiveSize(L), 1.0);
    const double across = std::max(0.0, 1.5 * size - (x1 - x0));
    const double along = std::max(0.0, 1.15 * measureWidth(L) + 0.5 * size - (y1 - y0));
    if (L.rot == 2) {
        x1 += across;
        y0 = std::max(0.0, y0 - along);
    } else {
        x0 = std::max(0.0, x0 - across);
        y1 += along;
    }
}

TextWord* successor(const TextLine& line, const TextWord* w) { return w == line.lastWord ? nullptr : w->next; }

// A gap of a tenth of the font size or more separates two words.
bool visibleGap(double gap, const TextWord& w) { return w.fontSize > 0 && gap >= 0.1 * w.fontSize; }

// Two words of Chinese or Japanese text on one line go on without a blank,
// as the text does, the gap between them (letter spacing, justification)
// set as spacing on the character before it; a gap wider than a character
// parts them like other words.
bool joinsWithoutBlank(const TextWord& w, const TextWord& next) {
    const int n = letterCount(w);
    if (n <= 0 || letterCount(next) <= 0 || w.vertical() || next.vertical()) return false;
    const double gap = next.xMin - w.xMax, em = std::max(w.fontSize, next.fontSize);
    if (runsWithoutBlanks(w.text[n - 1]) && runsWithoutBlanks(next.text[0])) return gap <= em;
    // Pieces of one word the PDF sets apart only by their height (the
    // lowered E of a TeX logo, kerned into the T before it): Latin letters
    // of the same size, a little above or below, touching or overlapping.
    // Pieces of formulas (exponents, indices, stacked fractions) keep
    // their placed blanks, which hold the rest of the line in place.
    auto latin = [](const TextWord& x) {
        for (int k = 0; k < x.len; ++k)
            if (!((x.text[k] >= 'A' && x.text[k] <= 'Z') || (x.text[k] >= 'a' && x.text[k] <= 'z'))) return false;
        return x.len > 0;
    };
    const double shift = std::fabs(w.yBase - next.yBase);
    return latin(w) && latin(next) && shift > 0.1 * em && shift < 0.35 * em &&
           std::fabs(w.fontSize - next.fontSize) < 0.05 * em && gap < 0.05 * em && gap > -0.3 * em;
}

// A horizontal line on the previous one's baseline and to its right: the
// PDF sets them side by side, and so does the output.
bool followsOnBaseline(const TextLine& L, const TextLine& prev) {
    return !L.vertical() && !prev.vertical() && L.yBase == prev.yBase && L.xMin >= prev.xMax;
}

// A line holding right-to-left letters in page order: the order they were
// drawn in along the line, whichever way the line runs on the page.
bool needsReordering(const TextLine& L) {
    for (const TextWord* w = L.words; w; w = successor(L, w))
        if (w->readingOrderGiven) return false;
    for (int i = 0; i < L.len; ++i)
        if (isRightToLeft(L.text[i])) return true;
    return false;
}


// A horizontal line written as a right-to-left paragraph.
bool readsRightToLeft(const TextLine& L) {
    if (L.words == nullptr || L.len <= 0 || L.vertical() || !needsReordering(L)) return false;
    bool rtl = false;
    std::vector<TextChar> page(L.text.begin(), L.text.begin() + L.len);
    readingOrder(page, rtl);
    return rtl;
}

// A word's width as the reader sets it in reading order: right-to-left
// letters joined and shaped the way they are read, not as the page holds
// them.
double readingWidth(const TextWord& w) {
    const std::vector<TextChar> page(w.text.begin(), w.text.begin() + letterCount(w));
    if (std::none_of(page.begin(), page.end(), isRightToLeft)) return setWidth(w);
    bool rtl = false;
    const std::vector<TextChar> reading = readingOrder(page, rtl);
    return setWidth(w, reading.data(), reading.size());
}

// The extra spacing (twips) of each blank of a line written in reading
// order, so that its words spread over the line as in the PDF (a justified
// line, a face narrower than the PDF's). `widths` are the line's words' as
// the reader sets them (readingWidth) and `set` the whole line's, its
// letters scaled by `scaled`. In a line of right-to-left words alone, each
// blank brings the next word's end to its place; in a mixed line the
// blanks share out what the line lacks.
std::vector<int> blankSpacing(const TextLine& L, const TextWord& W, const std::vector<TextChar>& reading,
                              const std::vector<double>& widths, double set, double scaled) {
    std::vector<const TextWord*> words;
    for (const TextWord* w = L.words; w; w = successor(L, w)) words.push_back(w);
    const auto blanks = static_cast<size_t>(std::count(reading.begin(), reading.end(), static_cast<TextChar>(0x20)));
    std::vector<int> out;
    if (blanks == 0 || !(set > 0)) return out;
    const bool rightToLeftOnly = std::none_of(reading.begin(), reading.end(), isLeftToRight);
    // Words the text joins without a blank (a word the PDF drew in two
    // pieces) go out as one: the blanks stand between these units.
    struct Unit {
        double xMax, width;
    };
    std::vector<Unit> units;
    for (size_t k = 0; k < words.size() && k < widths.size(); ++k) {
        if (k == 0 || words[k - 1]->spaceAfter) units.push_back({words[k]->xMax, widths[k]});
        else units.back() = {words[k]->xMax, units.back().width + widths[k]};
    }
    if (rightToLeftOnly && blanks + 1 == units.size() && words.size() == widths.size()) {
        // Read from the right: the last unit on the page comes first, and
        // each blank brings the end of the unit before it to its place.
        double pen = L.xMax;
        const double blank = readingBlankWidth(W) * scaled;
        for (size_t k = units.size() - 1; k >= 1; --k) {
            pen -= units[k].width * scaled;
            const int extra = std::max(0, twipsRounded(pen - blank - units[k - 1].xMax));
            out.push_back(extra);
            pen -= blank + extra / 20.0;
        }
        return out;
    }
    const int each = std::max(0, twipsRounded((L.xMax - L.xMin - set) / static_cast<double>(blanks)));
    out.assign(blanks, each);
    return out;
}

// Writing state of one block.
struct BlockWriter {
    const RtfWriteFn& write;
    Palette& palette;
    const UnderlineFn& underlined;
    const TextBlock& block;
    const TagWord& tag;
    double pageWidth;
    int left = 0, top = 0, width = 0, height = 0;
    // The block's width by the paragraph rule's own measure: a line that
    // left room for the next line's first word ended its paragraph.
    double paragraphWidth = 0;
    double prevSpacing = 0;
    bool linkOpen = false;
    // A frame group is open. Lines of one block can differ in direction
    // (a vertical word folded into a horizontal line, a horizontal line
    // under a vertical one), so closing follows what was opened.
    bool frameOpen = false;
    // In a frame that grows to the left of a block holding right-to-left
    // lines, how far (twips) left-to-right lines start right of the frame.
    int ltrShift = 0;
    // The open paragraph is a right-to-left one (\\rtlpar\\qr).
    bool paragraphRtl = false;
    // Where the reader will set things: the baseline of the last line
    // written and the exact height of its paragraph's lines, in twips from
    // the page's top, and the pen's x in points along the current line.
    long long baseline = 0;
    int lineTwips = 0;
    double pen = 0;
    // A group narrowing the current word's letters is open.
    bool squeezeOpen = false;

    void openLink(const TextWord& w) {
        const std::string* uri = linkUri(w);
        if (uri != nullptr && !linkOpen) {
            tk_trace(2, "Got uriLink (b_Link=%d)", linkOpen ? 1 : 0);
            // A blank after the field name: readers join the instruction's
            // groups, and "HYPERLINK\"..." would be one word, a link to a file.
            putf(write, "{\\field{\\*\\fldinst {\\b HYPERLINK }{\\b \"%s\"}}\n{\\fldrslt{", fieldUri(*uri).c_str());
            linkOpen = true;
        } else if (uri == nullptr && linkOpen) {
            closeLink();
        }
    }
    void closeLink() {
        if (!linkOpen) return;
        put(write, "\n}}}");
        linkOpen = false;
    }

    // One blank in w's formatting whose width brings the pen to x: the
    // blank's own width plus character spacing. Readers ignore a negative
    // spacing on a blank alone, so a gap narrower than a blank gets a blank
    // set smaller, down to a point.
    void writeBlankTo(double x, const TextWord& w, bool underline) {
        const int halfPoints = halfPointsOf(w);
        double blank = blankWidth(w);
        const double need = x - pen;
        int smaller = 0;
        if (blank > 0 && halfPoints > 2 && need < blank - 0.05) {
            smaller = std::clamp(clamp_to_int(std::floor(halfPoints * std::max(0.0, need) / blank)), 2,
                                 halfPoints - 1);
            blank = blank * smaller / halfPoints;
        }
        const int extra = twipsRounded(need - blank);
        if (extra > 0 || underline || smaller > 0 || inSymbolCharset(w)) {
            put(write, underline ? "{\\ul" : "{");
            put(write, blankFont(w));
            if (smaller > 0) putf(write, "\\fs%d", smaller);
            if (extra > 0) putf(write, "\\expndtw%d", extra);
            // The first blank ends the control word, the second is the text.
            put(write, "  }");
        } else {
            dumpChar(write, 0x20);
        }
        pen += blank + std::max(0, extra) / 20.0;
    }
    // A blank of the text itself, written where no gap needs placing.
    void writePlainBlank(const TextWord& w, bool underline) {
        if (inSymbolCharset(w)) putf(write, "{%s%s  }", underline ? "\\ul" : "", blankFont(w));
        else put(write, underline ? "{\\ul  }" : " ");
        pen += blankWidth(w);
    }

    // Narrows w's letters when the reader's face sets it wider than the
    // room up to `end`, so that the words after it keep their places; when
    // that would take more than the letters can give, the room up to
    // `latest` will do.
    void squeezeWord(const TextWord& w, std::pair<double, double> room) {
        const auto [end, latest] = room;
        const int n = narrowedLetters(w);
        const double wide = setWidth(w);
        if (n == 0 || wide <= 0 || pen + wide <= end + 0.05) return;
        // At most a tenth of the size per letter: the text stays legible,
        // and the blanks after it take up what is left.
        const int limit = -clamp_to_int(setSize(w) * 2);
        int each = clamp_to_int(std::floor((end - pen - wide) * 20 / n));
        if (each < limit) each = clamp_to_int(std::floor((latest - pen - wide) * 20 / n));
        each = std::max(limit, each);
        if (each >= 0) return;
        putf(write, "{\\expndtw%d ", each);
        squeezeOpen = true;
        pen += n * each / 20.0;
    }
    void closeSqueeze() {
        if (!squeezeOpen) return;
        put(write, "}");
        squeezeOpen = false;
    }
    // Where w should end so that the word after it starts in its place
    // behind a blank the eye still sees (the PDF's gap, up to most of a
    // blank), and where it must end at the latest (behind the narrowest
    // blank); at the line's end, the frame's right edge, which stops at the
    // page's. Words the reader's face sets wider are narrowed rather than
    // run into the next or wrapped.
    std::pair<double, double> roomEnd(const TextLine& L, const TextWord& w) {
        const TextWord* next = successor(L, &w);
        if (next == nullptr) {
            const double frameEnd = (left + width) / 20.0 - 0.5;
            return {frameEnd, frameEnd};
        }
        const double pdfGap = next->xMin - w.xMax;
        if (joinsWithoutBlank(w, *next)) return {next->xMin, next->xMin};
        const bool gap = w.spaceAfter || visibleGap(pdfGap, *next);
        const int halfPoints = halfPointsOf(*next);
        if (!gap || halfPoints <= 0) return {next->xMin, next->xMin};
        const double blank = blankWidth(*next), narrowest = blank * 2 / halfPoints;
        // Pieces of a formula (a letter or two) keep the narrowest blank.
        const double visible = w.len >= 3 ? std::min(pdfGap, 0.6 * blank) : 0.0;
        return {next->xMin - std::max(narrowest, visible), next->xMin - narrowest};
    }

    void writeLines();
    void writeLine(const TextLine* line, const TextLine* prev, const TextLine* last);
};

void BlockWriter::writeLines() {
    const TextLine* last = block.lines;
    while (last->next != nullptr) last = last->next;
    const TextLine* prev = nullptr;
    for (const TextLine* line = block.lines; line != nullptr; line = line->next) {
        if (line->words == nullptr || line->len <= 0) continue;
        writeLine(line, prev, last);
        prev = line;
    }
    // A block whose last line was empty still has to close its link.
    closeLink();
    if (frameOpen) {
        put(write, "}\r\n");
        frameOpen = false;
    }
}

void BlockWriter::writeLine(const TextLine* L, const TextLine* prev, const TextLine* last) {
    const TextWord* W = L->words;
    const bool first = prev == nullptr;
    const bool manyLines = block.lines->next != nullptr;
    const bool bullet = L->len > 0 && isBulletChar(L->text[0]) && !W->vertical();
    // Right-to-left text goes out in reading order, in a right-to-left
    // paragraph and run, so that it reads right and can be searched.
    bool rtl = false;
    std::vector<TextChar> reading;
    // The word each character of the reading order belongs to.
    std::vector<const TextWord*> readingWords;
    if (needsReordering(*L)) {
        const int from = bullet ? 1 : 0;
        std::vector<TextChar> page(L->text.begin() + from, L->text.begin() + L->len);
        std::vector<const TextWord*> owners;
        const TextWord* w = L->words;
        for (int i = from; i < L->len; ++i) {
            while (L->xRight[i] > w->xMax && successor(*L, w) != nullptr) w = successor(*L, w);
            owners.push_back(w);
        }
        for (size_t i : readingIndices(page, rtl)) {
            reading.push_back(page[i]);
            readingWords.push_back(owners[i]);
        }
    }
    // A line's indent from where its lines start: the block's right edge
    // for right-to-left lines, which readers align there.
    const bool rtlLine = rtl && !L->vertical();
    const double indent = rtlLine ? block.xMax - L->xMax : L->xMin - block.xMin;

    // Spacing to the previous line, blank lines in between.
    double spacing = 0;
    int blanks = 0;
    bool sameBaseline = false;
    if (!first) {
        double gap = L->yBase - prev->yBase;
        if (gap != 0) {
            double e = effectiveSize(*L);
            double G = std::max(gap, e);
            int n = 1;
            if (e > 4)
                while (G / n > 2 * e) ++n;
            if (n > 1 && prevSpacing > 0 && G / n > prevSpacing + 1 &&
                std::fabs(effectiveSize(*prev) - e) < 0.2) {
                while (G / n - prevSpacing > 1) ++n;
                if (std::fabs(G / n - prevSpacing) > 1) --n;
            }
            spacing = G / n;
            blanks = n - 1;
        } else {
            sameBaseline = true;
        }
    }

    bool shapeOpen = false;
    bool groupOpen = false;
    const long long want = twipsRounded(L->yBase);

    if (L->vertical()) {
        double x0 = std::min(L->xMin, L->xMax), x1 = std::max(L->xMin, L->xMax);
        double y0 = std::min(L->yMin, L->yMax), y1 = std::max(L->yMin, L->yMax);
        growTextBox(*L, x0, x1, y0, y1);
        // The shape's place, its properties and its text all belong inside
        // the shape instruction; readers ignore the text direction of a
        // text box whose text stands outside it.
        putf(write, "{\\shp{\\*\\shpinst\\shpleft%d\\shptop%d\\shpright%d\\shpbottom%d\n", twips(x0), twips(y0),
             twips(x1), twips(y1));
        put(write, "\\shpz0\\shpfhdr0\\shpbxpage\\shpbypage\\shpwr3\\shpwrk0\\shpfblwtxt0\n");
        put(write, "{\\sp{\\sn fLine}{\\sv 0}}{\\sp{\\sn shapeType}{\\sv 202}}\n");
        put(write, "{\\sp{\\sn dxTextLeft}{\\sv 0}}{\\sp{\\sn dxTextRight}{\\sv 0}}\n");
        put(write, "{\\sp{\\sn dyTextTop}{\\sv 0}}{\\sp{\\sn dyTextBottom}{\\sv 0}}\n");
        put(write, "{\\sp{\\sn fFilled}{\\sv 0}}\n");
        // No right-to-left paragraph here: LibreOffice turns a text box's
        // line progression with it, moving the line off its place; the
        // right-to-left run below orders the letters.
        putf(write, "{\\sp{\\sn txflTextFlow}{\\sv %d}}{\\shptxt ", L->rot);
        shapeOpen = true;
    } else {
        bool newParagraph = first;
        // A line on the previous one's baseline, to its right, goes on in
        // the same line of the output: the PDF sets them side by side.
        const bool sideBySide = !first && followsOnBaseline(*L, *prev);
        if (!first && !sideBySide) {
            const TextChar c0 = L->text[0];
            newParagraph = (manyLines && indent > 1) ||
                           (spacing > 4 && std::fabs(spacing - prevSpacing) > 1) ||
                           (last->words != nullptr && last->words == last->lastWord) ||
                           bullet || c0 == 0x2013 || (c0 & 0xFF) == 0x1E || rtlLine != paragraphRtl ||
                           measureWidth(*W) + measureWidth(*prev) + (prev->xMin - block.xMin) < paragraphWidth ||
                           blanks > 0 ||
                           (W->len > 1 && W == L->lastWord) ||
                           // The paragraph's line height would carry this
                           // line more than a point off its baseline.
                           std::llabs(baseline + lineTwips - want) > 20;
        }
        if (newParagraph) {
            // The field closes with its paragraph, so that the brace that
            // ends the paragraph's frame closes the frame and not the
            // field's result; a link going on is opened again below.
            closeLink();
            // Every line has an exact height, so that the reader puts its
            // baseline where the PDF has it: the frame's top for the first
            // line, the space before the paragraph for the others.
            const long long below = lineTwips - ascentOf(lineTwips);
            const int height0 = lineHeightTwips(spacing > 4 ? firstLineHeight(*L, spacing) : singleLineHeight(*L));
            // Blank lines share out the gap that the line's own ascent
            // leaves; what is left over goes before the paragraph.
            long long natural = baseline + below + ascentOf(height0);
            int each = 0;
            if (!first && blanks > 0) {
                each = std::clamp<long long>((want - natural) / blanks, 20, 31680);
                natural += static_cast<long long>(each) * blanks;
            }
            // Space before a paragraph cannot be negative: a line closer to
            // the one above than the reader's line heights allow (pieces of
            // a formula, a line after an index) starts a frame of its own
            // at its baseline, or it and every line after it would stand
            // low.
            const bool restart = !first && natural > want + 10;
            if (!first) {
                if (spacing != 0) put(write, "\\par");
                if (frameOpen) put(write, "}");
            }
            if (restart) {
                const int newTop = toInt(std::max(0LL, want - ascentOf(height0)));
                height = std::max(20, height + top - newTop);
                top = newTop;
            }
            // The height is exact (negative): a frame that grew past the
            // page's foot would go to the next page with its page's frames.
            putf(write, "%s%s%s%d%s%s%d%s%d%s%d ", "{", "\\phpg", "\\posx", left, "\\pvpg", "\\posy", top, "\\absw",
                 width, "\\absh-", height);
            frameOpen = true;
            // Alignment in RTF is by the page: a right-to-left paragraph is
            // set against the frame's right edge only when it says so, and
            // a face wider than the PDF's then grows away from the line's
            // start, as it does in the PDF.
            if (rtlLine) {
                // Where the frame's right edge lies beyond the block's, a
                // start indent (\\li to LibreOffice, \\lin to Word) brings the
                // line's start back to the block's edge.
                const int start = std::max(0, left + width - twips(block.xMax));
                putf(write, "\\rtlpar\\qr\\li%d\\lin%d ", start, start);
            } else {
                if (rtl) put(write, "\\rtlpar ");
                if (ltrShift > 0) putf(write, "\\li%d ", ltrShift);
            }
            paragraphRtl = rtlLine;
            if (spacing > 4) prevSpacing = spacing;
            lineTwips = height0;
            if (first || restart) {
                putf(write, "\\sl-%d\\slmult0 ", lineTwips);
                baseline = top + ascentOf(lineTwips);
            } else {
                if (blanks > 0) {
                    putf(write, "\\sl-%d\\slmult0 ", each);
                    for (int i = 0; i < blanks; ++i) put(write, "\\par");
                }
                putf(write, "\\sl-%d\\slmult0 ", lineTwips);
                const long long before = want - natural;
                if (before > 0) putf(write, "\\sb%d ", toInt(before));
                baseline = natural + std::max(0LL, before);
            }
            put(write, getTagWord(tag, nullptr, tag.colourIndex));
            const bool indented = manyLines && indent > 1;
            if (indented) putf(write, "\\fi%d ", clamp_to_int(indent * 20));
            pen = (left + ltrShift) / 20.0 + (indented ? clamp_to_int(indent * 20) / 20.0 : 0.0);
        } else if (!sideBySide) {
            // The PDF breaks the line here; the reader must not join it.
            put(write, "\\line ");
            baseline += lineTwips;
            pen = (left + ltrShift) / 20.0;
        }
    }

    // A line written in reading order takes its formatting from its
    // longest word, not from whatever stands at its left end (often a
    // small footnote mark).
    if (!reading.empty() && !L->vertical())
        for (const TextWord* w = L->words; w; w = w == L->lastWord ? nullptr : w->next)
            if (w->len > W->len) W = w;

    // Line start: bullet, link, formatting of the first word.
    if (bullet) {
        put(write, "{");
        int colour = colourOf(*W, palette);
        if (colour != 0) putf(write, "\\cf%d ", colour);
        const int halfPoints = clamp_to_int(effectiveSize(*W) * 2.6);
        putf(write, "\\f0\\fs%d %s }", halfPoints, "\\bullet");
        const TextChar dot = 0x2022;
        pen += std::max(0.0, pdf_width_getter::instance().set_width(std::u32string(1, dot), "Times New Roman",
                                                                    halfPoints / 2.0, false, false));
    }
    openLink(*W);
    if (first || W->vertical()) {
        put(write, getTagWord(tag, nullptr, tag.colourIndex));
    } else {
        std::string s = getTagWord(tag, W, colourOf(*W, palette));
        if (!s.empty()) {
            put(write, "{");
            put(write, s);
            groupOpen = true;
        }
    }
    tk_trace(1, "Before dumpChar cycle, line->len=%d", L->len);
    tk_trace(1, "Word length=%d", W->len);
    // Exact places only for text set left to right along the line.
    const bool placed = !L->vertical() && reading.empty();
    if (placed && sameBaseline && !first) writeBlankTo(L->xMin, *W, false);
    if (placed && !bullet) squeezeWord(*W, roomEnd(*L, *W));

    if (!reading.empty()) {
        // Readers size and set a right-to-left run by its associated
        // properties, not by the \\fs before it.
        // Bold and italic too: \\ab and \\ai.
        putf(write, "{\\rtlch\\afs%d%s%s ", halfPointsOf(*W), W->bold ? "\\ab" : "", W->italic ? "\\ai" : "");
        // A reader's face wider than the PDF's would push the words off
        // their places, and the line's start is fixed: its letters are
        // narrowed to the PDF's widths instead.
        double set = 0;
        std::vector<double> widths;
        for (const TextWord* w = L->words; w; w = w == L->lastWord ? nullptr : w->next) {
            widths.push_back(readingWidth(*w));
            set += widths.back() + (w == L->lastWord ? 0.0 : rtl ? readingBlankWidth(*w) : blankWidth(*w));
        }
        // The widths are the word's scaled ones already; the control word
        // takes the whole scale.
        const double pdf = L->xMax - L->xMin;
        const int scale = charScaleOf(*W);
        int written = scale;
        if (set > 0 && pdf < 0.97 * set) {
            written = std::clamp(static_cast<int>(scale * pdf / set + 0.5), std::max(1, scale / 2), scale);
            putf(write, "\\charscalex%d ", written);
        }
        const std::vector<int> widen = blankSpacing(*L, *W, reading, widths, set * written / scale,
                                                    static_cast<double>(written) / scale);
        size_t blank = 0;
        // Words styled unlike the run stand in a group of their own that
        // states the direction again: LibreOffice applies \\ab and \\ai
        // only along with \\rtlch.
        bool bold = W->bold, italic = W->italic;
        for (size_t k = 0; k < reading.size(); ++k) {
            const TextChar c = reading[k];
            const TextWord& owner = *readingWords[k];
            if (c != 0x20 && (owner.bold != bold || owner.italic != italic)) {
                if (bold != W->bold || italic != W->italic) put(write, "}");
                if (owner.bold != W->bold || owner.italic != W->italic)
                    putf(write, "{\\rtlch%s%s ", owner.bold ? "\\ab" : "\\ab0", owner.italic ? "\\ai" : "\\ai0");
                bold = owner.bold, italic = owner.italic;
            }
            const int extra = c == 0x20 && blank < widen.size() ? widen[blank++] : 0;
            // A no-break space that ends or starts a word is the gap to the
            // next word already: a blank beside it would show two.
            const bool besideNoBreak = c == 0x20 && ((k > 0 && reading[k - 1] == 0xA0) ||
                                                     (k + 1 < reading.size() && reading[k + 1] == 0xA0));
            if (besideNoBreak) continue;
            if (extra > 0) putf(write, "{\\expndtw%d  }", extra);
            else dumpChar(write, c);
        }
        if (bold != W->bold || italic != W->italic) put(write, "}");
        put(write, "}");
    }

    // Characters, word by word. A blank of the text waits until it is
    // known whether a placed blank, written where the next word starts,
    // takes its place.
    double prevRight = W->xMax;
    bool prevSpaceAfter = W->spaceAfter;
    bool bulletPending = bullet;
    bool blankPending = false, blankUnderlined = false;
    // The last character written was a blank (a side-by-side line starts with one).
    bool lastWasBlank = placed && sameBaseline && !first;
    for (int i = bullet ? 1 : 0; i < L->len && reading.empty(); ++i) {
        const TextChar c = L->text[i];
        const double right = L->xRight[i];
        bool beyond;
        if (!W->vertical()) beyond = right > W->xMax;
        else beyond = W->yMax > W->yMin ? right > W->yMax : right < W->yMax;
        const TextWord* nextWord = beyond ? successor(*L, W) : nullptr;
        const bool underline = underlined(right - 0.5, L->yBase) && !W->vertical();
        if (nextWord != nullptr) {
            const bool joined = joinsWithoutBlank(*W, *nextWord);
            bool blankWritten = false;
            W = nextWord;
            tk_trace(1, "Word length=%d", W->len);
            closeSqueeze();
            if (groupOpen) {
                put(write, "}");
                groupOpen = false;
            }
            openLink(*W);
            std::string s = getTagWord(tag, W, colourOf(*W, palette));
            if (!s.empty()) {
                put(write, "{");
                put(write, s);
                groupOpen = true;
            }
            // One blank for a gap, wide enough to start the word where the
            // PDF has it; words that touch stay together.
            // A word of blanks alone leaves one blank, not two.
            // A word of control codes alone writes nothing, so no blank either.
            if (joined) {
                // The character before already brought the pen to W; the
                // blank the line's text holds for the gap is none.
                blankPending = false;
                blankWritten = c == 0x20;
            } else if (!lastWasBlank && !writesNothing(*W) &&
                (c == 0x20 || blankPending || prevSpaceAfter || visibleGap(W->xMin - prevRight, *W))) {
                const bool ul = (c == 0x20 && underline) || (blankPending && blankUnderlined);
                if (placed) writeBlankTo(W->xMin, *W, ul);
                else writePlainBlank(*W, ul);
                blankPending = false;
                lastWasBlank = true;
                blankWritten = c == 0x20;
            }
            if (placed) squeezeWord(*W, roomEnd(*L, *W));
            prevRight = W->xMax;
            prevSpaceAfter = W->spaceAfter;
            // The text's own blank became the placed one.
            if (blankWritten) continue;
        }
        if (c == 0x20) {
            if (!blankPending) blankUnderlined = underline;
            blankPending = !lastWasBlank;
            continue;
        }
        // A control code writes nothing: the blank before it waits on.
        if (setText(c).empty()) continue;
        if (blankPending) {
            writePlainBlank(*W, blankUnderlined);
            blankPending = false;
        }
        lastWasBlank = false;

        if (underline) put(write, "{\\ul ");
        if (!(bulletPending && c == 0x0002)) {
            // The last character of a word that the next one continues
            // without a blank carries the gap up to it as its spacing.
            const TextWord* next = successor(*L, W);
            const bool lastOfWord = i + 1 < L->len && L->xRight[i + 1] > W->xMax;
            int spacing = 0;
            if (placed && lastOfWord && next != nullptr && joinsWithoutBlank(*W, *next))
                spacing = std::max(-clamp_to_int(setSize(*W) * 10),
                                   twipsRounded(next->xMin - pen - setWidth(*W, &c, 1)));
            if (spacing != 0) putf(write, "{\\expndtw%d ", spacing);
            if (writtenAsUnicode(*W, c)) putf(write, "{\\f63 \\u%u\\'3f}", c);
            else dumpChar(write, c, W->bold || W->italic);
            if (spacing != 0) put(write, "}");
            if (placed) pen += setWidth(*W, &c, 1) + spacing / 20.0;
            bulletPending = false;
        }
        if (underline) put(write, "}");
    }

    // Line end: one blank, unless the next line goes on beside this one
    // and brings its own.
    closeSqueeze();
    const TextLine* after = L->next;
    while (after != nullptr && (after->words == nullptr || after->len <= 0)) after = after->next;
    const bool continued = after != nullptr && followsOnBaseline(*after, *L);
    // A line on this one's baseline starts with a placed blank of its own.
    const bool blankFollows = after != nullptr && after->yBase == L->yBase && !L->vertical() &&
                              !after->vertical() && !needsReordering(*after);
    // A blank that runs past the frame's right edge would break the line
    // before a following \\line, which then starts an empty line of its
    // own and pushes the rest of the frame down.
    const bool blankFits = !placed || pen + blankWidth(*W) <= (left + width) / 20.0;
    if (!continued && !blankFollows && blankFits) {
        if (inSymbolCharset(*W)) putf(write, "{%s  }", blankFont(*W));
        else dumpChar(write, 0x20);
    }
    if (groupOpen) put(write, "}");
    if (L == last) {
        closeLink();
        put(write, "\\par");
    }
    if (shapeOpen) {
        // A field cannot outlive the text box it started in.
        closeLink();
        put(write, "}}}");
    }
    put(write, "\r\n");
}

}  // namespace

double readerWidth(const TextWord& word) { return setWidth(word); }
double readerBlankWidth(const TextWord& word) { return blankWidth(word); }

void writeWordText(const RtfWriteFn& write, const TextWord& word, int letters) {
    const int n = letters < 0 ? letterCount(word) : std::min(letters, letterCount(word));
    for (int i = 0; i < n; ++i) {
        const TextChar c = word.text[i];
        if (writtenAsUnicode(word, c)) putf(write, "{\\f63 \\u%u\\'3f}", c);
        else dumpChar(write, c, word.bold || word.italic);
    }
}

int findColour(double red, double green, double blue, Palette& palette) {
    return palette.indexOf(red, green, blue);
}

namespace {
// Han, kana, Hangul and their punctuation and full-width forms.
bool eastAsian(char32_t m) {
    return (m >= 0x1100 && m <= 0x11FF) || (m >= 0x2E80 && m <= 0x9FFF) || (m >= 0xAC00 && m <= 0xD7AF) ||
           (m >= 0xF900 && m <= 0xFAFF) || (m >= 0xFE30 && m <= 0xFE4F) || (m >= 0xFF00 && m <= 0xFFEF) ||
           (m >= 0x20000 && m <= 0x3FFFF);
}
}  // namespace

void dumpChar(const RtfWriteFn& write, TextChar c, bool emphasised) {
    if (c >= 0x100)
        tk_trace(1, "kod16='%x' kod10='%d' left='%c' right='%c'\n", c, c, static_cast<char>((c >> 8) & 0xFF),
                 static_cast<char>(c & 0xFF));
    // The characters a reader sets for c (the same the widths are measured
    // on), each as code-page byte or Unicode group.
    for (char32_t m : setText(c)) {
        // Typographic quotes and dashes in the word's own face.
        if (const unsigned char b = codePageByte(m)) {
            putf(write, "\\'%02x", b);
            continue;
        }
        if (m >= 0x100) {
            // Greek letters and mathematical signs too go out as the Unicode
            // character: LibreOffice shows a SYMBOL field's code as a Latin-1
            // character beside the field's result ("\u00a3\u2264" for
            // U+2264), and without a result as that character alone.
            if (m > 0x10FFFF) m = 0xFFFD;
            const char* face = !emphasised || !eastAsian(m) ? "\\f63 "
                               : isHangul(m)                  ? "\\f63\\dbch\\af65 "
                                                              : "\\f63\\dbch\\af64 ";
            if (m <= 0xFFFF) {
                putf(write, "{%s\\u%u\\'3f}", face, static_cast<unsigned>(m));
            } else {
                // Beyond the 16-bit plane: a UTF-16 surrogate pair of \u groups.
                const unsigned v = static_cast<unsigned>(m) - 0x10000;
                putf(write, "{%s\\u%u\\'3f\\u%u\\'3f}", face, 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
            }
            continue;
        }
        const char b = static_cast<char>(m);
        if (b == '\\' || b == '{' || b == '}') {
            const char escaped[2] = {'\\', b};
            write(escaped, 2);
        } else {
            write(&b, 1);
        }
    }
}

void writePageText(const TextPage& page, const RtfWriteFn& write, Palette& palette,
                   const UnderlineFn& underlined) {
    tk_trace(2, "TextPage::dump");
    const TextBand* const bands = page.bands;
    const double pageWidth = page.pageWidth, pageHeight = page.pageHeight;
    // The text needs the core's global settings in place.
    if (!globalParams) return;

    for (const TextBand* band = bands; band != nullptr; band = band->next) {
        for (const TextBlock* B = band->blocks; B != nullptr; B = B->next) {
            if (B->lines == nullptr || B->lines->words == nullptr) continue;
            const TextWord& firstWord = *B->lines->words;

            int top = twips(B->yMin);
            int height = clamp_to_int(20 * (B->yMax - B->yMin) * 0.9);
            // A horizontal block's frame starts where the reader, setting its
            // first line at an exact height, puts that line's baseline on
            // the PDF's.
            if (!firstWord.vertical())
                top = toInt(std::max(0LL, twipsRounded(B->lines->yBase) -
                                              ascentOf(lineHeightTwips(singleLineHeight(*B->lines)))));
            int left = twips(B->xMin);
            double sz = 2 * effectiveSize(*B->lines);
            if (!firstWord.vertical()) {
                if (twips(B->xMax - B->xMin) <= 0 || (height < 100 && sz <= 5)) {
                    tk_trace(1, "miss block: xMin=%.2f, xMax=%.2f; yMin=%.2f, yMax=%.2f", B->xMin, B->xMax, B->yMin,
                             B->yMax);
                    continue;
                }
                if (height < 100) height = clamp_to_int(13 * sz);
                // The frame reaches down to the page's foot: the reader sets
                // the text in other faces, often taller or wrapped, and an
                // exact height must not cut it off. Frames have no background
                // and overlap freely; one reaching past the page's foot would
                // go to the next page, its anchor and the page's other frames
                // with it.
                height = std::max(20, twips(pageHeight) - top);
            }

            double widest = 0, measured = 0;
            // Right-to-left lines are set against the block's right edge and
            // grow to the left in a face wider than the PDF's: the frame
            // reaches as far left as the widest of them needs.
            double reachLeft = B->xMin;
            for (const TextLine* L = B->lines; L != nullptr; L = L->next) {
                if (L->words == nullptr) continue;
                double ind = std::max(0.0, L->xMin - B->xMin);
                const double extent = setExtent(*L);
                widest = std::max(widest, ind + extent);
                measured = std::max(measured, ind + std::max(measureWidth(*L), L->xMax - L->xMin));
                if (!firstWord.vertical() && readsRightToLeft(*L)) reachLeft = std::min(reachLeft, L->xMax - extent);
            }
            int ltrShift = 0;
            if (reachLeft < B->xMin) {
                const int frameLeft = std::max(0, twips(reachLeft));
                ltrShift = left - frameLeft;
                widest += ltrShift / 20.0;
                measured += ltrShift / 20.0;
                left = frameLeft;
            }
            // A width that would reach past the page's right edge stops short of it.
            auto onPage = [&](double points) {
                const int w = clamp_to_int(points * 20);
                return left + w > 20 * pageWidth ? clamp_to_int((20 * pageWidth - left) * 0.98) : w;
            };
            const int width = onPage(widest);
            const int ruleWidth = onPage(measured);

            TagWord tag(firstWord, colourOf(firstWord, palette));
            BlockWriter writer{write, palette, underlined, *B, tag, pageWidth};
            writer.left = left;
            writer.top = top;
            writer.width = width;
            writer.height = height;
            writer.paragraphWidth = ruleWidth / 20.0;
            writer.ltrShift = ltrShift;
            writer.writeLines();
        }
    }
    writeAngledText(page, write, palette);
}
