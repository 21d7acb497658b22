// Whether any installed face has a glyph for a character: a reader that
// finds none shows an empty box.
#pragma once

#include <CharTypes.h>

bool installedFaceShows(char32_t c);

// True when every character is one a reader can show: no control code, no
// replacement or private-use character, and an installed face has it.
// Nothing at all (uLen 0) is no character either.
bool showableText(const Unicode* u, int uLen);
