// The document's fixed font table and colour palette as RTF, and the
// control words that switch a run's formatting from one word to the next.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "TextModel.h"

// Writes length bytes of data to the document.
using RtfWriteFn = std::function<void(const char* data, size_t length)>;

// The font table's rows as written into the header, one per row of the text
// model's fontTable and in its order.
extern const char* const kRtfFontTable[kFontTableRows];
// The RTF font number of a font-table row as a control word: "f10". Two
// rows may share one (Franklin Gothic and Verdana are both "f12").
std::string rtfFontId(int row);

struct PaletteEntry {
    double red, green, blue;
};
using Palette = std::vector<PaletteEntry>;

// The formatting state a written run is based on.
struct TagWord {
    TagWord(const TextWord& word, int colourIndex);

    int colourIndex = 0;
    std::string fontId;
    bool bold = false, italic = false;
    int halfPoints = 0;
};

// The size a word is written at, in whole half-points (\\fs): the PDF's
// size, rounded as readers round.
int halfPointsOf(const TextWord& word);

// Control words that switch from tag's state to word's state (word absent:
// the tag's own base formatting). Empty when nothing changes.
std::string getTagWord(const TagWord& tag, const TextWord* word, int colourIndex);
