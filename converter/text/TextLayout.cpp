// Grouping of a page's sorted words into lines, blocks and bands in reading
// order. Some scans are quadratic in the number of lines or blocks of a page;
// pages hold at most a few thousand of them.
#include "TextLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "TextPage.h"
#include "tk_trace.h"

namespace layout {

// ---------------------------------------------------------------------------
// Tests

bool linePrecedes(const TextLine& a, const TextLine& b) {
    // At size 10, baselines less than 6 points apart are one row, ordered by left edge. Nearness
    // of this kind is not transitive, so this is no strict weak ordering: use it for insertion one
    // by one, as sortLines and pageOrderLines do, and not with std::sort.
    double t = 0.6 * a.fontSize;
    return (std::fabs(b.yBase - a.yBase) < t && a.xMin < b.xMin) || a.yBase + t < b.yBase;
}

// Returns the distance between the baselines, where smaller is better, or -1 when the word cannot
// follow the line. The gap is written only on success. The line must have a lastWord, since the
// space is measured from that word and not from the line's box.
double lineFit(const TextLine& line, const TextWord& word, double* gap) {
    const TextWord& last = *line.lastWord;
    double sp = word.xMin - last.xMax;
    double fs = line.fontSize;
    // Upside down, a mark drawn on its own (no width) sorts after the word
    // whose letter it sits on: within the line's box it touches the line.
    if (word.upsideDown && last.upsideDown && word.xMax - word.xMin < 0.01 && word.xMin >= line.xMin &&
        word.xMin <= line.xMax)
        sp = 0;
    // At size 10 and without a font, the word may start from 5 points before the last word's end
    // to 15 points after it.
    double maxSp = fs * (last.font ? last.font->maxSpaceWidth : 1.5);
    if (sp < -0.5 * fs || sp > maxSp) return -1;
    if (word.vertical() || line.vertical()) return -1;
    // A lone punctuation mark or digit does not continue a one-character line.
    if (word.len == 1 && word.text[0] >= 0x21 && word.text[0] <= 0x3E && line.len == 1) return -1;
    if (std::fabs(line.yBase - word.yBase) >= 0.12 * fs) return -1;
    // The larger size must stay under 1.4 times the smaller: 10 and 13 may share a line, 10 and 15
    // may not.
    if (word.fontSize * 1.4 <= fs || fs * 1.4 <= word.fontSize) return -1;
    // Upside-down words are read the other way round: no line mixes them.
    if (word.upsideDown != last.upsideDown) return -1;
    if (gap) *gap = sp;
    return std::fabs(word.yBase - line.yBase);
}

// Sets no upper limit on the gap between the two lines; orderBlocks checks that distance itself.
bool lineContinues(const TextLine& a, const TextLine& b) {
    double fa = a.fontSize, fb = b.fontSize;
    return b.xMin - a.xMax >= -0.5 * fa && !a.vertical() && !b.vertical() &&
           std::fabs(a.yBase - b.yBase) < 0.12 * fa && fa < 1.4 * fb && fb < 1.4 * fa;
}

bool blockPrecedes(const TextBlock& a, const TextBlock& b) {
    // Blocks count as stacked even when they overlap by up to half the size of a's first line.
    // With a from 100 to 150 and a first line of 12, a block starting at 146 is below it, since
    // 144 < 146. One starting at 140 and ending lower stands beside it, and then the left edge
    // decides.
    double h = 0.5 * (a.lines ? a.lines->fontSize : a.fontSize);
    if (a.yMax - h < b.yMin || a.yMin + h > b.yMax)
        return a.yMin < b.yMin || (a.yMin == b.yMin && a.xMin < b.xMin);
    return a.xMin < b.xMin;
}

namespace {

double firstLineSize(const TextBlock& b) { return b.lines ? b.lines->fontSize : b.fontSize; }

bool sizesFar(double a, double b) { return a > 2 * b || b > 2 * a; }

}  // namespace

// The fit is tested both ways: the line must lie in the width free around the block, and the block
// in the width free around the line. Without the second test, a line hemmed in by a neighbour
// could join a block that reaches across that neighbour.
bool blockAccepts(const TextBlock& block, const TextLine& line) {
    if (line.xMin < block.xSpaceL || line.xMax > block.xSpaceR) return false;
    if (block.xMin < line.xSpaceL || block.xMax > line.xSpaceR) return false;
    // A line that ends higher than the block is refused, so blocks grow downwards only.
    if (block.yMax > line.yMax) return false;
    if (block.vertical() || line.vertical()) return false;
    return !sizesFar(firstLineSize(block), line.fontSize);
}

// Looks at widths and sizes only. How far apart the blocks are vertically is for the caller to
// check.
bool blocksMerge(const TextBlock& a, const TextBlock& b) {
    if (b.xMin < a.xSpaceL || b.xMax > a.xSpaceR) return false;
    if (a.xMin < b.xSpaceL || a.xMax > b.xSpaceR) return false;
    if (a.vertical() || b.vertical()) return false;
    return !sizesFar(firstLineSize(a), firstLineSize(b));
}

bool bandAccepts(const TextBand& band, const TextBlock& block) {
    if (block.yMin < band.ySpaceT || block.yMax > band.ySpaceB) return false;
    if (band.yMin < block.ySpaceT || band.yMax > block.ySpaceB) return false;
    if (band.rot != 0 || block.vertical()) return false;
    double fs = band.blocks ? band.blocks->fontSize : 0;
    // The tops must lie within one size of the band's first block. The bottom may end higher by
    // any amount, but lower only by less than that size. For size 10 and a band from 100 to 200,
    // the block must start between 90 and 110 and end before 210.
    return band.yMin - fs < block.yMin && block.yMin < band.yMin + fs && block.yMax < band.yMax + fs;
}

// ---------------------------------------------------------------------------
// 1. Duplicate words

namespace {

bool sameText(const TextWord& a, const TextWord& b) {
    return a.len == b.len && std::equal(a.text.begin(), a.text.begin() + a.len, b.text.begin());
}

}  // namespace

// Needs the words sorted by xMin, because the inner scan stops at the first word that starts a
// tenth of the size further right. The earlier word of a pair stays, so the head of the list never
// changes. At size 10, a word drawn again 0.5 points to the right to look bold is dropped.
TextWord* removeDuplicateWords(TextWord* words) {
    for (TextWord* w = words; w; w = w->next) {
        double fs = w->fontSize;
        TextWord* prev = w;
        TextWord* v = w->next;
        while (v && v->xMin < w->xMin + 0.1 * fs) {
            if (sameText(*v, *w) && std::fabs(v->yMin - w->yMin) < 0.2 * fs &&
                std::fabs(v->yMax - w->yMax) < 0.2 * fs && std::fabs(v->xMax - w->xMax) < 0.1 * fs) {
                prev->next = v->next;
                delete v;
                v = prev->next;
            } else {
                prev = v;
                v = v->next;
            }
        }
    }
    return words;
}

// ---------------------------------------------------------------------------
// 2. Word fragments

namespace {

// The core reports every piece of a spaced text array as a string of its
// own. A vertical run's pieces continue along y in one column; taken in
// drawing order, each one that starts where the last ended joins it.
bool continuesColumn(const TextWord& w, const TextWord& v) {
    // The allowed step is the font's minSpaceWidth, but at least a twentieth of the size, so that
    // rounding in the coordinates does not part pieces of a font with a tiny or missing value.
    const double limit = std::max(w.font ? w.font->minSpaceWidth * w.fontSize : 0.0, 0.05 * w.fontSize);
    return v.rot == w.rot && v.font == w.font && std::fabs(v.fontSize - w.fontSize) < 0.05 &&
           v.charPos == w.charPos + w.charLen && std::fabs(v.xMin - w.xMin) < 0.05 * w.fontSize &&
           std::fabs(v.yMin - w.yMax) <= limit;
}

// The list is ordered by position, while fragments follow each other by charPos. The vertical
// words are therefore chained in a separate array, and the list is left alone until all merging is
// done.
TextWord* joinVerticalFragments(TextWord* words) {
    std::vector<TextWord*> column;
    for (TextWord* w = words; w; w = w->next)
        if (w->vertical()) column.push_back(w);
    if (column.size() < 2) return words;
    std::stable_sort(column.begin(), column.end(),
                     [](const TextWord* a, const TextWord* b) { return a->charPos < b->charPos; });
    std::vector<TextWord*> joined;
    for (size_t i = 0; i < column.size();) {
        TextWord* w = column[i++];
        // Each test runs against w as it stands after the last merge, so a whole chain of pieces
        // folds into its first one.
        while (i < column.size() && continuesColumn(*w, *column[i])) {
            w->merge(*column[i]);
            joined.push_back(column[i++]);
        }
    }
    if (joined.empty()) return words;
    // Sorted by address so that the walk below can look up each word by binary search. The merged
    // words are deleted there in one pass; link points at the pointer to the current word, so the
    // head can go like any other.
    std::sort(joined.begin(), joined.end());
    TextWord** link = &words;
    while (*link) {
        TextWord* w = *link;
        if (std::binary_search(joined.begin(), joined.end(), w)) {
            *link = w->next;
            delete w;
        } else {
            link = &w->next;
        }
    }
    return words;
}

}  // namespace

TextWord* joinFragments(TextWord* words) {
    words = joinVerticalFragments(words);
    for (TextWord* w = words; w; w = w->next) {
        // Upside-down fragments run right to left; their line joins them.
        if (w->vertical() || w->upsideDown) continue;
        bool joined = true;
        // A merge moves the right end of w, and with it the limit, so the search starts again from
        // the word after w until a full pass joins nothing.
        while (joined) {
            joined = false;
            double limit = w->xMax + (w->font ? w->font->minSpaceWidth : 0) * w->fontSize;
            TextWord* prev = w;
            // The list is sorted by xMin, so no word beyond the limit can touch w and the scan may
            // stop there.
            for (TextWord* v = w->next; v && v->xMin < limit; prev = v, v = v->next) {
                // The charPos test demands that v was drawn directly after w. Words that merely
                // stand close together, but come from different places in the text, stay apart.
                if (!v->upsideDown && v->font == w->font && std::fabs(v->fontSize - w->fontSize) < 0.05 &&
                    std::fabs(v->yBase - w->yBase) < 0.05 && v->charPos == w->charPos + w->charLen) {
                    w->merge(*v);
                    prev->next = v->next;
                    delete v;
                    joined = true;
                    break;
                }
            }
        }
    }
    return words;
}

// ---------------------------------------------------------------------------
// 3. Lines

namespace {

// Takes the word over and cuts it from the list it came from. The line's len starts as the word's
// own; buildLines adds to it for later words and for the spaces between them.
TextLine* newLine(TextWord* word) {
    auto* line = new TextLine;
    word->next = nullptr;
    line->words = line->lastWord = word;
    line->xMin = word->xMin;
    line->xMax = word->xMax;
    line->yMin = word->yMin;
    line->yMax = word->yMax;
    line->yBase = word->yBase;
    line->font = word->font;
    line->fontSize = word->fontSize;
    line->len = word->len;
    line->rot = word->rot;
    return line;
}

}  // namespace

// Gives each word to the line whose baseline is nearest, and of equals to the one started first; a
// word that fits nowhere starts a line. Because words arrive from left to right, comparing with a
// line's last word is enough.
TextLine* buildLines(TextWord* words) {
    TextLine* head = nullptr;
    TextLine* tail = nullptr;
    while (words) {
        TextWord* word = words;
        words = words->next;
        word->next = nullptr;

        TextLine* best = nullptr;
        double bestFit = 0, bestGap = 0;
        for (TextLine* l = head; l; l = l->next) {
            double gap = 0;
            double fit = lineFit(*l, *word, &gap);
            if (fit >= 0 && (!best || fit < bestFit)) {
                best = l;
                bestFit = fit;
                bestGap = gap;
            }
        }
        if (best && !word->vertical() && !best->vertical()) {
            TextWord* prevLast = best->lastWord;
            prevLast->next = word;
            best->lastWord = word;
            // The line's yBase is left at that of its first word. Every later word is measured
            // against it, so a row of small shifts cannot let the line drift up or down.
            best->xMax = std::max(best->xMax, word->xMax);
            best->yMin = std::min(best->yMin, word->yMin);
            best->yMax = std::max(best->yMax, word->yMax);
            best->fontSize = std::max(best->fontSize, word->fontSize);
            best->len += word->len;
            double minSpace = best->font ? best->font->minSpaceWidth : 0;
            // With a minSpaceWidth of 0.2 at size 10, a gap of 2.5 points becomes a space and one
            // of 1.5 does not. The space counts as a character in len.
            if (minSpace * best->fontSize < bestGap) {
                prevLast->spaceAfter = true;
                ++best->len;
            }
        } else {
            TextLine* line = newLine(word);
            if (tail)
                tail->next = line;
            else
                head = line;
            tail = line;
        }
    }
    return head;
}

// ---------------------------------------------------------------------------
// 3b. Upside-down lines

TextLine* turnLines(TextLine* lines) {
    // Turns only lines in which every word is upside down and none is vertical; lines without
    // words are passed over. The line's own box needs no change, as it is mirrored about its own
    // middle.
    for (TextLine* line = lines; line; line = line->next) {
        std::vector<TextWord*> words;
        bool turned = line->words != nullptr;
        for (TextWord* w = line->words; w; w = w == line->lastWord ? nullptr : w->next) {
            words.push_back(w);
            turned = turned && w->upsideDown && !w->vertical();
        }
        if (!turned) continue;
        // Drawing order: a word starts at its right end on the device.
        std::stable_sort(words.begin(), words.end(),
                         [](const TextWord* a, const TextWord* b) { return a->xMax > b->xMax; });
        const double minSpace = (line->font ? line->font->minSpaceWidth : 0) * line->fontSize;
        // Mirrored about the line's middle: a glyph's left edge on the
        // device is its right edge in the upright line.
        const double sum = line->xMin + line->xMax;
        for (size_t k = 0; k < words.size(); ++k) {
            TextWord* w = words[k];
            TextWord* next = k + 1 < words.size() ? words[k + 1] : nullptr;
            // Must come before w is mirrored. At this point w and next both still have their
            // device coordinates, and next is mirrored only on the following turn of the loop.
            w->spaceAfter = next != nullptr && w->xMin - next->xMax > minSpace;
            // In a line from 100 to 200 the sum is 300, so a word from 170 to 200 moves to 100 to
            // 130. The rightmost word thus becomes the first one.
            const double xMin = sum - w->xMax, xMax = sum - w->xMin;
            w->xMin = xMin;
            w->xMax = xMax;
            for (int i = 0; i < w->len && i < static_cast<int>(w->xRight.size()); ++i) w->xRight[i] = sum - w->xRight[i];
            w->next = next;
        }
        line->words = words.front();
        line->lastWord = words.back();
    }
    return lines;
}

// ---------------------------------------------------------------------------
// 4. Line text

void buildAllLineText(TextLine* lines) {
    // Runs after turnLines, which settles the order of the words and the spaces between them.
    // Lines that change later have their text built again by foldSmallLines.
    for (TextLine* l = lines; l; l = l->next) buildLineText(*l);
}

// ---------------------------------------------------------------------------
// 5. Line order and free space

TextLine* sortLines(TextLine* lines, double pageWidth) {
    TextLine* sorted = nullptr;
    while (lines) {
        TextLine* line = lines;
        lines = lines->next;
        // Insertion before the first line that this one precedes. Lines of which neither precedes
        // the other keep the order in which they came.
        TextLine** at = &sorted;
        while (*at && !linePrecedes(*line, **at)) at = &(*at)->next;
        line->next = *at;
        *at = line;
    }

    TextLine* start = sorted;
    for (TextLine* w = sorted; w; w = w->next) {
        // The free width runs from the nearest line on the left to the nearest on the right, among
        // lines that share some height with w, and to the page's edges where there is none. A line
        // from 200 to 300 between neighbours that end at 180 and start at 320 gets 180 to 320.
        // Lines that overlap w horizontally limit neither side.
        w->xSpaceL = 0;
        w->xSpaceR = pageWidth;
        while (start && start->yMax < w->yMin) start = start->next;
        for (TextLine* x = start; x; x = x->next) {
            if (!(x->yMax > w->yMin && x->yMin < w->yMax)) continue;
            if (x->xMax < w->xMin)
                w->xSpaceL = std::max(w->xSpaceL, x->xMax);
            else if (x->xMin > w->xMax && x->xMin < w->xSpaceR)
                w->xSpaceR = x->xMin;
        }
    }

    // insertWord only ever sets these flags and tests superscript before it sets subscript, so
    // they must be false before foldSmallLines starts.
    for (TextLine* l = sorted; l; l = l->next)
        for (TextWord* w = l->words; w; w = w->next) w->superscript = w->subscript = false;
    return sorted;
}

// ---------------------------------------------------------------------------
// 6. Small lines

namespace {

bool oneWord(const TextLine& l) { return l.words && !l.words->next; }

// W beside, inside or just after M, of a comparable size, on about the same baseline.
bool hostFits(const TextLine& w, const TextLine& m) {
    // Columns of vertical text are lines of their own, side by side.
    if (w.vertical() || m.vertical()) return false;
    double eW = effectiveSize(w), eM = effectiveSize(m);
    // Sizes of zero or less are refused before the division below.
    if (eW <= 0 || eM <= 0) return false;
    double big = std::max(eW, eM);
    // The sum of the two ratios grows as the sizes part, whichever is larger: 10 and 5 give 2.5
    // and pass, 10 and 4.5 give about 2.67 and fail. The baselines must also lie within half the
    // larger size.
    if (!(eW / eM + eM / eW < 2.6) || !(std::fabs(w.yBase - m.yBase) < 0.5 * big)) return false;
    return std::fabs(w.xMax - m.xMin) < 0.5 * big || (w.xMin > m.xMin && w.xMax < m.xMax) ||
           std::fabs(w.xMin - m.xMax) < 0.5 * big;
}

// Places W's word among M's words; false when it touches none of them.
bool insertWord(TextLine& w, TextLine& m) {
    // w must hold exactly one word; its box stands for that word's box throughout.
    TextWord* word = w.words;
    double eW = effectiveSize(w);
    double eM = effectiveSize(m);
    double big = std::max(eW, eM);
    // Raised by a quarter of its size is raised: TeX lifts exponents by
    // about a third of the text's size, less than half their own.
    // A smaller word stands raised as soon as its baseline is clearly above
    // the line's (a word processor lifts footnote marks by less); on or
    // below it, it is lowered.
    const double raised = m.yBase - w.yBase;
    // For a word of 7 beside text of 10 the test is 10 > 7.7, so it counts as smaller and is
    // raised once it stands more than 0.7 points above the baseline. For a word of 10 beside text
    // of 10 it takes more than 2.5 points.
    const bool smaller = eM > 1.1 * eW;
    if (m.words && (raised > 0.25 * eW || (smaller && raised > 0.1 * eW))) word->superscript = true;
    if (m.words && !word->superscript && smaller) word->subscript = true;
    // Stored in half points, rounded and capped at 999: a shift of 3.3 points gives 7.
    word->shiftHalfPoints = static_cast<int>(std::lround(std::min(999.0, 2 * std::fabs(m.yBase - w.yBase))));
    TextWord* prev = nullptr;
    for (TextWord* c = m.words; c; prev = c, c = c->next) {
        if ((word->superscript || word->subscript) && 1.1 * eW > w.yMax - w.yMin) {
            if (word->superscript && 0.05 * eW <= w.yMin) w.yMin -= 0.05 * eW;
            if (word->subscript) w.yMax += 0.05 * eW;
        }
        // The word goes before c when its right end meets the start of c, and after c when its
        // left end meets the end of c. Either test allows half the larger size. Only a word placed
        // after the last one changes lastWord.
        if (std::fabs(w.xMax - c->xMin) < 0.5 * big) {
            word->next = c;
            if (prev)
                prev->next = word;
            else
                m.words = word;
            return true;
        }
        if (std::fabs(w.xMin - c->xMax) < 0.5 * big) {
            word->next = c->next;
            c->next = word;
            if (m.lastWord == c) {
                m.lastWord = word;
                m.xMax = std::max(m.xMax, w.xMax);
            }
            return true;
        }
    }
    // Reached when the word lies within the line's width but near no edge of a word, for instance
    // in the middle of a wide gap.
    return false;
}

}  // namespace

// Takes the lines in groups, from v down to a limit below its baseline, and folds at most one line
// per turn before looking again. It needs the order and the free widths from sortLines. Every fold
// deletes a line, and every turn without one moves on, so the walk ends.
TextLine* foldSmallLines(TextLine* lines) {
    TextLine* head = lines;
    TextLine* v = head;
    while (v) {
        if (v->vertical()) {
            v = v->next;
            continue;
        }
        // At size 10 and baseline 100 the group holds baselines below 108. The loops admit v
        // itself without this test, so a line of size zero is still looked at.
        double limit = v->yBase + 0.8 * effectiveSize(*v);
        TextLine* nextGroup = nullptr;
        bool restarted = false;
        for (TextLine* w = v; w && (w == v || w->yBase < limit); w = w->next) {
            TextLine* cand = nullptr;
            // Only a line of one word can be folded. When w has more, v is tried instead, so that
            // a mark sorted before the line it belongs to finds its host too.
            if (oneWord(*w))
                cand = w;
            else if (oneWord(*v))
                cand = v;
            else
                continue;

            TextLine* host = nullptr;
            for (TextLine* m = v; m && (m == v || m->yBase < limit); m = m->next) {
                if (m != cand && m->words && hostFits(*cand, *m)) {
                    host = m;
                    break;
                }
            }
            if (!host) continue;
            // Of two one-word lines the smaller word is the one that is
            // raised or lowered: a title's footnote mark stands beside it.
            if (oneWord(*host) && effectiveSize(*host) * 1.1 < effectiveSize(*cand) && hostFits(*host, *cand))
                std::swap(cand, host);

            restarted = true;
            if (!insertWord(*cand, *host)) {
                // The walk goes on behind cand, because starting from v again would find the same
                // pair and fail for ever.
                nextGroup = cand->next;
                break;
            }
            host->xMin = std::min(host->xMin, cand->xMin);
            host->xMax = std::max(host->xMax, cand->xMax);
            host->yMin = std::min(host->yMin, cand->yMin);
            host->yMax = std::max(host->yMax, cand->yMax);
            // The host's baseline stays the line's: a lowered index set on
            // it would carry the whole line down, and the indexes after
            // it would no longer be lowered.
            host->xSpaceL = std::min(host->xSpaceL, cand->xSpaceL);
            // The two lines often bound each other's free width, so the host takes the wider
            // range. If a mark starting at 210 limited the host on the right and the mark itself
            // has room up to 300, the host now has room up to 300.
            host->xSpaceR = std::max(host->xSpaceR, cand->xSpaceR);
            host->fontSize = std::max(effectiveSize(*cand), effectiveSize(*host));
            buildLineText(*host);

            // Unlink the emptied line; the walk goes on from the line before it.
            TextLine* before = nullptr;
            // Lines are linked forwards only, so the one before cand is searched from the head.
            for (TextLine* p = head; p != cand; p = p->next) before = p;
            if (before)
                before->next = cand->next;
            else
                head = cand->next;
            // Going back one line lets the grown host be tried again, also with a line above it.
            // cand->next has to be read here, before it is cleared.
            nextGroup = before ? before : cand->next;
            // The word is now in the host's list, so cand lets go of it before it is deleted.
            cand->words = cand->lastWord = nullptr;
            cand->next = nullptr;
            delete cand;
            break;
        }
        if (!restarted) {
            TextLine* w = v->next;
            while (w && w->yBase < limit) w = w->next;
            // No one-word line of this group found a host, so the walk passes to the first line at
            // or beyond the limit.
            nextGroup = w;
        }
        v = nextGroup;
    }
    return head;
}

// ---------------------------------------------------------------------------
// 7. Blocks

namespace {

TextBlock* newBlock(TextLine* line) {
    auto* b = new TextBlock;
    line->next = nullptr;
    b->lines = line;
    b->xMin = line->xMin;
    b->xMax = line->xMax;
    b->yMin = line->yMin;
    b->yMax = line->yMax;
    b->xSpaceL = line->xSpaceL;
    b->xSpaceR = line->xSpaceR;
    b->fontSize = line->fontSize;
    b->rot = line->rot;
    return b;
}

}  // namespace

// Grows one block at a time from the topmost line left, then inserts it by blockPrecedes. The
// input must be in the order of sortLines, since the search for the next line stops at the first
// one too far down.
TextBlock* buildBlocks(TextLine* lines) {
    TextBlock* blocks = nullptr;
    while (lines) {
        TextLine* first = lines;
        lines = lines->next;
        TextBlock* b = newBlock(first);
        TextLine* last = first;
        for (;;) {
            // With the last line ending at 100 and a size of 10, the next must start above 120.
            double limit = last->yMax + 2 * last->fontSize;
            TextLine** at = &lines;
            while (*at && (*at)->yMin < limit) {
                const TextLine& x = **at;
                // Lines to the side of the block are stepped over and stay in the list for other
                // blocks. Only the first line that overlaps the block's width is offered to
                // blockAccepts; if it is refused the block ends, so a block never jumps across a
                // line standing in its way.
                if (x.xMax > b->xMin && x.xMin < b->xMax && !x.vertical() && !b->vertical()) break;
                at = &(*at)->next;
            }
            if (!*at || (*at)->yMin >= limit || !blockAccepts(*b, **at)) break;
            TextLine* x = *at;
            *at = x->next;
            x->next = nullptr;
            last->next = last->bandNext = x;
            last = x;
            b->xMin = std::min(b->xMin, x->xMin);
            b->xMax = std::max(b->xMax, x->xMax);
            b->yMax = std::max(b->yMax, x->yMax);
            // The block keeps only the width free beside all its lines: 50 to 300 and 80 to 400
            // leave 80 to 300.
            b->xSpaceL = std::max(b->xSpaceL, x->xSpaceL);
            b->xSpaceR = std::min(b->xSpaceR, x->xSpaceR);
            b->fontSize = std::max(b->fontSize, x->fontSize);
        }
        TextBlock** at = &blocks;
        while (*at && !blockPrecedes(*b, **at)) at = &(*at)->next;
        b->next = *at;
        *at = b;
    }
    return blocks;
}

// ---------------------------------------------------------------------------
// 8. Block order

namespace {

bool oneLine(const TextBlock& b) { return b.lines && !b.lines->next; }

void unlinkBlock(TextBlock*& head, TextBlock* b) {
    for (TextBlock** at = &head; *at; at = &(*at)->next) {
        if (*at == b) {
            *at = b->next;
            b->next = nullptr;
            return;
        }
    }
}

}  // namespace

// Follows a column downwards. r is the block placed last and the top of a stack linked by
// stackNext; the best block below it is merged into it, placed after it or left. When nothing more
// follows r it is popped, and the search goes on from the block placed before it. Each turn
// places, removes or pops a block, so the loop ends.
TextBlock* orderBlocks(TextBlock* remaining) {
    TextBlock* out = nullptr;
    TextBlock* outTail = nullptr;
    TextBlock* r = nullptr;
    auto place = [&](TextBlock* u) {
        // Unlinking comes first because the output list uses the same next pointer; it also clears
        // that pointer, so the output always ends at u.
        unlinkBlock(remaining, u);
        if (outTail)
            outTail->next = u;
        else
            out = u;
        outTail = u;
        u->stackNext = r;
        r = u;
    };

    while (remaining) {
        if (!r) {
            // With an empty stack the first block left starts a new column, which is the first in
            // the order buildBlocks gave the list.
            place(remaining);
            continue;
        }
        // The two blocks below R, overlapping it horizontally, that come first.
        TextBlock* u = nullptr;
        TextBlock* t = nullptr;
        for (TextBlock* b = remaining; b; b = b->next) {
            // Candidates start lower than the top of r and share some of its width. u becomes the
            // first of them and t the second.
            if (!(b->yMin > r->yMin && b->xMax > r->xMin && b->xMin < r->xMax)) continue;
            if (!u || blockPrecedes(*b, *u)) {
                t = u;
                u = b;
            } else if (!t || blockPrecedes(*b, *t)) {
                t = b;
            }
        }
        if (u) {
            double limit = r->yMax + 2 * firstLineSize(*r);
            bool forcePlace = false;
            // Two blocks of one line each on the same baseline are the halves of a line broken by
            // a wide gap. They are joined into u before u is compared with r, and the search
            // starts again, as u now has a different width.
            if (t && oneLine(*u) && oneLine(*t) &&
                std::fabs(t->lines->xMin - u->lines->xMax) < 5 * effectiveSize(*t->lines) &&
                lineContinues(*u->lines, *t->lines) && u->yMin < limit && u->xMin > r->xSpaceL &&
                r->xMin > u->xSpaceL && t->xMax < r->xSpaceR) {
                if (u->vertical()) {
                    forcePlace = true;
                } else if (!t->vertical() && !r->vertical()) {
                    mergeLineOf(*u, t);
                    unlinkBlock(remaining, t);
                    delete t;
                    continue;
                }
            }
            // u becomes part of r when it starts less than two first-line sizes below r and also
            // reaches further down. The search is then repeated with the larger r.
            if (!forcePlace && !u->vertical() && !r->vertical() && u->yMin < limit &&
                u->yMax > r->yMax && blocksMerge(*r, *u)) {
                mergeBlock(*r, u);
                unlinkBlock(remaining, u);
                delete u;
                continue;
            }
            // As a block of its own, u follows r only if it stays within the width free around r
            // and starts at most twice r's size below it: 24 points at size 12.
            if (u->xMin >= r->xSpaceL && u->xMax <= r->xSpaceR && u->yMin - r->yMax <= 2 * r->fontSize) {
                place(u);
                continue;
            }
        }
        // u, if there was one, stays in the remaining list. A block further down the stack may
        // take it, or it starts a new column once the stack is empty.
        r = r->stackNext;
    }
    return out;
}

// ---------------------------------------------------------------------------
// 9. Blocks inside blocks

namespace {

// The 0.05 points allow for rounding, so blocks with equal edges count as inside.
bool inside(const TextBlock& w, const TextBlock& t) {
    return w.xMin + 0.05 > t.xMin && t.xMax + 0.05 > w.xMax && w.yMin + 0.05 > t.yMin &&
           t.yMax + 0.05 > w.yMax;
}

// Line b can follow line a in one frame without being pushed down: the
// writer gives each line an exact height of 1.2 times its size, with the
// baseline four fifths of the way down. Lines of like sizes share a frame
// however tight; a caption tucked under a giant letter's baseline does not.
bool roomBelow(const TextLine& a, const TextLine& b) {
    // 0.24 is the part of a's height below its baseline and 0.96 the part of b's above its own. A
    // line of 10 under a letter of 40 needs baselines at least 9.6 + 9.6 = 19.2 points apart.
    return !sizesFar(a.fontSize, b.fontSize) || b.yBase - a.yBase >= 0.24 * a.fontSize + 0.96 * b.fontSize;
}

// Moves line h of w into t when it fits between two of t's lines or
// continues one of them; false when it found no place.
bool moveLine(TextBlock& t, TextBlock& w, TextLine* h) {
    // Works on pairs of neighbouring lines in t, so a block with a single line takes nothing in.
    for (TextLine* l = t.lines; l && l->next; l = l->next) {
        TextLine* g = l->next;
        // With l at 100, h at 112 and g at 124, all of size 10, both steps exceed 6 points and h
        // goes between them.
        if (l->yBase + 0.6 * h->fontSize < h->yBase && h->yBase + 0.6 * g->fontSize < g->yBase &&
            roomBelow(*l, *h) && roomBelow(*h, *g)) {
            for (TextLine** at = &w.lines; *at; at = &(*at)->next)
                if (*at == h) {
                    *at = h->next;
                    break;
                }
            l->next = h;
            h->next = g;
            return true;
        }
        double big = std::max(h->fontSize, l->fontSize);
        // h stands in the same row to the right of l, so its words are added to l and h itself is
        // deleted. The caller must not use h after a successful move.
        if (std::fabs(h->yBase - l->yBase) < 0.4 * big && h->xMin + 0.1 > l->xMax) {
            for (TextLine** at = &w.lines; *at; at = &(*at)->next)
                if (*at == h) {
                    *at = h->next;
                    break;
                }
            h->next = nullptr;
            l->fontSize = big;
            mergeLine(*l, h);
            delete h;
            return true;
        }
    }
    return false;
}

}  // namespace

// Moves the lines of a block lying within an earlier one into that block, where they fit. Lines
// without a place stay in w, and w is removed only when it has none left.
TextBlock* nestBlocks(TextBlock* blocks) {
    for (TextBlock* t = blocks; t; t = t->next) {
        TextBlock* prev = t;
        TextBlock* w = t->next;
        while (w) {
            if (!t->vertical() && !w->vertical() && inside(*w, *t)) {
                // After each move the search starts again at the first line of w: h may be gone,
                // and the line t has gained can open a place for one refused before.
                TextLine* h = w->lines;
                while (h) h = moveLine(*t, *w, h) ? w->lines : h->next;
                if (!w->lines) {
                    prev->next = w->next;
                    // The stack links from orderBlocks outlive it, so a block may still point to w
                    // and is led past it before w is deleted.
                    for (TextBlock* b = blocks; b; b = b->next)
                        if (b->stackNext == w) b->stackNext = w->stackNext;
                    delete w;
                    w = prev->next;
                    continue;
                }
            }
            prev = w;
            w = w->next;
        }
    }
    return blocks;
}

// ---------------------------------------------------------------------------
// 10. Free space of blocks

void blockFreeSpace(TextBlock* blocks, double pageHeight) {
    for (TextBlock* x = blocks; x; x = x->next) {
        x->ySpaceT = 0;
        x->ySpaceB = pageHeight;
        for (TextBlock* y = blocks; y; y = y->next) {
            // Only blocks sharing some of x's width limit it. Those that also overlap its height
            // limit neither side.
            if (y == x || !(y->xMin < x->xMax && y->xMax > x->xMin)) continue;
            if (y->yMax < x->yMin)
                x->ySpaceT = std::max(x->ySpaceT, y->yMax);
            else if (y->yMin > x->yMax && y->yMin < x->ySpaceB)
                x->ySpaceB = y->yMin;
        }
        // nestBlocks may have put lines between others or taken them away, so the bandNext links
        // made in buildBlocks are set anew here. buildBands then needs to add only the links from
        // block to block.
        for (TextLine* l = x->lines; l; l = l->next) l->bandNext = l->next;
    }
}

// ---------------------------------------------------------------------------
// 11. Bands

TextBand* buildBands(TextBlock* blocks) {
    // A band is a run of consecutive blocks in the order given. Only the next block is tested, and
    // the first one refused starts a new band. The blocks must have their free heights from
    // blockFreeSpace.
    TextBand* head = nullptr;
    TextBand* tail = nullptr;
    TextBlock* w = blocks;
    while (w) {
        auto* band = new TextBand;
        band->blocks = w;
        band->lines = w->lines;
        band->yMin = w->yMin;
        band->yMax = w->yMax;
        band->ySpaceT = w->ySpaceT;
        band->ySpaceB = w->ySpaceB;
        band->rot = w->rot;
        TextBlock* last = w;
        while (last->lines && last->next && bandAccepts(*band, *last->next)) {
            TextBlock* x = last->next;
            band->yMin = std::min(band->yMin, x->yMin);
            band->yMax = std::max(band->yMax, x->yMax);
            // Like the width of a block, the band's free height shrinks to what is free for all
            // its blocks.
            band->ySpaceT = std::max(band->ySpaceT, x->ySpaceT);
            band->ySpaceB = std::min(band->ySpaceB, x->ySpaceB);
            TextLine* end = last->lines;
            while (end->next) end = end->next;
            // Only bandNext crosses from one block to the next; next still ends with the block, so
            // both walks remain possible.
            end->bandNext = x->lines;
            last = x;
        }
        w = last->next;
        // Cuts the list so that each band holds just its own blocks; the rest was saved in w
        // first.
        last->next = nullptr;
        if (tail)
            tail->next = band;
        else
            head = band;
        tail = band;
    }
    return head;
}

// ---------------------------------------------------------------------------
// 12. Page order of lines

TextLine* pageOrderLines(TextBand* bands) {
    // Inserts every line by position through pageNext, which leaves the order within blocks and
    // bands untouched. The two orders differ when columns stand side by side.
    TextLine* head = nullptr;
    for (TextBand* band = bands; band; band = band->next) {
        for (TextLine* line = band->lines; line; line = line->bandNext) {
            TextLine** at = &head;
            while (*at && !linePrecedes(*line, **at)) at = &(*at)->pageNext;
            line->pageNext = *at;
            *at = line;
        }
    }
    return head;
}

}  // namespace layout

// ---------------------------------------------------------------------------

void TextPage::buildLayout() {
    tk_trace(2, "TextPage::buildLayout");
    // From here on the words belong to lines; an unfinished word stays with
    // curWord until the page is cleared.
    TextWord* list = words;
    words = nullptr;
    wordPtr = nullptr;
    // An earlier layout is freed before the new one is built.
    freeBands(bands);
    bands = nullptr;

    // The order of the steps matters, as each relies on the lists left by the one before. The
    // results are assigned back because a step may remove or replace the first element.
    list = layout::removeDuplicateWords(list);
    list = layout::joinFragments(list);
    TextLine* all = layout::buildLines(list);
    all = layout::turnLines(all);
    layout::buildAllLineText(all);
    all = layout::sortLines(all, pageWidth);
    all = layout::foldSmallLines(all);
    TextBlock* blocks = layout::buildBlocks(all);
    blocks = layout::orderBlocks(blocks);
    blocks = layout::nestBlocks(blocks);
    // Has to follow nestBlocks, since blocks that it removes would otherwise still count as
    // neighbours and narrow the free heights.
    layout::blockFreeSpace(blocks, pageHeight);
    bands = layout::buildBands(blocks);
    lines = layout::pageOrderLines(bands);
}
