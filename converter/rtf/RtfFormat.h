// The document's fixed font table and colour palette as RTF, and the
// control words that switch a run's formatting from one word to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "TextModel.h"

// Writes length bytes of data to the document.
using RtfWriteFn = std::function<void(const char* data, size_t length)>;

// Writes text, or printf-style formatted text of any length, to the document.
void put(const RtfWriteFn& write, const char* text);
void put(const RtfWriteFn& write, const std::string& text);
void putf(const RtfWriteFn& write, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The font table's rows as written into the header, one per row of the text
// model's fontTable and in its order.
extern const char* const kRtfFontTable[kFontTableRows];
// One more row after them: the face Chinese, Japanese and Korean text is
// set in when it is bold or italic. Readers make such text bold or italic
// only in an East Asian face the table names (\dbch\afN); in the face
// they fall back to for an undefined font, it stays regular.
extern const char* const kRtfEastAsianFontRow;
// And the face bold or italic Korean is set in: the East Asian one has no
// Hangul syllables, and a reader would build them from its jamo letters.
extern const char* const kRtfKoreanFontRow;
// The RTF font number of a font-table row as a control word: "f10". Two
// rows may share one (Franklin Gothic and Verdana are both "f12").
std::string rtfFontId(int row);

// A colour of the colour table, 0..255 per component.
struct PaletteEntry {
    int red, green, blue;
    bool operator==(const PaletteEntry& o) const { return red == o.red && green == o.green && blue == o.blue; }
};

// The document's colours, exactly as its text uses them, in the order of
// their first use (index 1 is the first). Black is no entry: it is the
// automatic colour, index 0.
class Palette {
public:
    // The colour's index, a new entry for a colour not met before.
    // Components are 0..1, kept to the table's 8 bits.
    int indexOf(double red, double green, double blue);
    const std::vector<PaletteEntry>& entries() const { return list; }
    // The colour table as RTF: {\colortbl;\redR\greenG\blueB;...}.
    std::string table() const;

private:
    std::vector<PaletteEntry> list;
    std::unordered_map<uint32_t, int> index;  // 0xRRGGBB to index
};

// The formatting state a written run is based on.
struct TagWord {
    TagWord(const TextWord& word, int colourIndex);

    int colourIndex = 0;
    std::string fontId;
    bool bold = false, italic = false;
    int halfPoints = 0;
    int charScale = 100;
};

// The width a word's glyphs are drawn at, in percent of their natural
// width (\\charscalex): the PDF's horizontal scaling of its font, 100 for
// vertical words and for scalings within 2 % of none.
int charScaleOf(const TextWord& word);

// The size a word is written at, in whole half-points (\\fs): the PDF's
// size, rounded as readers round.
int halfPointsOf(const TextWord& word);

// Control words that switch from tag's state to word's state (word absent:
// the tag's own base formatting). Empty when nothing changes.
std::string getTagWord(const TagWord& tag, const TextWord* word, int colourIndex);
