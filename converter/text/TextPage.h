// Collects the characters the PDF core draws on one page into sorted words,
// then groups them (buildLayout) and writes them as RTF (dump).
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "TextModel.h"

class GfxState;
typedef unsigned int Unicode;

// Writes length bytes of data to the output file.
using RtfWriteFn = std::function<void(const char* data, size_t length)>;

struct PaletteEntry {
    double red, green, blue;
};
using Palette = std::vector<PaletteEntry>;

class TextPage {
public:
    explicit TextPage(bool rawOrder);
    ~TextPage();
    TextPage(const TextPage&) = delete;
    TextPage& operator=(const TextPage&) = delete;

    void startPage(GfxState* state);  // clear, then size from the state
    void clear();

    void updateFont(GfxState* state);
    void beginWord(GfxState* state, double x0, double y0);
    void addChar(GfxState* state, double x, double y, double dx, double dy, unsigned int c,
                 const Unicode* u, int uLen);
    void endWord();
    void addWord(TextWord* word);

    // Groups words into lines, blocks and bands (words become empty).
    void buildLayout(bool physLayout);
    // Writes the page's text as RTF frames and paragraphs.
    void dump(FILE* out, const RtfWriteFn& write, bool physLayout, const Palette& palette);

    bool rawOrder = false;
    double pageWidth = 0, pageHeight = 0;
    TextWord* curWord = nullptr;
    int charPos = 0;
    TextFontInfo* curFont = nullptr;
    double curFontSize = 0;
    int nest = 0;
    TextWord* words = nullptr;
    TextWord* wordPtr = nullptr;
    long wordCount = 0;  // words in the list
    TextLine* lines = nullptr;
    TextBand* bands = nullptr;
    std::vector<std::unique_ptr<TextFontInfo>> fonts;
};

// Factor on the transformed size of a Type 3 font, guessed from its glyph
// names and widths (codes 0..255, fractions of the em; a null name is no
// glyph) and its font matrix (six coefficients).
double type3SizeFactor(const char* const* glyphNames, const double* widths, const double* fontMatrix);

// One character as RTF (escapes, ligatures, Symbol fields, \u groups).
void dumpChar(FILE* out, const RtfWriteFn& write, TextChar c);
// Index of the colour in the palette (1-based), 0 for black or no match.
int findColour(double red, double green, double blue, const Palette& palette);
