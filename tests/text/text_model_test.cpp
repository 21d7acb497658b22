// The text records: font table and font mapping, sizes, words growing by
// characters and the joins of lines and blocks.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "TextModel.h"
#include "text_support.h"

namespace {

TEST(FontTable, FallbackRowsHoldTheirFaces) {
    EXPECT_STREQ(fontTable[kSansRow].face, "Arial");
    EXPECT_STREQ(fontTable[kSerifRow].face, "Times New Roman");
    EXPECT_STREQ(fontTable[kFixedRow].face, "Courier New");
}

TEST(FontMapping, NamesAndFlagsChooseRowAndStyle) {
    struct Case {
        bool hasFont;
        const char* name;
        const char* embedded;
        int flags;
        int row;
        bool bold, italic;
    };
    const Case cases[] = {
        {true, "ABCDEF+Arial-BoldMT", "", 0, 1, true, false},
        {true, "Helvetica-Condensed", "", 0, 0, false, false},  // row 0 is tried first
        {true, "MSTT31c4e8", "", 0, 0, false, false},
        {true, "CMBX10", "", 0, 4, true, false},
        {true, "CMTI10", "", 0, 10, false, true},
        {true, "Helvetica-Oblique", "", 0, 1, false, true},
        {true, "Unknown", "XYZ+CourierStd", 0, 7, false, false},  // embedded name as well
        {true, "Georgia-Bold", "", 0, 4, true, false},             // serif list only
        {true, "Trebuchet", "", 0, 1, false, false},               // sans list only
        // the URW clones TeX embeds: serif and fixed families, "Medi" bold, "Ital" italic
        {true, "BZWICS+NimbusRomNo9L-Regu", "", 4, 4, false, false},
        {true, "QVCFWU+NimbusRomNo9L-MediItal", "", 4, 4, true, true},
        {true, "LRNVUX+NimbusMonL-Regu", "", 4, 7, false, false},
        // Latin Modern and TeX Gyre, as LuaTeX embeds them (CID fonts, no flags)
        {true, "LYIDMZ+LMMono10-Regular", "", 0, 7, false, false},
        {true, "NIGIIY+LMMonoLt10-Bold", "", 0, 7, true, false},
        {true, "YMXNGJ+TeXGyrePagella-Regular", "", 0, 4, false, false},
        {true, "Unknown", "", 1 | 2, 7, false, false},             // fixed pitch beats serif
        {true, "Unknown", "", 2, 4, false, false},
        {true, "Unknown", "", 0, 1, false, false},
        // the row table's patterns are case-sensitive, the style words not
        {true, "courier-bold", "", 2, 7, true, false},
        {false, "", "", 1, 1, false, false},  // no font object at all
    };
    for (const Case& c : cases) {
        FontChoice got = chooseFont(c.hasFont, c.name, c.embedded, FontFacts{c.flags});
        EXPECT_EQ(got.row, c.row) << c.name << " / " << c.embedded;
        EXPECT_EQ(got.bold, c.bold) << c.name;
        EXPECT_EQ(got.italic, c.italic) << c.name;
    }
}

TEST(FontMapping, WeightAndStyleWordsOfTheName) {
    struct Case {
        const char* name;
        int row;
        bool bold, italic;
    };
    const Case cases[] = {
        // TeX: sans bold, bold extended, slanted, unslanted and typewriter faces
        {"ABCDEF+CMSSBX10", kSansRow, true, false},
        {"CMSS10", kSansRow, false, false},
        {"CMB10", kSerifRow, true, false},
        {"CMSL10", kSerifRow, false, true},
        {"CMBXSL10", kSerifRow, true, true},
        {"CMTT10", kFixedRow, false, false},
        {"CMSLTT10", kFixedRow, false, true},
        {"SFBX1095", kSerifRow, true, false},  // the same faces after the sf and ec prefixes
        {"SFRM1095", kSerifRow, false, false},
        {"ECSX1440", kSansRow, true, false},
        {"SFTT1000", kFixedRow, false, false},
        // weight words after the family
        {"MyriadPro-Semibold", kSansRow, true, false},
        {"Arial-Black", kSansRow, true, false},
        {"Lato-HeavyItalic", kSansRow, true, true},
        {"URWGothicL-Demi", kSansRow, true, false},
        {"URWPalladioL-Medi", 6, true, false},  // Palatino's clone, in its row
        {"Blackadder", kSansRow, false, false},     // a family, no weight
        {"Roboto-Medium", kSansRow, false, false},  // 500 is no bold
        {"NotoSansCJKjp-DemiLight", kSansRow, false, false},
        {"Helvetica-LightOblique", kSansRow, false, true},
        {"Times-Slanted", kSerifRow, false, true},
    };
    for (const Case& c : cases) {
        FontChoice got = chooseFont(true, c.name, "", FontFacts{});
        EXPECT_EQ(got.row, c.row) << c.name;
        EXPECT_EQ(got.bold, c.bold) << c.name;
        EXPECT_EQ(got.italic, c.italic) << c.name;
    }
}

TEST(FontMapping, WhatTheFontSaysComesFirst) {
    // Names that say nothing of a style; the descriptor or the program does.
    struct Case {
        const char* what;
        const char* name;
        FontFacts facts;
        int row;
        bool bold, italic;
    };
    const Case cases[] = {
        {"force bold flag", "F1", {kForceBoldFlag}, kSansRow, true, false},
        {"weight 600", "F1", {0, 600}, kSansRow, true, false},
        {"weight 500", "F1", {0, 500}, kSansRow, false, false},
        {"italic flag", "F1", {kItalicFlag}, kSansRow, false, true},
        {"italic angle", "F1", {kSerifFlag, 0, -12}, kSerifRow, false, true},
        {"slight angle", "F1", {0, 0, -1.5}, kSansRow, false, false},
        {"program weight class", "F1", {0, 0, 0, 700}, kSansRow, true, false},
        {"program bold style", "F1", {0, 0, 0, 0, true}, kSansRow, true, false},
        {"program italic style", "F1", {0, 0, 0, 0, false, true}, kSansRow, false, true},
        {"program fixed width", "F1", {0, 0, 0, 0, false, false, true}, kFixedRow, false, false},
        // a name that says regular outweighs a subset's style bits
        {"regular name, bold program", "NimbusSanL-Regu", {0, 0, 0, 700, true, true}, kSansRow, false, false},
        {"regular name, bold descriptor", "Arial-Regular", {kForceBoldFlag}, kSansRow, true, false},
        // the fixed-pitch flag before a family name of the lists
        {"fixed flag", "Georgia", {kFixedPitchFlag}, kFixedRow, false, false},
        // a math symbol face's angle is the slant of its letters
        {"symbol angle", "CMSY10", {kItalicFlag, 0, -14}, kSymbolRow, false, false},
        {"symbol program", "LHERPO+CMSY10", {0, 0, 0, 0, false, true}, kSymbolRow, false, false},
        {"math italic", "CMMI10", {0, 0, -14}, 10, false, true},
    };
    for (const Case& c : cases) {
        FontChoice got = chooseFont(true, c.name, "", c.facts);
        EXPECT_EQ(got.row, c.row) << c.what;
        EXPECT_EQ(got.bold, c.bold) << c.what;
        EXPECT_EQ(got.italic, c.italic) << c.what;
    }
}

TEST(EffectiveSize, IsThePdfSize) {
    // Words are written as the PDF has them: nothing shrinks large sizes.
    struct Case {
        double size, want;
    };
    const Case cases[] = {{0, 0}, {-3, 0}, {9.96, 9.96}, {12, 12}, {100, 100}, {800, 800}};
    for (const Case& c : cases) {
        TextWord w(0, 0, 0, nullptr, c.size);
        EXPECT_NEAR(effectiveSize(w), c.want, 1e-9) << c.size;
        TextLine line;
        line.fontSize = c.size;
        EXPECT_NEAR(effectiveSize(line), c.want, 1e-9) << c.size;
    }
}

TEST(TextWord, CharactersGrowTheBox) {
    TextWord w(100, 700, 0, nullptr, 10);
    w.addChar(nullptr, 100, 700, 6, 0, U'A');
    w.addChar(nullptr, 106, 700, 4, 0, U'\U0001D49C');  // beyond 16 bits
    EXPECT_EQ(w.rot, 0);
    EXPECT_EQ(w.len, 2);
    EXPECT_EQ(w.text[1], 0x1D49Cu);
    EXPECT_DOUBLE_EQ(w.xMin, 100);
    EXPECT_DOUBLE_EQ(w.xMax, 110);
    EXPECT_DOUBLE_EQ(w.xRight[0], 106);
    EXPECT_DOUBLE_EQ(w.xRight[1], 110);
    // Without a font object: 0.95 em above, 0.35 em below the baseline.
    EXPECT_DOUBLE_EQ(w.yMin, 700 - 9.5);
    EXPECT_DOUBLE_EQ(w.yMax, 700 + 3.5);
}

TEST(TextWord, SteepFirstAdvanceMakesAVerticalWord) {
    TextWord w(50, 100, 0, nullptr, 10);
    w.addChar(nullptr, 50, 100, 0.5, 12, U'A');
    w.addChar(nullptr, 50, 112, 0.5, 12, U'B');
    EXPECT_TRUE(w.vertical());
    EXPECT_EQ(w.rot, 3);  // down the page: device y grows
    EXPECT_DOUBLE_EQ(w.sizeScale, 0.95);
    EXPECT_DOUBLE_EQ(w.yMin, 100);
    EXPECT_DOUBLE_EQ(w.yMax, 124);
    EXPECT_DOUBLE_EQ(w.xRight[0], 112);
    EXPECT_DOUBLE_EQ(w.xRight[1], 124);
    // The glyphs' tops face right: 0.95 em right of the baseline, 0.35 em left.
    EXPECT_DOUBLE_EQ(w.xMin, 50 - 3.5);
    EXPECT_DOUBLE_EQ(w.xMax, 50 + 9.5);
}

TEST(TextWord, MergeAppendsTheOtherWord) {
    TextFontInfo font;
    std::unique_ptr<TextWord> a(makeWord(U"Hel", 10, 100, 10, &font));
    std::unique_ptr<TextWord> b(makeWord(U"lo", 26, 101, 10, &font));
    b->yMin -= 2;
    a->merge(*b);
    EXPECT_EQ(utf8(*a), "Hello");
    EXPECT_EQ(a->charLen, 5);
    EXPECT_DOUBLE_EQ(a->xMax, 36);
    EXPECT_DOUBLE_EQ(a->xRight[4], 36);
    EXPECT_DOUBLE_EQ(a->yMin, b->yMin);
    EXPECT_DOUBLE_EQ(a->yMax, b->yMax);
}

TEST(MeasureWidth, LineAddsGapsTrailingSpaceAndShortLineFactor) {
    TextFontInfo font;
    {
        TextLine line;
        line.words = line.lastWord = makeWord(U"x", 10, 100, 12, &font);
        buildLineText(line);
        double word = measureWidth(*line.words);
        EXPECT_GT(word, 3);
        EXPECT_NEAR(measureWidth(line), word * 1.2228, 1e-3 * word);
    }
    {
        TextLine line;
        TextWord* a = makeWord(U"abcde", 10, 100, 12, &font);
        TextWord* b = makeWord(U"fghij", a->xMax + 4, 100, 12, &font);
        a->spaceAfter = true;
        b->spaceAfter = true;  // a space follows the line's last word
        a->next = b;
        line.words = a;
        line.lastWord = b;
        buildLineText(line);
        ASSERT_EQ(line.len, 11);  // no short-line factor
        EXPECT_NEAR(measureWidth(line), measureWidth(*a) + 4 + measureWidth(*b) + b->spaceRatio * 12, 1e-9);
    }
}

TextLine* lineOf(TextWord* w) {
    auto* l = new TextLine;
    l->words = l->lastWord = w;
    l->xMin = w->xMin;
    l->xMax = w->xMax;
    l->yMin = w->yMin;
    l->yMax = w->yMax;
    l->yBase = w->yBase;
    l->fontSize = w->fontSize;
    buildLineText(*l);
    return l;
}

TEST(Joins, MergeLineInsertsOneSpaceAtTheGap) {
    TextFontInfo font;
    std::unique_ptr<TextLine> a(lineOf(makeWord(U"ab", 0, 100, 10, &font)));
    std::unique_ptr<TextLine> b(lineOf(makeWord(U"cd", 30, 99, 10, &font)));
    b->xSpaceR = 400;
    b->yMin = 80;
    mergeLine(*a, b.get());
    EXPECT_EQ(utf8(*a), "ab cd");
    EXPECT_EQ(a->len, 5);
    EXPECT_DOUBLE_EQ(a->xRight[2], 30);  // the space reaches the next word
    EXPECT_DOUBLE_EQ(a->xMax, 40);
    EXPECT_DOUBLE_EQ(a->yMin, 80);
    EXPECT_DOUBLE_EQ(a->xSpaceR, 400);
    EXPECT_TRUE(a->words->spaceAfter);
    EXPECT_EQ(a->words->next, a->lastWord);
    EXPECT_EQ(b->words, nullptr);
    TextLine rebuilt = TextLine();
    rebuilt.words = a->words;
    buildLineText(rebuilt);
    EXPECT_EQ(rebuilt.text, a->text);  // same as a line built from the words
    rebuilt.words = nullptr;
}

TEST(Joins, MergeBlockAppendsLinesAndWidens) {
    TextFontInfo font;
    auto* a = new TextBlock;
    a->lines = lineOf(makeWord(U"one", 10, 100, 10, &font));
    a->lines->next = lineOf(makeWord(U"two", 10, 112, 10, &font));
    a->xMin = 10, a->xMax = 25, a->yMin = 90, a->yMax = 115;
    a->xSpaceL = 0, a->xSpaceR = 500, a->fontSize = 10;
    auto* b = new TextBlock;
    b->lines = lineOf(makeWord(U"three", 5, 124, 12, &font));
    b->xMin = 5, b->xMax = 35, b->yMin = 112, b->yMax = 128;
    b->xSpaceL = 2, b->xSpaceR = 400, b->fontSize = 12;
    TextLine* moved = b->lines;
    mergeBlock(*a, b);
    EXPECT_EQ(a->lines->next->next, moved);
    EXPECT_EQ(a->lines->next->bandNext, moved);
    EXPECT_EQ(b->lines, nullptr);
    EXPECT_DOUBLE_EQ(a->xMin, 5);
    EXPECT_DOUBLE_EQ(a->xMax, 35);
    EXPECT_DOUBLE_EQ(a->yMax, 128);
    EXPECT_DOUBLE_EQ(a->xSpaceL, 2);
    EXPECT_DOUBLE_EQ(a->xSpaceR, 400);
    EXPECT_DOUBLE_EQ(a->fontSize, 12);
    delete b;
    delete a;
}

TEST(Joins, MergeLineOfJoinsTwoOneLineBlocks) {
    TextFontInfo font;
    TextBlock a, b;
    a.lines = lineOf(makeWord(U"left", 10, 100, 10, &font));
    b.lines = lineOf(makeWord(U"right", 60, 100, 10, &font));
    b.lines->xSpaceR = 300;
    a.xMin = 10, a.xMax = 30, a.yMin = a.lines->yMin, a.yMax = a.lines->yMax;
    mergeLineOf(a, &b);
    EXPECT_EQ(utf8(*a.lines), "left right");
    EXPECT_DOUBLE_EQ(a.xMax, 85);
    EXPECT_DOUBLE_EQ(a.xSpaceR, 300);
}

}  // namespace
