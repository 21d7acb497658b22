// The steps of TextPage::buildLayout as plain functions over the text records,
// so that each can be run on its own. Every list is a singly linked chain
// through next; a step takes the list the previous one left and returns the
// new head.
#pragma once

#include "TextModel.h"

namespace layout {

// Tests between records.
bool linePrecedes(const TextLine& a, const TextLine& b);
// Distance of the word's baseline from the line's, or -1 when the word cannot
// continue the line; gap receives the horizontal gap before the word.
double lineFit(const TextLine& line, const TextWord& word, double* gap);
bool lineContinues(const TextLine& a, const TextLine& b);
bool blockPrecedes(const TextBlock& a, const TextBlock& b);
bool blockAccepts(const TextBlock& block, const TextLine& line);
bool blocksMerge(const TextBlock& a, const TextBlock& b);
bool bandAccepts(const TextBand& band, const TextBlock& block);

// 1. Drops words drawn twice at (almost) the same place.
TextWord* removeDuplicateWords(TextWord* words);
// 2. Joins words whose characters follow each other in the content stream.
TextWord* joinFragments(TextWord* words);
// 3. Consumes the word list; returns the lines in creation order.
TextLine* buildLines(TextWord* words);
// 3b. Turns the lines of upside-down words upright where they stand: the
//    words in drawing order, each word's box and right edges mirrored
//    within the line's box, so that the line reads left to right in the
//    order it was drawn, as any horizontal line.
TextLine* turnLines(TextLine* lines);
// 4. Fills every line's text and xRight.
void buildAllLineText(TextLine* lines);
// 5. Sorts the lines into page order and finds each line's free space left and
//    right; clears the raised/lowered marks.
TextLine* sortLines(TextLine* lines, double pageWidth);
// 6. Folds one-word lines into the line beside them (sub- and superscripts).
TextLine* foldSmallLines(TextLine* lines);
// 7. Consumes the sorted lines; returns blocks sorted by blockPrecedes.
TextBlock* buildBlocks(TextLine* lines);
// 8. Puts the blocks into output order, joining side-by-side and stacked ones.
TextBlock* orderBlocks(TextBlock* blocks);
// 9. Moves the lines of blocks lying inside an earlier block into it.
TextBlock* nestBlocks(TextBlock* blocks);
// 10. Free space above and below each block; bandNext = next for every line.
void blockFreeSpace(TextBlock* blocks, double pageHeight);
// 11. Cuts the ordered blocks into bands.
TextBand* buildBands(TextBlock* blocks);
// 12. All lines of the bands in page order, chained by pageNext.
TextLine* pageOrderLines(TextBand* bands);

}  // namespace layout
