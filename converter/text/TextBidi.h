// Reading order of right-to-left text. The PDF core hands over a line's
// characters in the order they stand on the page, left to right; Arabic and
// Hebrew are read from right to left, so a reader that is given them in
// page order shows every word backwards.
#pragma once

#include <cstddef>
#include <vector>

#include "TextModel.h"

// True for letters of the right-to-left scripts (Hebrew, Arabic, Syriac,
// Thaana, N'Ko and their presentation forms).
bool isRightToLeft(TextChar c);

// Strong left-to-right: letters of the other scripts, and digits, which
// keep their order inside right-to-left text.
bool isLeftToRight(TextChar c);

// True for the combining marks of the Latin, Hebrew and Arabic scripts
// (accents, points, vowel signs), which belong to the letter before them.
bool isCombiningMark(TextChar c);

// The line's characters, given in page order, in reading order: in a line
// that is mostly right-to-left the whole line is reversed and runs of
// left-to-right text (Latin words, numbers) inside it keep their own order;
// in a left-to-right line only its right-to-left runs are reversed.
// Combining marks stay behind the letter they belong to. rtl tells which
// kind of line it was.
std::vector<TextChar> readingOrder(const std::vector<TextChar>& pageOrder, bool& rtl);

// The same order as positions in pageOrder: reading order's k-th character
// is pageOrder[readingIndices(...)[k]].
std::vector<size_t> readingIndices(const std::vector<TextChar>& pageOrder, bool& rtl);
