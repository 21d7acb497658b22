/*
 * Words become lines by shared baseline, lines are cut into columns where enough of them leave the
 * same strip of x free, and each column's lines become paragraphs with alignment and indents.
 * Every step works from coordinates alone, with y growing down the page, so order matters:
 * splitParagraphs measures against the line before and needs its input sorted top to bottom, as
 * flowLines returns it. Lines hold plain pointers to the words and own none, so the text records
 * must outlive them. A line is expected to have at least one word, since most steps read its first
 * one unchecked.
 */
#include "FlowLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps len within the text actually held, so loops and text[0] stay in bounds; a negative len
// counts as 0.
int letters(const TextWord& w) { return std::clamp(w.len, 0, static_cast<int>(w.text.size())); }

bool hasText(const TextWord& w) {
    for (int i = 0; i < letters(w); ++i)
        if (w.text[i] != 0x20) return true;
    return false;
}

double spread(const std::vector<double>& v) {
    if (v.empty()) return 0;
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return *hi - *lo;
}

// Takes a copy, so the caller's order survives the sort. An even count gives the upper of the two
// middle values: 10 and 12 give 12.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

// Needs at least one line. Justified is tested before Left, because both have even left edges and
// only the right edges tell them apart.
void alignParagraph(FlowParagraph& p, double left, double right) {
    const size_t n = p.lines.size();
    std::vector<double> lefts, rights, centres, innerRights;
    for (size_t i = 0; i < n; ++i) {
        const FlowLine& l = p.lines[i];
        // With several lines the first line's left edge stays out, so a first-line indent does not
        // make the others look uneven. The last line stays out of innerRights for a similar
        // reason: it may end short in justified text.
        if (i > 0 || n == 1) lefts.push_back(l.xMin);
        rights.push_back(l.xMax);
        centres.push_back((l.xMin + l.xMax) / 2);
        if (i + 1 < n) innerRights.push_back(l.xMax);
    }
    const double tol = 2.0;
    if (n >= 2) {
        const bool leftsEven = spread(lefts) <= tol;
        const bool firstLeftEven = std::fabs(p.lines[0].xMin - lefts.front()) <= tol;
        // Two lines are too few to prove even right edges, so the last must also end short. With
        // right at 500, lines ending at 499 and 300 are Justified, but 499 and 498 are Left.
        if (leftsEven && spread(innerRights) <= tol && innerRights.front() >= right - 3 &&
            (n > 2 || p.lines.back().xMax < right - 3))
            p.align = Alignment::Justified;
        else if (leftsEven) p.align = Alignment::Left;
        else if (spread(centres) <= tol && !firstLeftEven) p.align = Alignment::Centre;
        else if (spread(rights) <= tol) p.align = Alignment::Right;
        else p.align = Alignment::Left;
    } else {
        // One line is judged by the room on each side. Between 50 and 550, a line from 200 to 401
        // leaves 150 and 149 and is centred; one from 300 to 550 leaves 250 and 0 and is set
        // right. A line filling the room has equal gaps too, but fails the test for more than 6
        // points before it.
        const double before = p.lines[0].xMin - left, after = right - p.lines[0].xMax;
        if (before > 6 && std::fabs(before - after) <= tol) p.align = Alignment::Centre;
        else if (before > 6 && after <= 1) p.align = Alignment::Right;
    }
    if (p.align == Alignment::Centre || p.align == Alignment::Right) return;
    // With left at 50, lines starting at 70, 60 and 60 give leftIndent 10 and firstIndent 10.
    // Starts at 60 and 75 give 25 and -15, a hanging first line.
    const double margin = n >= 2 ? *std::min_element(lefts.begin(), lefts.end()) : p.lines[0].xMin;
    p.leftIndent = std::max(0.0, margin - left);
    p.firstIndent = p.lines[0].xMin - left - p.leftIndent;
}


bool isListBullet(TextChar c) {
    switch (c) {
    case 0x2022: case 0x00B7: case 0x25CF: case 0x25E6: case 0x25AA: case 0x2013: case 0x2043: case 0x25A0:
        return true;
    default:
        return false;
    }
}

std::vector<FlowLine> flowLines(const TextBlock& block, const std::function<bool(const TextWord&)>& keep) {
    std::vector<const TextWord*> words;
    // The walk stops at the line's lastWord without following its next pointer.
    for (const TextLine* L = block.lines; L != nullptr; L = L->next)
        for (const TextWord* w = L->words; w != nullptr; w = w == L->lastWord ? nullptr : w->next)
            if (!w->vertical() && hasText(*w) && keep(*w)) words.push_back(w);
    return flowLines(std::move(words));
}

std::vector<FlowLine> flowLines(std::vector<const TextWord*> words) {
    // Raised and lowered words last, when the lines they belong to are
    // there: a footnote mark taken first would open a line of its own,
    // ahead of the words it follows.
    std::stable_sort(words.begin(), words.end(), [](const TextWord* a, const TextWord* b) {
        const bool sa = a->superscript || a->subscript, sb = b->superscript || b->subscript;
        return sa != sb ? sb : a->yBase < b->yBase;
    });
    std::vector<FlowLine> lines;
    for (const TextWord* w : words) {
        // A raised or lowered word belongs to the line whose body holds its middle.
        const double mid = (w->yMin + w->yMax) / 2;
        // The search does not stop at a match, so the last fitting line wins. Baselines are
        // compared with that of the line's first word, which later words never move: after 100, a
        // word at 101.5 joins, but one at 103 opens a new line.
        FlowLine* line = nullptr;
        for (FlowLine& l : lines)
            if (std::fabs(l.yBase - w->yBase) < 2 || (l.yMin < mid && mid < l.yMax && (w->superscript || w->subscript)))
                line = &l;
        if (line == nullptr) {
            lines.emplace_back();
            line = &lines.back();
            // The box starts from the first word; starting from the default 0 would pin xMin and
            // yMin to the page's corner.
            line->xMin = w->xMin, line->xMax = w->xMax, line->yMin = w->yMin, line->yMax = w->yMax;
            line->yBase = w->yBase;
        }
        line->words.push_back(w);
        line->xMin = std::min(line->xMin, w->xMin), line->xMax = std::max(line->xMax, w->xMax);
        line->yMin = std::min(line->yMin, w->yMin), line->yMax = std::max(line->yMax, w->yMax);
        if (!w->superscript && !w->subscript) line->fontSize = std::max(line->fontSize, effectiveSize(*w));
    }
    for (FlowLine& l : lines) {
        std::stable_sort(l.words.begin(), l.words.end(), [](const TextWord* a, const TextWord* b) { return a->xMin < b->xMin; });
        // Only raised or lowered words are on this line, so none has set a size. The sort above
        // must come first, as it makes front() the leftmost word.
        if (l.fontSize <= 0) l.fontSize = effectiveSize(*l.words.front());
    }
    // Lines opened by raised or lowered words were added last, wherever they stand, so the order
    // is restored here.
    std::sort(lines.begin(), lines.end(), [](const FlowLine& a, const FlowLine& b) { return a.yBase < b.yBase; });
    return lines;
}

namespace {

// Takes the words from `from` up to but not including `to`, at least one. The baseline stays the
// whole line's, so pieces of one line still match in height.
FlowLine pieceOf(const FlowLine& line, size_t from, size_t to) {
    FlowLine piece;
    piece.yBase = line.yBase;
    piece.words.assign(line.words.begin() + static_cast<long>(from), line.words.begin() + static_cast<long>(to));
    piece.xMin = piece.words.front()->xMin, piece.xMax = piece.words.front()->xMax;
    piece.yMin = piece.words.front()->yMin, piece.yMax = piece.words.front()->yMax;
    // Its own words' size: a heading in the next column is no part of it.
    for (const TextWord* w : piece.words) {
        piece.xMin = std::min(piece.xMin, w->xMin), piece.xMax = std::max(piece.xMax, w->xMax);
        piece.yMin = std::min(piece.yMin, w->yMin), piece.yMax = std::max(piece.yMax, w->yMax);
        if (!w->superscript && !w->subscript) piece.fontSize = std::max(piece.fontSize, effectiveSize(*w));
    }
    if (piece.fontSize <= 0) piece.fontSize = line.fontSize;
    return piece;
}

}  // namespace

std::vector<double> findGutters(const std::vector<FlowLine>& lines) {
    if (lines.empty()) return {};
    // Gutters: runs of x that many lines cross and few words cover.
    // Widths in the text's usual size, not a heading's.
    double x0 = lines.front().xMin, x1 = lines.front().xMax;
    std::vector<double> sizes;
    for (const FlowLine& l : lines) x0 = std::min(x0, l.xMin), x1 = std::max(x1, l.xMax), sizes.push_back(l.fontSize);
    const double size = median(sizes);
    const double step = 0.5;
    const double minWidth = std::max(4.0, 0.6 * size);
    std::vector<double> cuts;
    double runStart = -1;
    for (double x = x0; x <= x1 + step; x += step) {
        // Counts the lines reaching past x on both sides, and those of them with a word there.
        // Eight crossing lines with two covered make a gutter; seven with two covered do not.
        int crossing = 0, covered = 0;
        for (const FlowLine& l : lines) {
            if (l.xMin >= x || l.xMax <= x) continue;
            ++crossing;
            // Words are widened by half a point on each side, and a line counts as covered once,
            // however many words touch x.
            for (const TextWord* w : l.words)
                if (w->xMin - 0.5 < x && x < w->xMax + 0.5) {
                    ++covered;
                    break;
                }
        }
        // Headings over both columns cover a gutter too: a quarter of
        // the lines may.
        const bool gutter = crossing - covered >= 3 && covered * 4 <= crossing;
        // At size 10 a run must be 6 points wide, so one from 200 to 212 is cut at 206. The sweep
        // goes past x1, where no line crosses, so a run still open there gets closed.
        if (gutter && runStart < 0) runStart = x;
        if (!gutter && runStart >= 0) {
            if (x - runStart >= minWidth) cuts.push_back((runStart + x) / 2);
            runStart = -1;
        }
    }
    // A column narrower than a few words is a list's labels or aligned
    // figures, no column of text: its gutter goes.
    const double narrowest = std::max(40.0, 4 * size);
    // After an erase, i stays put and the next cut is measured from the wider column. With x0 at
    // 50 and size 10, cuts at 70 and 300 lose the 70, only 20 points in, and 300 is then measured
    // from 50.
    for (size_t i = 0; i < cuts.size();) {
        const double before = i == 0 ? x0 : cuts[i - 1];
        const double after = i + 1 < cuts.size() ? cuts[i + 1] : x1;
        if (cuts[i] - before < narrowest || after - cuts[i] < narrowest) cuts.erase(cuts.begin() + static_cast<long>(i));
        else ++i;
    }
    return cuts;
}

std::vector<std::vector<FlowLine>> splitColumns(const std::vector<FlowLine>& lines, const std::vector<double>& known) {
    if (lines.empty()) return {};
    std::vector<double> cuts = findGutters(lines);
    // Too few lines to show a gutter of their own: the page's.
    if (cuts.empty() && lines.size() < 3) cuts = known;
    // One column more than there are cuts. The cuts must ascend, `known` included, for the binary
    // search below.
    std::vector<std::vector<FlowLine>> out(cuts.size() + 1);
    for (const FlowLine& line : lines) {
        size_t start = 0;
        for (size_t i = 1; i <= line.words.size(); ++i) {
            const bool end = i == line.words.size();
            bool cut = end;
            // A line parts only between two words that lie clear of the cut on either side, so a
            // heading with a word across the gutter stays whole there.
            for (double c : cuts)
                if (!end && line.words[i - 1]->xMax < c && line.words[i]->xMin > c) cut = true;
            if (!cut) continue;
            const FlowLine piece = pieceOf(line, start, i);
            // The column is the number of cuts at or left of the piece's start: with cuts at 200
            // and 400, a piece starting at 250 goes to column 1.
            const size_t column = static_cast<size_t>(
                std::upper_bound(cuts.begin(), cuts.end(), piece.xMin) - cuts.begin());
            out[column].push_back(piece);
            start = i;
        }
    }
    out.erase(std::remove_if(out.begin(), out.end(), [](const std::vector<FlowLine>& c) { return c.empty(); }),
              out.end());
    return out;
}

std::vector<std::vector<FlowLine>> joinColumns(std::vector<std::vector<FlowLine>> columns) {
    auto edges = [](const std::vector<FlowLine>& c) {
        double l = c.front().xMin, r = c.front().xMax;
        for (const FlowLine& x : c) l = std::min(l, x.xMin), r = std::max(r, x.xMax);
        return std::make_pair(l, r);
    };
    // Each join erases a column, which shifts indexes and breaks references, so both loops end and
    // the search starts afresh. It stops after a pass without a join.
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t a = 0; a < columns.size() && !joined; ++a) {
            for (size_t b = 0; b < columns.size() && !joined; ++b) {
                if (a == b || columns[a].empty() || columns[b].empty()) continue;
                const FlowLine& last = columns[a].back();
                const FlowLine& first = columns[b].front();
                const double step = first.yBase - last.yBase;
                // Edges are those of the whole column, so a short last line does not hide a match.
                const auto [la, ra] = edges(columns[a]);
                const auto [lb, rb] = edges(columns[b]);
                const double size = std::max(last.fontSize, first.fontSize);
                if (step > 0 && step <= 2.0 * size && std::fabs(la - lb) <= 3 && std::fabs(ra - rb) <= 6) {
                    columns[a].insert(columns[a].end(), columns[b].begin(), columns[b].end());
                    columns.erase(columns.begin() + static_cast<long>(b));
                    joined = true;
                }
            }
        }
    }
    return columns;
}

std::vector<FlowParagraph> splitParagraphs(const std::vector<FlowLine>& lines, double left, double right) {
    std::vector<FlowParagraph> out;
    double gap = 0;  // the baseline distance of the paragraph being built
    for (size_t i = 0; i < lines.size(); ++i) {
        const FlowLine& line = lines[i];
        bool start = out.empty();
        if (!start) {
            const FlowLine& prev = out.back().lines.back();
            const double step = line.yBase - prev.yBase;
            // The room this line's first word would have needed on the line before, with a quarter
            // of the size for the blank.
            const TextWord& first = *line.words.front();
            const double firstWidth = first.xMax - first.xMin + 0.25 * line.fontSize;
            // At size 10 with gap 12, a step over 14 starts a paragraph. The left edge is compared
            // with the paragraph's second line, since its first may be indented. Left edge, middle
            // and right edge must all shift, which keeps centred and right-aligned lines together.
            start = step > 2.0 * std::max(line.fontSize, prev.fontSize) ||
                    (gap > 0 && step > gap + std::max(1.5, 0.2 * line.fontSize)) ||
                    std::fabs(line.fontSize - prev.fontSize) > 1 ||
                    right - prev.xMax > firstWidth ||
                    (letters(first) > 0 && isListBullet(first.text[0])) ||
                    (out.back().lines.size() > 1 && std::fabs(line.xMin - out.back().lines[1].xMin) > 2 &&
                     std::fabs((line.xMin + line.xMax) / 2 - (prev.xMin + prev.xMax) / 2) > 2 &&
                     std::fabs(line.xMax - prev.xMax) > 2);
            // Set by the paragraph's first two lines and then held, so slowly growing steps cannot
            // stretch the limit.
            if (!start && gap <= 0) gap = step;
        }
        if (start) {
            out.emplace_back();
            gap = 0;
        }
        out.back().lines.push_back(line);
    }
    for (FlowParagraph& p : out) {
        const TextWord& first = *p.lines.front().words.front();
        // A bullet character standing alone on its line starts a paragraph but does not make it a
        // list item.
        p.bullet = letters(first) > 0 && isListBullet(first.text[0]) && p.lines.front().words.size() > 1;
        std::vector<double> steps;
        for (size_t i = 1; i < p.lines.size(); ++i) steps.push_back(p.lines[i].yBase - p.lines[i - 1].yBase);
        p.lineGap = median(steps);
        alignParagraph(p, left, right);
    }
    return out;
}
