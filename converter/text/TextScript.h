// Scripts whose text the writer treats apart from the others.
#pragma once

#include "TextModel.h"

// True for the characters of Chinese and Japanese text: Han ideographs,
// kana, and the ideographic and full-width punctuation set with them.
// Such text runs on without blanks between its words (Korean, which sets
// blanks between its words, is not counted).
bool runsWithoutBlanks(TextChar c);

// True for the letters of Korean: Hangul syllables and jamo. Faces made for
// Chinese and Japanese often lack them.
bool isHangul(TextChar c);
