// Collects the characters the PDF core draws on one page into sorted words,
// then groups them into lines, blocks and bands (buildLayout).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "AngledText.h"
#include "TextModel.h"

class AnnotLink;
class GfxFont;
class GfxState;
class XRef;
typedef unsigned int Unicode;

class TextPage {
public:
    TextPage();
    ~TextPage();
    TextPage(const TextPage&) = delete;
    TextPage& operator=(const TextPage&) = delete;

    // Clear, then size and transformation from the state; xref (may be
    // null) is the document's, where the fonts' descriptors and programs
    // are read.
    void startPage(GfxState* state, XRef* xref = nullptr);
    void clear();

    void updateFont(GfxState* state);
    void beginWord(GfxState* state, double x0, double y0);
    void addChar(GfxState* state, double x, double y, double dx, double dy, unsigned int c,
                 const Unicode* u, int uLen);
    void endWord();
    void addWord(TextWord* word);
    // Makes the words whose start lies in the link's rectangle carry its URI
    // action; other links change nothing.
    void addLink(AnnotLink* link);

    // Groups words into lines, blocks and bands (words become empty).
    void buildLayout();

    // Told of every character the page keeps, in device space: its left and
    // right edge and its baseline (the underline detector listens here).
    std::function<void(double x0, double x1, double y)> charPlaced;

    double pageWidth = 0, pageHeight = 0;
    TextWord* curWord = nullptr;
    int charPos = 0;
    TextFontInfo* curFont = nullptr;
    double curFontSize = 0;
    int nest = 0;
    TextWord* words = nullptr;
    // Characters on a slanted baseline, kept out of the words.
    AngledText angled;
    TextWord* wordPtr = nullptr;
    long wordCount = 0;  // words in the list
    TextLine* lines = nullptr;
    TextBand* bands = nullptr;
    std::vector<std::unique_ptr<TextFontInfo>> fonts;
    // Size factors of the page's Type 3 fonts, worked out once per font.
    std::map<const GfxFont*, double> type3Factors;
    // The document's fonts' rows and styles, by font object number: read
    // once per document, not once per page.
    std::map<std::pair<int, int>, FontChoice> fontChoices;
    XRef* xref = nullptr;
    // The page's default transformation, to bring word positions back to
    // the page's own coordinates for link hit tests.
    double baseCtm[6] = {1, 0, 0, 1, 0, 0};
};

// Vertical extent of one glyph of a Type 3 font in text space (its d1 box
// through the font matrix), in ems of the font size.
struct GlyphExtent {
    double bottom, top;
};

// Factor on the transformed size of a Type 3 font. The font matrix and the
// text matrix give the size the glyphs are drawn at, as for any font, when
// the glyphs stand about as tall as an em-sized font's do: then 1. Glyphs
// drawn in units of their own (pixels, with a font size to match) stand far
// taller or shorter; then the size is the one their height makes. Too few
// glyphs to tell: 1.
double type3SizeFactor(const std::vector<GlyphExtent>& glyphs);
