// The records that hold one page's text between the PDF core's character
// callbacks and the writer: font metrics, words, lines, blocks, bands and the
// fixed twelve faces every PDF font is mapped onto.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font_style.h"

class GfxState;
class GfxFont;
class LinkAction;

using TextChar = uint32_t;  // a Unicode value as delivered by the core (or a raw code)

// ---------------------------------------------------------------------------
// Font table

struct FontTableEntry {
    const char* face;          // installed face the text is set and measured in
    const char* patterns[5];   // name fragments that select this row; unused slots nullptr
    double spaceRatio;         // width of a space as a fraction of the font size
};

inline constexpr int kFontTableRows = 12;
extern const FontTableEntry fontTable[kFontTableRows];

// Rows the mapping falls back on when no pattern matches.
inline constexpr int kSansRow = 1;     // Arial: sans-serif names, and anything unknown
inline constexpr int kSerifRow = 4;    // Times New Roman: serif names and the serif flag
inline constexpr int kFixedRow = 7;    // Courier New: the fixed-pitch flag
inline constexpr int kSymbolRow = 9;   // Symbol

// The font-table row and style a PDF font maps to, from its names (the
// PDF's and the embedded program's) and what it says of itself. hasFont
// false means text drawn without any font object.
struct FontChoice {
    int row = kSansRow;
    bool bold = false;
    bool italic = false;
};
FontChoice chooseFont(bool hasFont, const std::string& name, const std::string& embeddedName,
                      const FontFacts& facts);
// chooseFont for a font of the document, with the facts readFontFacts
// reads (xref null: those the font object holds).
FontChoice chooseFontOf(GfxFont& font, XRef* xref);

// ---------------------------------------------------------------------------
// Records

struct TextFontInfo {
    explicit TextFontInfo(GfxState* state);
    TextFontInfo() = default;  // default space widths, no font object (tests, tools)
    bool matches(GfxState* state) const;

    std::shared_ptr<GfxFont> gfxFont;  // may be null
    // The row and style gfxFont maps to, when worked out with the document
    // at hand (the page's text does so once per font).
    FontChoice choice;
    bool chosen = false;
    double horizScaling = 1.0;
    double avgWidth = 0.0;
    double minSpaceWidth = 0.0;
    double maxSpaceWidth = 0.0;
};

// Glyphs filled and stroked in their own colour with a line of some weight
// (1.5 % of the size or more) are drawn heavier: how a producer makes the
// bold of a face that has none. A thin or other-coloured line is an
// outline, no bold.
bool emboldened(GfxState* state, double fontSize);

// The way a word's characters run on the device (y grows downwards).
enum class TextRun { Horizontal, Down, Up };
// Decided from a character's device advance (dx, dy); a character that
// hardly advances takes the direction of the text's baseline from the
// state (none: horizontal).
TextRun runOf(GfxState* state, double dx, double dy);

struct TextWord {
    TextWord(GfxState* state, double x0, double y0, int charPos, TextFontInfo* font, double fontSize);
    // Without a graphics state: black, yBase = y0, mapped to the given font-table
    // row with the row's own space ratio (nothing is measured).
    TextWord(double x0, double y0, int charPos, TextFontInfo* font, double fontSize, int fontRow = 1);
    ~TextWord() = default;

    // Appends one character at device position (x, y) with device advance (dx, dy).
    // A null state counts as drawing without a font object.
    void addChar(GfxState* state, double x, double y, double dx, double dy, TextChar c);
    // Appends another word of the same line.
    void merge(const TextWord& other);
    bool vertical() const { return rot != 0; }

    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    double yBase = 0;
    double x0 = 0, y0 = 0;  // start point in user space (link hit tests)
    std::vector<TextChar> text;
    std::vector<double> xRight;
    int len = 0;
    int charPos = 0;
    int charLen = 0;
    TextFontInfo* font = nullptr;  // owned by the page's font list
    double fontSize = 0;
    double spaceRatio = 0;
    bool spaceAfter = false;
    TextWord* next = nullptr;
    bool bold = false, italic = false;
    bool superscript = false, subscript = false;
    // How far a sub- or superscript stands from its line's baseline.
    int shiftHalfPoints = 6;
    int fontRow = kSansRow;  // row of fontTable
    std::string faceName;
    int rot = 0;  // 0 horizontal; vertical: 2 running up, 3 running down
    double sizeScale = 1.0;
    double red = 0, green = 0, blue = 0;
    const LinkAction* link = nullptr;  // URI action, owned by the core's link list
    // Some glyph stood for several right-to-left letters, which the PDF
    // then gives in reading order already, not in page order.
    bool readingOrderGiven = false;
    // Set on an empty word before its first character: its glyphs stand on
    // their heads, running right to left on the device. The word keeps its
    // characters in drawing order, and xRight holds each glyph's left edge
    // (falling) until the layout turns its line upright (layout::turnLines).
    bool upsideDown = false;
};

struct TextLine {
    ~TextLine();  // frees its words

    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    double yBase = 0;
    double xSpaceL = 0, xSpaceR = 0;
    TextFontInfo* font = nullptr;
    double fontSize = 0;
    TextWord* words = nullptr;
    TextWord* lastWord = nullptr;
    std::vector<TextChar> text;
    std::vector<double> xRight;
    int len = 0;
    TextLine* next = nullptr;
    TextLine* bandNext = nullptr;
    TextLine* pageNext = nullptr;
    int rot = 0;
    bool vertical() const { return rot != 0; }
};

struct TextBlock {
    ~TextBlock();  // frees its lines

    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    double xSpaceL = 0, xSpaceR = 0;
    double ySpaceT = 0, ySpaceB = 0;
    double fontSize = 0;
    TextLine* lines = nullptr;
    TextBlock* next = nullptr;
    TextBlock* stackNext = nullptr;
    int rot = 0;
    bool vertical() const { return rot != 0; }
};

struct TextBand {
    ~TextBand();  // frees its blocks

    double yMin = 0, yMax = 0, ySpaceT = 0, ySpaceB = 0;
    TextBlock* blocks = nullptr;
    TextLine* lines = nullptr;
    TextBand* next = nullptr;
    int rot = 0;
};

// Widths in points, measured with the width getter.
double measureWidth(const TextWord& word);
double measureWidth(const TextLine& line);
// The size every output goes through: the PDF's size, never negative.
double effectiveSize(const TextWord& word);
double effectiveSize(const TextLine& line);

// Rebuilds line.text / line.xRight / line.len from its words.
void buildLineText(TextLine& line);
// Joins: appends h's words to l; merges blocks; moves one-line block into another.
void mergeLine(TextLine& l, TextLine* h);
void mergeBlock(TextBlock& a, TextBlock* b);
void mergeLineOf(TextBlock& a, TextBlock* b);

// Frees a singly linked list of records (through next).
void freeWords(TextWord* head);
void freeLines(TextLine* head);
void freeBlocks(TextBlock* head);
void freeBands(TextBand* head);
