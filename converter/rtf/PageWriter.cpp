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
#include <string>

#include "PageWriter.h"
#include "TextBidi.h"
#include "link_policy.h"
#include "numbers.h"
#include "pdf_width_getter.h"
#include "tk_trace.h"

namespace {

void put(const RtfWriteFn& write, const char* text) { write(text, std::char_traits<char>::length(text)); }
void put(const RtfWriteFn& write, const std::string& text) { write(text.data(), text.size()); }

void putf(const RtfWriteFn& write, const char* format, ...) __attribute__((format(printf, 2, 3)));
void putf(const RtfWriteFn& write, const char* format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof buf) {
        write(buf, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(ap, format);
    std::vsnprintf(big.data(), big.size(), format, ap);
    va_end(ap);
    write(big.data(), static_cast<size_t>(n));
}

int colourOf(const TextWord& w, const Palette& palette) { return findColour(w.red, w.green, w.blue, palette); }

// Width of one blank in points for the word's face; 0 when the measurer
// cannot tell, so that callers write no padding at all.
double blankWidth(const TextWord& w) {
    pdf_width_getter& getter = pdf_width_getter::instance();
    getter.set_font(w.faceName, static_cast<float>(w.fontSize), w.bold, w.italic);
    double width = getter.get_width(" ") * 72;
    return std::isfinite(width) && width > 0 ? width : 0;
}

// Rounded count of blanks that fill the gap; never negative or absurd.
int blanksFor(double gap, double blank) {
    if (blank <= 0) return 0;
    double k = gap / blank + 0.5;
    if (!std::isfinite(k) || k <= 0) return 0;
    return static_cast<int>(std::min(k, 1000.0));
}

void writeBlanks(const RtfWriteFn& write, int k) {
    for (int i = 0; i < k; ++i) dumpChar(write, 0x20);
}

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

// A line holding right-to-left letters in page order.
bool needsReordering(const TextLine& L) {
    if (L.vertical()) return false;
    for (const TextWord* w = L.words; w; w = successor(L, w))
        if (w->readingOrderGiven) return false;
    for (int i = 0; i < L.len; ++i)
        if (isRightToLeft(L.text[i])) return true;
    return false;
}


// Writing state of one block.
struct BlockWriter {
    const RtfWriteFn& write;
    const Palette& palette;
    const UnderlineFn& underlined;
    const TextBlock& block;
    const TagWord& tag;
    double pageWidth;
    int left = 0, top = 0, width = 0, height = 0;
    double prevSpacing = 0;
    bool linkOpen = false;
    // A frame group is open. Lines of one block can differ in direction
    // (a vertical word folded into a horizontal line, a horizontal line
    // under a vertical one), so closing follows what was opened.
    bool frameOpen = false;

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
    const double indent = L->xMin - block.xMin;

    // Spacing to the previous line, blank lines in between.
    double spacing = 0;
    int blanks = 0;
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
            // Same baseline as the previous line: pad the gap with blanks.
            writeBlanks(write, blanksFor(L->xMin - prev->xMax, blankWidth(*W)));
        }
    }

    const bool bullet = L->len > 0 && isBulletChar(L->text[0]) && !W->vertical();
    // Right-to-left text goes out in reading order, in a right-to-left
    // paragraph and run, so that it reads right and can be searched.
    bool rtl = false;
    std::vector<TextChar> reading;
    if (needsReordering(*L)) {
        std::vector<TextChar> page(L->text.begin() + (bullet ? 1 : 0), L->text.begin() + L->len);
        reading = readingOrder(page, rtl);
    }
    bool shapeOpen = false;
    bool groupOpen = false;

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
        putf(write, "{\\sp{\\sn txflTextFlow}{\\sv %d}}{\\shptxt ", L->rot);
        shapeOpen = true;
    } else {
        bool newParagraph = first;
        if (!first) {
            const TextChar c0 = L->text[0];
            newParagraph = (manyLines && indent > 1) ||
                           (spacing > 4 && std::fabs(spacing - prevSpacing) > 1) ||
                           (last->words != nullptr && last->words == last->lastWord) ||
                           bullet || c0 == 0x2013 || (c0 & 0xFF) == 0x1E ||
                           measureWidth(*W) + measureWidth(*prev) + (prev->xMin - block.xMin) < width / 20.0 ||
                           blanks > 0 ||
                           (W->len > 1 && W == L->lastWord);
        }
        if (newParagraph) {
            // The field closes with its paragraph, so that the brace that
            // ends the paragraph's frame closes the frame and not the
            // field's result; a link going on is opened again below.
            closeLink();
            if (!first) {
                if (spacing != 0) put(write, "\\par");
                if (frameOpen) put(write, "}");
            }
                    // The height is exact (negative): a frame that grew past the
            // page's foot would go to the next page with its page's frames.
            putf(write, "%s%s%s%d%s%s%d%s%d%s%d ", "{", "\\phpg", "\\posx", left, "\\pvpg", "\\posy", top, "\\absw",
                 width, "\\absh-", height);
            frameOpen = true;
            if (rtl) put(write, "\\rtlpar ");
            if (spacing > 4) {
                putf(write, "\\sl-%d ", clamp_to_int(spacing * 20));
                prevSpacing = spacing;
            }
            for (int i = 0; i < blanks; ++i) put(write, "\\par");
            put(write, getTagWord(tag, nullptr, tag.colourIndex));
            if (manyLines && indent > 1) putf(write, "\\fi%d ", clamp_to_int(indent * 20));
        }
    }

    // Line start: bullet, link, formatting of the first word.
    if (bullet) {
        put(write, "{");
        int colour = colourOf(*W, palette);
        if (colour != 0) putf(write, "\\cf%d ", colour);
        putf(write, "\\f0\\fs%d %s }", clamp_to_int(effectiveSize(*W) * 2.6), "\\bullet");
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

    if (!reading.empty()) {
        put(write, "{\\rtlch ");
        for (TextChar c : reading) dumpChar(write, c);
        put(write, "}");
    }

    // Characters, word by word.
    double prevRight = W->xMax;
    bool prevSpaceAfter = W->spaceAfter;
    bool bulletPending = bullet;
    for (int i = bullet ? 1 : 0; i < L->len && reading.empty(); ++i) {
        const TextChar c = L->text[i];
        const double right = L->xRight[i];
        bool beyond;
        if (!W->vertical()) beyond = right > W->xMax;
        else beyond = W->yMax > W->yMin ? right > W->yMax : right < W->yMax;
        const TextWord* nextWord = beyond ? successor(*L, W) : nullptr;
        if (nextWord != nullptr) {
            W = nextWord;
            tk_trace(1, "Word length=%d", W->len);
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
            double blank = blankWidth(*W);
            int k = blanksFor((W->xMin - prevRight) * 1.1, blank);
            if (k > 0) {
                if (c == 0x20) --k;
                writeBlanks(write, k);
            } else if (c != 0x20 && (prevSpaceAfter || visibleGap(W->xMin - prevRight, *W))) {
                // Words with a gap the eye sees between them stay apart even
                // when it is narrower than half a blank (a formula's signs).
                writeBlanks(write, 1);
            }
            prevRight = W->xMax;
            prevSpaceAfter = W->spaceAfter;
        }

        const bool underline = underlined(right - 0.5, L->yBase) && !W->vertical();
        if (underline) put(write, "{\\ul ");
        if (!(bulletPending && c == 0x0002)) {
            dumpChar(write, c);
            if (c != 0x20) bulletPending = false;
        }
        if (underline) put(write, "}");
    }

    // Line end.
    if (L->text[L->len - 1] != 0x20) dumpChar(write, 0x20);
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

int findColour(double red, double green, double blue, const Palette& palette) {
    if (red == 0 && green == 0 && blue == 0) return 0;
    for (double tolerance : {0.005, 0.25}) {
        for (size_t i = 0; i < palette.size(); ++i) {
            const PaletteEntry& p = palette[i];
            if (std::fabs(p.red - red) < tolerance && std::fabs(p.green - green) < tolerance &&
                std::fabs(p.blue - blue) < tolerance)
                return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

void dumpChar(const RtfWriteFn& write, TextChar c) {
    if (c >= 0x100) {
        tk_trace(1, "kod16='%x' kod10='%d' left='%c' right='%c'\n", c, c, static_cast<char>((c >> 8) & 0xFF),
                 static_cast<char>(c & 0xFF));
        switch (c) {
        case 0x201C: case 0x201D: put(write, "\""); return;
        case 0x2013: put(write, "-"); return;
        case 0x2018: case 0x2019: put(write, "'"); return;
        case 0xFB00: put(write, "ff"); return;
        case 0xFB01: put(write, "fi"); return;
        case 0xFB03: put(write, "ffi"); return;
        default: break;
        }
        // Greek letters and mathematical signs too go out as the Unicode
        // character: LibreOffice shows a SYMBOL field's code as a Latin-1
        // character beside the field's result ("\u00a3\u2264" for U+2264),
        // and without a result as that character alone.
        if (c <= 0xFFFF) {
            putf(write, "{\\f63 \\u%u\\'3f}", c);
            return;
        }
        // Beyond the 16-bit plane: a UTF-16 surrogate pair of \u groups.
        if (c > 0x10FFFF) c = 0xFFFD;
        if (c <= 0xFFFF) {
            putf(write, "{\\f63 \\u%u\\'3f}", c);
            return;
        }
        TextChar v = c - 0x10000;
        putf(write, "{\\f63 \\u%u\\'3f\\u%u\\'3f}", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
        return;
    }
    const unsigned char b = static_cast<unsigned char>(c & 0xFF);
    switch (b) {
    case 0x0E: put(write, "ffi"); return;
    case 0x0B: put(write, "ff"); return;
    case 0x0C: put(write, "fi"); return;
    case '\\': case '{': case '}': {
        const char escaped[2] = {'\\', static_cast<char>(b)};
        write(escaped, 2);
        return;
    }
    default: break;
    }
    char ch = static_cast<char>(b >= 0x0F && b <= 0x1C ? b + 0x1D : b);
    write(&ch, 1);
}

void writePageText(const TextPage& page, const RtfWriteFn& write, const Palette& palette,
                   const UnderlineFn& underlined) {
    tk_trace(2, "TextPage::dump");
    const TextLine* const lines = page.lines;
    const TextBand* const bands = page.bands;
    const double pageWidth = page.pageWidth, pageHeight = page.pageHeight;
    // The text needs the core's global settings in place.
    if (!globalParams) return;

    // Page font scale: squeeze the sizes a little when the installed fonts
    // set the lines wider than the PDF did.
    fontScale = 1.0;
    double best = 1.0;
    for (const TextLine* L = lines; L != nullptr; L = L->pageNext) {
        if (L->words == nullptr) continue;
        double w = L->xMax - L->xMin;
        double m = measureWidth(*L);
        if (w == m) continue;
        double r = w / m;
        if (L->len < 10 && r < 0.9) r = 0.91;
        else if (r <= 0.9) continue;
        if (r < best) best = r;
    }
    fontScale = best;

    for (const TextBand* band = bands; band != nullptr; band = band->next) {
        for (const TextBlock* B = band->blocks; B != nullptr; B = B->next) {
            if (B->lines == nullptr || B->lines->words == nullptr) continue;
            const TextWord& firstWord = *B->lines->words;

            int top = twips(B->yMin);
            int height = clamp_to_int(20 * (B->yMax - B->yMin) * 0.9);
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

            double widest = 0;
            for (const TextLine* L = B->lines; L != nullptr; L = L->next) {
                if (L->words == nullptr) continue;
                double ind = std::max(0.0, L->xMin - B->xMin);
                widest = std::max(widest, ind + std::max(measureWidth(*L), L->xMax - L->xMin));
            }
            int width = clamp_to_int(widest * 20);
            if (left + width > 20 * pageWidth) width = clamp_to_int((20 * pageWidth - left) * 0.98);

            TagWord tag(firstWord, colourOf(firstWord, palette));
            BlockWriter writer{write, palette, underlined, *B, tag, pageWidth};
            writer.left = left;
            writer.top = top;
            writer.width = width;
            writer.height = height;
            writer.writeLines();
        }
    }
}
