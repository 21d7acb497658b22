#include "EditableWriter.h"

#include <GlobalParams.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>

#include "AngledTextWriter.h"
#include "FlowLayout.h"
#include "PageWriter.h"
#include "TableFinder.h"
#include "numbers.h"

namespace {

int tw(double points) { return clamp_to_int(std::round(points * 20)); }

// The reader puts the baseline of a line of exact height N four fifths of
// N below the line's top.
int ascentOf(int lineTwips) { return 4 * lineTwips / 5; }

int colourIndex(uint32_t bgr, Palette& palette) {
    return findColour((bgr & 0xFF) / 255.0, ((bgr >> 8) & 0xFF) / 255.0, ((bgr >> 16) & 0xFF) / 255.0, palette);
}

// A gap the reader should show as a blank.
bool blankBetween(const TextWord& a, const TextWord& b) {
    return a.spaceAfter || b.xMin - a.xMax >= 0.1 * std::max(1.0, b.fontSize);
}

int letterCount(const TextWord& w) { return std::clamp(w.len, 0, static_cast<int>(w.text.size())); }

// The character spacing (twips) that makes the reader set the line as
// wide as the PDF does, blanks and all: its lines then break after the
// PDF's words and its words stand close to where the PDF has them. The
// stretch of a justified line goes into the spacing too, since the
// reader breaks lines at their natural width. Within a sixth of the size
// narrower and a quarter wider.
int lineSpacing(const FlowLine& line) {
    double reader = 0, size = 0;
    int letters = 0;
    for (size_t i = 0; i < line.words.size(); ++i) {
        const TextWord& w = *line.words[i];
        reader += readerWidth(w);
        // Blanks are spaced as letters are.
        if (i > 0 && blankBetween(*line.words[i - 1], w)) reader += readerBlankWidth(w), ++letters;
        letters += letterCount(w);
        size = std::max(size, effectiveSize(w));
    }
    if (letters == 0 || reader <= 0) return 0;
    return tw(std::clamp((line.xMax - line.xMin - reader) / letters, -size / 6, size / 4));
}

// The line as the reader sets it with `spacing` twips between letters, in points.
double setLineWidth(const FlowLine& line, int spacing) {
    double sum = 0;
    for (size_t i = 0; i < line.words.size(); ++i) {
        sum += readerWidth(*line.words[i]) + letterCount(*line.words[i]) * spacing / 20.0;
        if (i > 0 && blankBetween(*line.words[i - 1], *line.words[i]))
            sum += readerBlankWidth(*line.words[i]) + spacing / 20.0;
    }
    return sum;
}

int lineTwipsOf(const FlowParagraph& p) {
    const double size = p.lines.front().fontSize;
    const double gap = p.lineGap > 0 ? p.lineGap : 1.2 * std::max(1.0, size);
    return std::clamp(tw(gap), 20, 31680);
}

bool isLetter(TextChar c) { return (c < 0x80 && std::isalpha(static_cast<int>(c))) || (c >= 0xC0 && c != 0xD7 && c != 0xF7); }
bool isLowerLetter(TextChar c) { return (c < 0x80 && std::islower(static_cast<int>(c))) || (c >= 0xDF && c <= 0xFF && c != 0xF7); }

// A word broken over two lines: the line ends in a letter and a hyphen and
// the next line goes on with a small letter.
bool hyphenatedAtEnd(const TextWord& last, const TextWord& next) {
    const int n = letterCount(last);
    if (n < 2 || letterCount(next) < 1) return false;
    const TextChar h = last.text[n - 1];
    return (h == 0x2D || h == 0xAD || h == 0x2010) && isLetter(last.text[n - 2]) && isLowerLetter(next.text[0]);
}

// Writes the paragraph's words, every line's words joined by blanks and
// lines by one blank: the reader breaks the lines itself. A word the PDF
// hyphenates at a line's end is one word again, with an optional hyphen
// where it was broken.
void writeWords(const FlowParagraph& p, const RtfWriteFn& write, const TagWord& tag, Palette& palette) {
    bool joined = false;
    for (size_t li = 0; li < p.lines.size(); ++li) {
        const FlowLine& line = p.lines[li];
        const int spacing = lineSpacing(line);
        if (spacing != 0) putf(write, "{\\expndtw%d ", spacing);
        const TextWord* prev = nullptr;
        for (size_t wi = (li == 0 && p.bullet) ? 1 : 0; wi < line.words.size(); ++wi) {
            const TextWord& w = *line.words[wi];
            // The blank before a word is set in the word's formatting, as
            // it is measured.
            const bool blank = prev != nullptr ? blankBetween(*prev, w) : li > 0 && !joined;
            const bool lastOfLine = wi + 1 == line.words.size();
            joined = lastOfLine && li + 1 < p.lines.size() && hyphenatedAtEnd(w, *p.lines[li + 1].words.front());
            const std::string change = getTagWord(tag, &w, findColour(w.red, w.green, w.blue, palette));
            put(write, change.empty() ? "" : "{" + change);
            if (blank) put(write, " ");
            writeWordText(write, w, joined ? letterCount(w) - 1 : -1);
            if (joined) put(write, "\\-");
            if (!change.empty()) put(write, "}");
            prev = &w;
        }
        if (spacing != 0) put(write, "}");
    }
}

const char* alignWord(Alignment a) {
    switch (a) {
    case Alignment::Centre: return "\\qc";
    case Alignment::Right: return "\\qr";
    case Alignment::Justified: return "\\qj";
    default: return "\\ql";
    }
}

// Paragraph properties after \pard: alignment, indents, list bullet.
void writeParagraphShape(const FlowParagraph& p, const RtfWriteFn& write, double rightIndent) {
    double left = p.leftIndent, first = p.firstIndent;
    if (p.bullet && p.lines.front().words.size() > 1) {
        const FlowLine& l = p.lines.front();
        const double origin = l.words[0]->xMin - p.firstIndent - p.leftIndent;  // the column's left edge
        const double textStart = l.words[1]->xMin - origin;
        left = std::max(left, textStart);
        first = (l.words[0]->xMin - origin) - left;
    }
    putf(write, "%s\\li%d\\fi%d\\ri%d", alignWord(p.align), tw(left), tw(first), tw(std::max(0.0, rightIndent)));
    if (p.bullet) {
        const std::string font = "\\" + rtfFontId(kSansRow);
        putf(write, "{\\*\\pn\\pnlvlblt%s\\pnindent0{\\pntxtb\\'95}}{\\pntext%s\\'95\\tab}", font.c_str(), font.c_str());
    }
}

// The width a paragraph wraps in: its widest line as the reader sets it,
// at least the column's width. Every line is spaced to the PDF's width,
// so the reader breaks them where the PDF does.
double wrapWidth(const FlowParagraph& p, double columnWidth) {
    double widest = columnWidth;
    for (size_t i = 0; i < p.lines.size(); ++i) {
        const double indent = (i == 0 ? p.firstIndent : 0) + p.leftIndent;
        widest = std::max(widest, indent + setLineWidth(p.lines[i], lineSpacing(p.lines[i])));
    }
    return widest + 0.5;
}

// Room the reader keeps between a cell's edge and its text (\\trgaph).
constexpr double kCellPadding = 1.5;

// How a cell's paragraphs start and how its last one ends: in a table of
// the page or in one nested in a cell (which ends its cells with \\nestcell),
// or a cell's text above a nested table (the cell goes on after it).
struct CellFrame {
    const char* start;
    const char* end;
};
constexpr CellFrame kPageCell{"\\pard\\plain\\intbl", "\\cell"};
constexpr CellFrame kNestedCell{"\\pard\\plain\\intbl\\itap2", "\\nestcell"};
constexpr CellFrame kAboveNested{"\\pard\\plain\\intbl", "\\par"};

// The words of a table cell, written as its paragraphs.
void writeCellText(const std::vector<const TextWord*>& words, double cellLeft, double cellRight, double cellTop,
                   const RtfWriteFn& write, Palette& palette, const CellFrame& frame = kPageCell) {
    if (words.empty()) {
        putf(write, "%s\\fs16 %s\r\n", frame.start, frame.end);
        return;
    }
    const std::vector<FlowLine> lines = flowLines(words);
    // A line ends its paragraph when the next word would have fitted at
    // the text's own right edge; the paragraphs align within the cell's
    // room, inside its padding.
    const double left = cellLeft + kCellPadding, right = std::max(left, cellRight - kCellPadding);
    double textRight = left;
    for (const FlowLine& l : lines) textRight = std::max(textRight, l.xMax);
    std::vector<FlowParagraph> paragraphs = splitParagraphs(lines, left, std::min(right, textRight));
    for (FlowParagraph& p : paragraphs) alignParagraph(p, left, right);
    const TagWord tag(*lines.front().words.front(), findColour(lines.front().words.front()->red,
                                                               lines.front().words.front()->green,
                                                               lines.front().words.front()->blue, palette));
    long long bottom = tw(cellTop);
    int prevTwips = 0;
    long long prevBase = 0;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const FlowParagraph& p = paragraphs[i];
        const int lineTwips = lineTwipsOf(p);
        // Half a line of room is kept for the reader's taller faces.
        const long long natural = (i == 0 ? bottom + 40 : prevBase + (prevTwips - ascentOf(prevTwips))) + ascentOf(lineTwips);
        const long long before = tw(p.lines.front().yBase) - natural;
        put(write, frame.start);
        writeParagraphShape(p, write, 0);
        putf(write, "\\sl-%d\\slmult0\\sb%d ", lineTwips, static_cast<int>(std::clamp<long long>(before, 0, 31680)));
        put(write, getTagWord(tag, nullptr, tag.colourIndex));
        writeWords(p, write, tag, palette);
        prevTwips = lineTwips;
        prevBase = tw(p.lines.back().yBase);
        putf(write, "%s\r\n", i + 1 < paragraphs.size() ? "\\par" : frame.end);
    }
}

void writeBorder(const RtfWriteFn& write, const char* side, const CellBorder& b, Palette& palette) {
    if (!b.present) return;
    putf(write, "\\clbrdr%s\\brdrs\\brdrw%d", side, std::clamp(tw(b.width), 2, 75));
    const int colour = colourIndex(b.colour, palette);
    if (colour > 0) putf(write, "\\brdrcf%d", colour);
}

// Table positions count from the section's left margin, which the page
// sets to none (readers differ in the margin they assume without one).
constexpr int kLeftMarginTwips = 0;

// A row's properties: its height and each cell's borders, shading, merges
// and right edge, from `origin` (points): the page's left edge, or for a
// nested table the left edge of the cell holding it.
void writeRowProperties(const FoundTable& t, int r, double origin, const RtfWriteFn& write, Palette& palette) {
    const int nc = t.cols();
    putf(write, "\\trowd\\trgaph%d\\trleft%d\\trrh%d\r\n", tw(kCellPadding), tw(t.xs.front()) - tw(origin),
         std::max(20, tw(t.ys[r + 1] - t.ys[r])));
    for (int c = 0; c < nc; ++c) {
        const TableCell& cell = t.at(r, c);
        const TableCell& owner = cell.covered ? t.at(cell.ownerRow, cell.ownerCol) : cell;
        const int orow = cell.covered ? cell.ownerRow : r, ocol = cell.covered ? cell.ownerCol : c;
        if (owner.rowSpan > 1) put(write, orow == r ? "\\clvmgf" : "\\clvmrg");
        if (owner.colSpan > 1) put(write, ocol == c ? "\\clmgf" : "\\clmrg");
        put(write, "\\clvertalt");
        writeBorder(write, "t", cell.top, palette);
        writeBorder(write, "l", cell.left, palette);
        writeBorder(write, "b", cell.bottom, palette);
        writeBorder(write, "r", cell.right, palette);
        if (owner.shaded) {
            const int colour = colourIndex(owner.shade, palette);
            if (colour > 0) {
                putf(write, "\\clcbpat%d", colour);
            } else {
                const uint32_t sh = owner.shade;
                const double lum = (0.3 * (sh & 0xFF) + 0.59 * ((sh >> 8) & 0xFF) + 0.11 * ((sh >> 16) & 0xFF)) / 255;
                putf(write, "\\clshdng%d", std::clamp(tw((1 - lum) * 500), 0, 10000));
            }
        }
        putf(write, "\\cellx%d\r\n", tw(t.xs[c + 1]) - tw(origin));
    }
}

// The words of a table: per cell, row by row; and per inner table, the
// same for its cells.
struct TableWords {
    std::vector<std::vector<const TextWord*>> cells;
    std::vector<std::vector<std::vector<const TextWord*>>> inner;
};

// A table nested in a cell whose left edge is at `origin`: its cells end
// with \\nestcell, its rows carry their properties after their cells.
void writeNestedTable(const FoundTable& t, const std::vector<std::vector<const TextWord*>>& cellWords, double origin,
                      const RtfWriteFn& write, Palette& palette) {
    for (int r = 0; r < t.rows(); ++r) {
        for (int c = 0; c < t.cols(); ++c) {
            const TableCell& cell = t.at(r, c);
            if (cell.covered) {
                putf(write, "%s\\fs16 %s\r\n", kNestedCell.start, kNestedCell.end);
                continue;
            }
            writeCellText(cellWords[static_cast<size_t>(r * t.cols() + c)], t.xs[c], t.xs[c + cell.colSpan], t.ys[r],
                          write, palette, kNestedCell);
        }
        put(write, "{\\*\\nesttableprops");
        writeRowProperties(t, r, origin, write, palette);
        put(write, "\\nestrow}{\\nonesttables\\par}\r\n");
    }
}

// A cell holding tables of its own: its words above each one, the table,
// and the words below the last.
void writeHostCell(const FoundTable& t, const TableWords& words, int r, int c, const RtfWriteFn& write,
                   Palette& palette) {
    std::vector<size_t> held;
    for (size_t k = 0; k < t.inner.size(); ++k)
        if (t.inner[k].hostRow == r && t.inner[k].hostCol == c) held.push_back(k);
    std::sort(held.begin(), held.end(), [&](size_t a, size_t b) { return t.inner[a].ys.front() < t.inner[b].ys.front(); });
    const TableCell& cell = t.at(r, c);
    const double left = t.xs[c], right = t.xs[c + cell.colSpan];
    const std::vector<const TextWord*>& all = words.cells[static_cast<size_t>(r * t.cols() + c)];
    double top = t.ys[r];
    for (size_t k : held) {
        const double tableTop = t.inner[k].ys.front();
        std::vector<const TextWord*> above;
        for (const TextWord* w : all) {
            const double mid = (w->yMin + w->yMax) / 2;
            if (mid >= top && mid < tableTop) above.push_back(w);
        }
        if (!above.empty()) {
            writeCellText(above, left, right, top, write, palette, kAboveNested);
        } else if (tableTop - top >= 1) {
            // The room above the table, as in the PDF.
            putf(write, "%s\\fs2\\sl-%d\\slmult0 \\par\r\n", kAboveNested.start, std::min(31680, tw(tableTop - top)));
        }
        writeNestedTable(t.inner[k], words.inner[k], left, write, palette);
        top = t.inner[k].ys.back();
    }
    std::vector<const TextWord*> below;
    for (const TextWord* w : all)
        if ((w->yMin + w->yMax) / 2 >= top) below.push_back(w);
    writeCellText(below, left, right, top, write, palette);
}

void writeTable(const FoundTable& t, const TableWords& words, const RtfWriteFn& write, Palette& palette) {
    const int nc = t.cols();
    for (int r = 0; r < t.rows(); ++r) {
        writeRowProperties(t, r, kLeftMarginTwips / 20.0, write, palette);
        bool nests = false;
        for (int c = 0; c < nc; ++c) {
            const TableCell& cell = t.at(r, c);
            const size_t index = static_cast<size_t>(r * nc + c);
            if (cell.covered) {
                put(write, "\\pard\\plain\\intbl\\fs16 \\cell\r\n");
                continue;
            }
            const bool hosts = std::any_of(t.inner.begin(), t.inner.end(), [&](const FoundTable& i) {
                return i.hostRow == r && i.hostCol == c;
            });
            if (hosts) writeHostCell(t, words, r, c, write, palette);
            else writeCellText(words.cells[index], t.xs[c], t.xs[c + cell.colSpan], t.ys[r], write, palette);
            nests = nests || hosts;
        }
        // Readers take the properties of a row holding a nested table at
        // its end, after the nested rows' own.
        if (nests) writeRowProperties(t, r, kLeftMarginTwips / 20.0, write, palette);
        put(write, "\\row\r\n");
    }
    put(write, "\\pard\\plain\r\n");
}

// One column's paragraphs in a text box of its width, from its first
// line's top down to `foot` (points).
void writeColumnBox(const std::vector<FlowLine>& lines, double foot, double pageWidth, const RtfWriteFn& write,
                      Palette& palette) {
    double left = lines.front().xMin, right = lines.front().xMax;
    for (const FlowLine& l : lines) left = std::min(left, l.xMin), right = std::max(right, l.xMax);
    const std::vector<FlowParagraph> paragraphs = splitParagraphs(lines, left, right);

    // One width for the frame, each paragraph's own by its right indent.
    double frameWidth = right - left;
    std::vector<double> widths;
    for (const FlowParagraph& p : paragraphs) {
        widths.push_back(wrapWidth(p, right - left));
        frameWidth = std::max(frameWidth, widths.back());
    }
    frameWidth = std::min(frameWidth, std::max(right - left, pageWidth - left - 1));

    const TextWord& firstWord = *lines.front().words.front();
    const TagWord tag(firstWord, findColour(firstWord.red, firstWord.green, firstWord.blue, palette));
    const int firstTwips = lineTwipsOf(paragraphs.front());
    const int top = std::max(0, tw(paragraphs.front().lines.front().yBase) - ascentOf(firstTwips));
    // A text box placed on the page that nothing wraps around: a frame
    // would push the tables of the flow and the page's own paragraph
    // below it, off the page.
    const int bottom = std::max(top + 20, tw(foot));
    putf(write, "{\\shp{\\*\\shpinst\\shpleft%d\\shptop%d\\shpright%d\\shpbottom%d\r\n", tw(left), top,
         tw(left) + std::max(20, tw(frameWidth)), bottom);
    put(write, "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt0\\shpz1\r\n");
    put(write, "{\\sp{\\sn shapeType}{\\sv 202}}{\\sp{\\sn fFilled}{\\sv 0}}{\\sp{\\sn fLine}{\\sv 0}}\r\n");
    put(write, "{\\sp{\\sn dxTextLeft}{\\sv 0}}{\\sp{\\sn dxTextRight}{\\sv 0}}\r\n");
    put(write, "{\\sp{\\sn dyTextTop}{\\sv 0}}{\\sp{\\sn dyTextBottom}{\\sv 0}}\r\n");
    put(write, "{\\sp{\\sn posrelh}{\\sv 1}}{\\sp{\\sn posrelv}{\\sv 1}}\r\n{\\shptxt ");
    // Each paragraph's first baseline where the PDF has it: the space
    // before it makes up what the line heights leave.
    long long prevBase = 0;
    int prevTwips = 0;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const FlowParagraph& p = paragraphs[i];
        const int lineTwips = lineTwipsOf(p);
        put(write, "\\pard\\plain");
        writeParagraphShape(p, write, frameWidth - widths[i]);
        putf(write, "\\sl-%d\\slmult0", lineTwips);
        if (i > 0) {
            const long long natural = prevBase + (prevTwips - ascentOf(prevTwips)) + ascentOf(lineTwips);
            const long long before = tw(p.lines.front().yBase) - natural;
            if (before > 0) putf(write, "\\sb%d", static_cast<int>(std::min<long long>(before, 31680)));
        }
        put(write, " ");
        put(write, getTagWord(tag, nullptr, tag.colourIndex));
        writeWords(p, write, tag, palette);
        // Readers take a paragraph's properties at its end: the last one
        // too ends with a paragraph mark.
        put(write, "\\par\r\n");
        prevTwips = lineTwips;
        prevBase = tw(p.lines.back().yBase);
    }
    put(write, "}}}\r\n");
}

}  // namespace

void writeEditablePageText(const TextPage& page, const PageRules& rules, const RtfWriteFn& write,
                           Palette& palette) {
    if (!globalParams) return;
    put(write, "\\marglsxn0\\margrsxn0\r\n");
    // Tables one under another: the flow holds them in page order.
    std::vector<FoundTable> tables;
    for (FoundTable& t : findTables(rules))
        if (tables.empty() || t.ys.front() >= tables.back().ys.back() - 1) tables.push_back(std::move(t));
    std::vector<TableWords> cellWords(tables.size());
    for (size_t i = 0; i < tables.size(); ++i) {
        cellWords[i].cells.resize(static_cast<size_t>(tables[i].rows() * tables[i].cols()));
        for (const FoundTable& inner : tables[i].inner)
            cellWords[i].inner.emplace_back(static_cast<size_t>(inner.rows() * inner.cols()));
    }
    // A word whose middle lies in a table goes into its cell, or into the
    // cell of a table nested there.
    auto intoCell = [&](const TextWord& w) {
        const double cx = (w.xMin + w.xMax) / 2, cy = (w.yMin + w.yMax) / 2;
        for (size_t i = 0; i < tables.size(); ++i) {
            int r, c;
            if (!tables[i].cellAt(cx, cy, r, c)) continue;
            for (size_t k = 0; k < tables[i].inner.size(); ++k) {
                const FoundTable& inner = tables[i].inner[k];
                int ir, ic;
                if (inner.hostRow == r && inner.hostCol == c && inner.cellAt(cx, cy, ir, ic)) {
                    cellWords[i].inner[k][static_cast<size_t>(ir * inner.cols() + ic)].push_back(&w);
                    return true;
                }
            }
            cellWords[i].cells[static_cast<size_t>(r * tables[i].cols() + c)].push_back(&w);
            return true;
        }
        return false;
    };

    // A band's blocks together: the layout may part words of one line
    // that stand far apart (justified text) into blocks of their own.
    std::vector<std::vector<FlowLine>> bandLines;
    std::vector<FlowLine> pageLines;
    for (const TextBand* band = page.bands; band != nullptr; band = band->next) {
        std::vector<const TextWord*> words;
        for (const TextBlock* B = band->blocks; B != nullptr; B = B->next)
            for (const FlowLine& l : flowLines(*B, [&](const TextWord& w) { return !intoCell(w); }))
                words.insert(words.end(), l.words.begin(), l.words.end());
        bandLines.push_back(flowLines(std::move(words)));
        pageLines.insert(pageLines.end(), bandLines.back().begin(), bandLines.back().end());
    }
    const std::vector<double> pageGutters = findGutters(pageLines);
    std::vector<std::vector<FlowLine>> columns;
    for (const std::vector<FlowLine>& lines : bandLines)
        for (std::vector<FlowLine>& c : splitColumns(lines, pageGutters)) columns.push_back(std::move(c));

    // The columns' text boxes stand in a paragraph of a point at the page's
    // top; the tables follow in the page's flow, each after a spacer
    // paragraph as high as the room above it. The page's own paragraph
    // follows the last: a table down to the page's foot moves up a little
    // to leave room for it.
    put(write, "{\\pard\\plain\\fs2\\sl-20\\slmult0 ");
    for (const std::vector<FlowLine>& lines : joinColumns(std::move(columns))) {
        double left = lines.front().xMin, right = lines.front().xMax;
        for (const FlowLine& l : lines) left = std::min(left, l.xMin), right = std::max(right, l.xMax);
        double foot = page.pageHeight;
        for (const FoundTable& t : tables)
            if (t.ys.front() >= lines.back().yBase && t.xs.front() < right && t.xs.back() > left)
                foot = std::min(foot, t.ys.front());
        writeColumnBox(lines, foot, page.pageWidth, write, palette);
    }
    put(write, "\\par}\r\n");
    std::vector<double> rooms;
    double flowBottom = 1;  // the paragraph above
    for (const FoundTable& t : tables) {
        rooms.push_back(std::max(0.0, t.ys.front() - flowBottom));
        flowBottom = t.ys.back();
    }
    double excess = flowBottom + 3 - page.pageHeight;
    for (size_t i = rooms.size(); i-- > 0 && excess > 0;) {
        const double cut = std::min(excess, rooms[i]);
        rooms[i] -= cut;
        excess -= cut;
    }
    for (size_t i = 0; i < tables.size(); ++i) {
        const int room = tw(rooms[i]);
        if (room >= 20) putf(write, "{\\pard\\plain\\fs2\\sl-%d\\slmult0\\par}\r\n", std::min(room, 31680));
        writeTable(tables[i], cellWords[i], write, palette);
    }
    writeAngledText(page, write, palette);
}
