// Lines and paragraphs for text that wraps by itself: a block's words,
// regrouped into lines by baseline and into paragraphs by the gaps and
// edges the PDF shows, each paragraph with its alignment and indents.
// Plain functions over the text records.
#pragma once

#include <functional>
#include <vector>

#include "TextModel.h"

struct FlowLine {
    std::vector<const TextWord*> words;  // left to right
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0, yBase = 0;
    double fontSize = 0;  // the largest word's
};

enum class Alignment { Left, Centre, Right, Justified };

struct FlowParagraph {
    std::vector<FlowLine> lines;
    Alignment align = Alignment::Left;
    // Points from the column's left edge: every line but the first starts
    // at leftIndent, the first at leftIndent + firstIndent.
    double leftIndent = 0, firstIndent = 0;
    // A bulleted item: its first word is the bullet.
    bool bullet = false;
    // The distance between its baselines (0 for one line).
    double lineGap = 0;
};

// Whether a character is drawn as a list bullet.
bool isListBullet(TextChar c);

// The block's horizontal words that `keep` accepts, as lines by baseline
// (words on one baseline are one line, left to right), top to bottom.
std::vector<FlowLine> flowLines(const TextBlock& block, const std::function<bool(const TextWord&)>& keep);
// The same for words gathered elsewhere (a table cell's).
std::vector<FlowLine> flowLines(std::vector<const TextWord*> words);

// Where the lines' columns part: the middles of gutters, runs of x at
// least 0.6 times the usual size wide that most lines (three or more)
// cross with no word there; columns narrower than a few words (a list's
// labels) are none.
std::vector<double> findGutters(const std::vector<FlowLine>& lines);
// The lines cut into columns at their gutters, or, when they are too few
// to show one (one or two lines), at `known` gutters (the page's). Columns
// from left to right, each top to bottom.
std::vector<std::vector<FlowLine>> splitColumns(const std::vector<FlowLine>& lines,
                                                const std::vector<double>& known = {});

// Joins columns of different blocks that are one: a column whose first
// line stands about one line's step under another's last line, with the
// same left edge and about the same right edge, continues it. Keeps the
// order of the first of each.
std::vector<std::vector<FlowLine>> joinColumns(std::vector<std::vector<FlowLine>> columns);

// Cuts lines of one column, which runs from `left` to `right`, into
// paragraphs. A line ends its paragraph when the next line's first word
// would have fitted into the room left at its end, when a wider gap or
// another size follows, or when the next line starts a list item or
// indents against a line at the margin.
std::vector<FlowParagraph> splitParagraphs(const std::vector<FlowLine>& lines, double left, double right);
// Sets the paragraph's alignment and indents against the edges of the room
// it stands in (splitParagraphs does, against the column's).
void alignParagraph(FlowParagraph& p, double left, double right);
