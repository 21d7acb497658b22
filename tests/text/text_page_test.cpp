// Word assembly of TextPage on a real graphics state: word ends, page
// bounds, leading repair, ligatures, control codes, nesting and word order.
#include <cmath>
#include <memory>
#include <vector>

#include <GfxState.h>
#include <Page.h>
#include <gtest/gtest.h>

#include "TextPage.h"
#include "text_support.h"

namespace {

struct Glyph {
    double x, y;  // user space; device y is 792 - y
    double dx;
    unsigned int code;
    std::vector<Unicode> u;  // empty: the code itself as its one value
};

Glyph g(double x, double y, double dx, unsigned int code) { return {x, y, dx, code, {code}}; }

class TextPageTest : public ::testing::Test {
protected:
    TextPageTest() : box(0, 0, 612, 792), state(72, 72, &box, 0, true) {
        state.setFont(nullptr, 10);
        page.startPage(&state);
        page.updateFont(&state);
    }

    void draw(const Glyph& gl) {
        page.addChar(&state, gl.x, gl.y, gl.dx, 0, gl.code, gl.u.data(), static_cast<int>(gl.u.size()));
    }

    // One shown string: begin, the glyphs, end.
    void show(const std::vector<Glyph>& glyphs) {
        double x0 = glyphs.empty() ? 0 : glyphs[0].x, y0 = glyphs.empty() ? 0 : glyphs[0].y;
        page.beginWord(&state, x0, y0);
        for (const Glyph& gl : glyphs) draw(gl);
        page.endWord();
    }

    std::vector<std::string> wordTexts() const {
        std::vector<std::string> out;
        for (TextWord* w = page.words; w; w = w->next) out.push_back(utf8(*w));
        return out;
    }

    PDFRectangle box;
    GfxState state;
    TextPage page;
};

TEST_F(TextPageTest, SpaceEndsAWordAndCountsInIt) {
    show({g(100, 700, 6, 'A'), g(106, 700, 6, 'B'), g(112, 700, 3, ' '), g(115, 700, 6, 'C'),
          g(121, 700, 6, 'D')});
    ASSERT_EQ(wordTexts(), (std::vector<std::string>{"AB", "CD"}));
    EXPECT_EQ(page.words->charLen, 3);
    EXPECT_EQ(page.words->charPos, 0);
    EXPECT_EQ(page.words->next->charPos, 3);
    EXPECT_EQ(page.charPos, 5);
    EXPECT_DOUBLE_EQ(page.words->yBase, 92);
    EXPECT_DOUBLE_EQ(page.words->xRight[1], 112);
}

// The underline detector learns where every kept character stands (device
// space: y grows downwards); a space and a character off the page are not
// text it could underline.
TEST_F(TextPageTest, KeptCharactersAreReportedWithTheirEdgesAndBaseline) {
    struct Span {
        double x0, x1, y;
    };
    std::vector<Span> spans;
    page.charPlaced = [&](double x0, double x1, double y) { spans.push_back({x0, x1, y}); };
    show({g(100, 700, 6, 'A'), g(106, 700, 4, ' '), g(110, 700, 6, 'B'), g(700, 700, 6, 'C')});
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_DOUBLE_EQ(spans[0].x0, 100);
    EXPECT_DOUBLE_EQ(spans[0].x1, 106);
    EXPECT_DOUBLE_EQ(spans[0].y, 92);
    EXPECT_DOUBLE_EQ(spans[1].x0, 110);
    EXPECT_DOUBLE_EQ(spans[1].x1, 116);
}

TEST_F(TextPageTest, GapWiderThanMinimumSpaceStartsAWord) {
    // No font object: the minimum space is 0.15 of the 10-point size.
    struct Case {
        double gap;
        size_t words;
    };
    const Case cases[] = {{2.0, 2}, {1.0, 1}, {1.5, 1}, {-3.0, 1}};
    for (const Case& c : cases) {
        page.clear();
        page.startPage(&state);
        page.updateFont(&state);
        show({g(100, 700, 6, 'A'), g(106 + c.gap, 700, 6, 'B')});
        EXPECT_EQ(wordTexts().size(), c.words) << "gap " << c.gap;
    }
}

TEST_F(TextPageTest, CharactersOffThePageAreDropped) {
    struct Case {
        double x, y;  // user space
        bool kept;
    };
    const Case cases[] = {{-0.5, 700, false}, {0, 700, true},    {612, 700, true},
                          {612.5, 700, false}, {300, -1, false}, {300, 0, true}};
    for (const Case& c : cases) {
        page.clear();
        page.startPage(&state);
        page.updateFont(&state);
        show({g(c.x, c.y, 6, 'A')});
        EXPECT_EQ(page.words != nullptr, c.kept) << c.x << "," << c.y;
        EXPECT_EQ(page.charPos, c.kept ? 1 : 0);
    }
}

TEST_F(TextPageTest, NegativeLeadingBringsTextAboveThePageDown) {
    struct Case {
        double leading, deviceY;
        bool kept;
        double newDeviceY;
    };
    const Case cases[] = {
        {-12, -30, true, 6},        // three steps
        {12, -30, false, 0},        // positive leading: dropped
        {0, -30, false, 0},
        {-0.01, -30, false, 0},     // more than 999 steps
        {-1, -2.95, true, 0.05},    // few steps land close to the top
        {-1, -20.95, true, 1.05},   // many steps: one more
        {-12, -12, true, 0},
    };
    for (const Case& c : cases) {
        page.clear();
        page.startPage(&state);
        page.updateFont(&state);
        state.setLeading(c.leading);
        draw(g(300, 792 - c.deviceY, 6, 'A'));
        page.endWord();
        ASSERT_EQ(page.words != nullptr, c.kept) << c.leading << " " << c.deviceY;
        if (!c.kept) continue;
        EXPECT_NEAR(page.words->yBase, c.newDeviceY, 1e-9);
        EXPECT_NEAR(page.words->yMax, c.newDeviceY + 3.5, 1e-9);
    }
}

TEST_F(TextPageTest, LigatureValuesShareTheAdvance) {
    show({{100, 700, 10, 0xAE, {'f', 'i'}}, g(110, 700, 5, 'x')});
    ASSERT_EQ(wordTexts(), (std::vector<std::string>{"fix"}));
    const TextWord& w = *page.words;
    EXPECT_DOUBLE_EQ(w.xRight[0], 105);
    EXPECT_DOUBLE_EQ(w.xRight[1], 110);
    EXPECT_EQ(w.charLen, 2);  // two codes, three characters
}

TEST_F(TextPageTest, OnlyAGlyphOfSeveralRightToLeftLettersGivesReadingOrder) {
    // A glyph standing for a span of letters holds them in reading order; a
    // letter with its point (a Hebrew font's pointed glyphs) is one letter,
    // and its word is in page order like any other.
    struct Case {
        const char* what;
        std::vector<Unicode> values;
        bool given;
    };
    const Case cases[] = {
        {"lam-alef", {0x0644, 0x0627}, true},
        {"bet with dagesh", {0x05D1, 0x05BC}, false},
        {"shin with dot and vowel", {0x05E9, 0x05C1, 0x05B8}, false},
    };
    for (const Case& c : cases) {
        page.startPage(&state);
        show({{100, 700, 10, 0xAE, c.values}, g(110, 700, 5, 0x05D0)});
        ASSERT_NE(page.words, nullptr) << c.what;
        EXPECT_EQ(page.words->readingOrderGiven, c.given) << c.what;
    }
}

// Shows one string of glyphs (user space) on a fresh page in `state`.
void showString(TextPage& page, GfxState& state, double fontSize, const std::vector<Glyph>& glyphs) {
    state.setFont(nullptr, fontSize);
    page.startPage(&state);
    page.updateFont(&state);
    page.beginWord(&state, glyphs[0].x, glyphs[0].y);
    for (const Glyph& gl : glyphs)
        page.addChar(&state, gl.x, gl.y, gl.dx, 0, gl.code, gl.u.data(), static_cast<int>(gl.u.size()));
    page.endWord();
}

// The direction of a word on the device, wherever its first character
// hardly advances: a combining mark drawn first, or the first of the
// characters one glyph stands for, which share its advance. The page's
// rotation turns text that is horizontal in the PDF.
TEST(TextPageRun, WordDirectionComesFromTheBaselineNotALeadingMark) {
    constexpr unsigned int fatha = 0x064E, hah = 0x062D, beh = 0x0628;
    struct Case {
        int pageRotation;
        std::vector<Glyph> glyphs;  // one string, user space
        int rot;
    };
    const Glyph mark{300, 400, 0, fatha, {fatha}};
    const Glyph ligature{300, 400, 7.7, 1, {hah, fatha, beh, 0x064A, beh, 0x064A, 0x20, 'h'}};
    const Case cases[] = {
        {0, {mark, g(300, 400, 6, hah)}, 0},
        {90, {mark, g(300, 400, 6, hah)}, 3},
        {270, {mark, g(300, 400, 6, hah)}, 2},
        {90, {ligature}, 3},
        {270, {ligature}, 2},
        // Text that advances decides by its advance, as before.
        {90, {g(300, 400, 6, 'A'), g(306, 400, 6, 'B')}, 3},
    };
    for (const Case& c : cases) {
        PDFRectangle box(0, 0, 612, 792);
        GfxState state(72, 72, &box, c.pageRotation, true);
        TextPage page;
        showString(page, state, 10, c.glyphs);
        ASSERT_NE(page.words, nullptr) << c.pageRotation;
        const TextWord& w = *page.words;
        EXPECT_EQ(w.rot, c.rot) << c.pageRotation << " " << utf8(w);
        EXPECT_EQ(w.len, static_cast<int>(c.glyphs.size() == 1 ? c.glyphs[0].u.size() : c.glyphs.size()));
        // The box spans the word along its run, so that it is not dropped as empty.
        const double along = w.vertical() ? std::fabs(w.yMax - w.yMin) : w.xMax - w.xMin;
        EXPECT_GT(along, 5) << c.pageRotation << " " << utf8(w);
    }
}

// Glyphs standing on their heads (a page turned by 180 degrees, or a
// negative font size) run right to left on the device. They make one
// horizontal word in drawing order over the glyphs' box, a leading mark
// included; xRight keeps each glyph's left edge for the layout, and the
// baseline is where upright text covers the same box.
TEST(TextPageRun, UpsideDownGlyphsMakeOneWordInDrawingOrder) {
    constexpr unsigned int fatha = 0x064E;
    struct Case {
        int pageRotation;
        double fontSize;
        std::vector<Glyph> glyphs;  // one string, user space
        const char* text;
    };
    const Glyph mark{300, 400, 0, fatha, {fatha}};
    const Case cases[] = {
        {180, 10, {g(300, 400, 6, 'A'), g(306, 400, 6, 'B')}, "AB"},
        {180, 10, {mark, g(300, 400, 6, 'A'), g(306, 400, 6, 'B')}, "\u064EAB"},
        {0, -10, {g(300, 400, -6, 'A'), g(294, 400, -6, 'B')}, "AB"},
    };
    for (const Case& c : cases) {
        PDFRectangle box(0, 0, 612, 792);
        GfxState state(72, 72, &box, c.pageRotation, true);
        TextPage page;
        showString(page, state, c.fontSize, c.glyphs);
        ASSERT_NE(page.words, nullptr) << c.text;
        ASSERT_EQ(page.words->next, nullptr) << c.text;
        const TextWord& w = *page.words;
        EXPECT_EQ(utf8(w), c.text);
        EXPECT_EQ(w.rot, 0) << c.text;
        double deviceX, deviceY;
        state.transform(c.glyphs[0].x, c.glyphs[0].y, &deviceX, &deviceY);
        EXPECT_NEAR(w.xMax, deviceX, 1e-9) << c.text;
        EXPECT_NEAR(w.xMin, deviceX - 12, 1e-9) << c.text;
        EXPECT_TRUE(w.upsideDown) << c.text;
        EXPECT_NEAR(w.xRight[w.len - 1], w.xMin, 1e-9) << c.text;
        EXPECT_NEAR(w.xRight[w.len - 2], w.xMin + 6, 1e-9) << c.text;
        // Without a font object: 0.95 em ascent, 0.35 em descent, hanging down.
        EXPECT_NEAR(w.yMin, deviceY - 3.5, 1e-9) << c.text;
        EXPECT_NEAR(w.yMax, deviceY + 9.5, 1e-9) << c.text;
        EXPECT_NEAR(w.yBase, deviceY + 6, 1e-9) << c.text;
    }
}

TEST_F(TextPageTest, ControlCodesAndDeleteAreRepaired) {
    struct Case {
        unsigned int code;
        std::vector<Unicode> u;
        std::vector<TextChar> want;
    };
    const Case cases[] = {
        {0x41, {0x05}, {0x41}},  // a control value below its code stands for the code
        {0x03, {0x05}, {0x05}},
        {0x42, {}, {0x42}},      // no value at all
        {0x7F, {0x7F}, {}},      // DEL is ignored
        {0x20, {0xA0}, {0xA0}},  // code 32 that is not a space stays
    };
    for (const Case& c : cases) {
        page.clear();
        page.startPage(&state);
        page.updateFont(&state);
        show({{100, 700, 6, c.code, c.u}});
        if (c.want.empty()) {
            EXPECT_EQ(page.words, nullptr) << c.code;
            EXPECT_EQ(page.charPos, 0);
            continue;
        }
        ASSERT_NE(page.words, nullptr) << c.code;
        EXPECT_EQ(std::vector<TextChar>(page.words->text.begin(), page.words->text.end()), c.want);
    }
}

TEST_F(TextPageTest, SpacingIsTakenOffTheAdvance) {
    struct Case {
        double charSpace, wordSpace, scaling;
        unsigned int code;
        double advance;  // device advance left for the glyph
    };
    const Case cases[] = {
        {2, 0, 100, 'A', 8},
        {0, 3, 100, 'A', 10},   // word spacing only for code 32
        {0, 3, 100, 0x20, 7},   // code 32 mapped to something else
        {2, 0, 50, 'A', 9},
    };
    for (const Case& c : cases) {
        page.clear();
        page.startPage(&state);
        state.setCharSpace(c.charSpace);
        state.setWordSpace(c.wordSpace);
        state.setHorizScaling(c.scaling);
        page.updateFont(&state);
        show({{100, 700, 10, c.code, {c.code == 0x20 ? 0xA0u : c.code}}});
        ASSERT_NE(page.words, nullptr);
        EXPECT_DOUBLE_EQ(page.words->xRight[0] - 100, c.advance) << c.charSpace << " " << c.code;
    }
}

TEST_F(TextPageTest, ReversedAdvancePutsEachGlyphLeftOfItsOrigin) {
    show({g(200, 700, -6, 'A'), g(194, 700, -6, 'B')});
    ASSERT_EQ(wordTexts(), (std::vector<std::string>{"B", "A"}));
    EXPECT_DOUBLE_EQ(page.words->xMin, 188);
    EXPECT_DOUBLE_EQ(page.words->xMax, 194);
}

TEST_F(TextPageTest, EmptyStringLeavesNoWord) {
    show({});
    EXPECT_EQ(page.words, nullptr);
    EXPECT_EQ(page.curWord, nullptr);
}

TEST_F(TextPageTest, NestedStringsKeepTheWordWhole) {
    page.beginWord(&state, 100, 700);
    draw(g(100, 700, 6, 'A'));
    page.beginWord(&state, 140, 700);  // e.g. text inside a glyph procedure
    draw(g(140, 700, 6, 'B'));         // a gap that would end the word
    page.endWord();
    EXPECT_EQ(page.words, nullptr);
    draw(g(180, 700, 6, 'C'));  // now it does
    page.endWord();
    EXPECT_EQ(wordTexts(), (std::vector<std::string>{"AB", "C"}));
    EXPECT_EQ(page.nest, 0);
}

TEST_F(TextPageTest, WordListStaysSortedByXThenY) {
    TextFontInfo* font = page.curFont;
    TextWord* a = makeWord(U"a", 10, 50, 10, font);
    TextWord* b = makeWord(U"b", 5, 60, 10, font);
    TextWord* c = makeWord(U"c", 10, 40, 10, font);
    TextWord* d = makeWord(U"d", 10, 50, 10, font);
    TextWord* e = makeWord(U"e", 30, 10, 10, font);
    for (TextWord* w : {a, b, c, d, e}) page.addWord(w);
    page.addWord(new TextWord(0, 0, 0, font, 10));  // no characters: dropped
    EXPECT_EQ(wordTexts(), (std::vector<std::string>{"b", "c", "a", "d", "e"}));
}

TEST_F(TextPageTest, WordTakesColourAndBaselineFromTheState) {
    state.setFillColorSpace(new GfxDeviceRGBColorSpace());
    GfxColor colour;
    colour.c[0] = dblToCol(1.0);
    colour.c[1] = dblToCol(0.5);
    colour.c[2] = dblToCol(0.0);
    state.setFillColor(&colour);
    show({g(100, 700, 6, 'A')});
    ASSERT_NE(page.words, nullptr);
    EXPECT_NEAR(page.words->red, 1.0, 1e-4);
    EXPECT_NEAR(page.words->green, 0.5, 1e-4);
    EXPECT_NEAR(page.words->blue, 0.0, 1e-4);
    EXPECT_EQ(page.words->fontRow, kSansRow);  // no font object: Arial
    EXPECT_GT(page.words->spaceRatio, 0.1);   // measured, not 0 or infinite
    EXPECT_LT(page.words->spaceRatio, 0.5);
}

TEST_F(TextPageTest, FontRecordsAreSharedWhileScalingMatches) {
    page.updateFont(&state);
    EXPECT_EQ(page.fonts.size(), 1u);
    state.setHorizScaling(50);
    page.updateFont(&state);
    EXPECT_EQ(page.fonts.size(), 2u);
    EXPECT_DOUBLE_EQ(page.curFont->horizScaling, 0.5);
    EXPECT_DOUBLE_EQ(page.curFont->minSpaceWidth, 0.075);
    state.setHorizScaling(100);
    state.setTextMat(2, 0, 0, 1, 0, 0);  // stretched text counts as scaled
    page.updateFont(&state);
    EXPECT_EQ(page.fonts.size(), 3u);
    EXPECT_DOUBLE_EQ(page.curFont->horizScaling, 2);
    state.setTextMat(1, 0, 0, 1, 0, 0);
    page.updateFont(&state);
    EXPECT_EQ(page.curFont, page.fonts[0].get());
}

TEST(Type3Size, FromTheGlyphsHeights) {
    // A text face's letters in ems: x-height, ascenders, capitals, descenders.
    const std::vector<GlyphExtent> letters = {{0, 0.43}, {0, 0.43}, {0, 0.69}, {0, 0.68}, {-0.19, 0.43},
                                              {-0.19, 0.43}, {0, 0.69}, {0, 0.43}, {0, 0.68}, {-0.01, 0.44}};
    auto scaled = [&](double k, std::vector<GlyphExtent> extra = {}) {
        std::vector<GlyphExtent> out = letters;
        out.insert(out.end(), extra.begin(), extra.end());
        for (GlyphExtent& g : out) g = {g.bottom * k, g.top * k};
        return out;
    };
    struct Case {
        const char* what;
        std::vector<GlyphExtent> glyphs;
        double want;
    };
    const Case cases[] = {
        {"drawn at the font size", scaled(1), 1.0},
        {"a TeX bitmap font a little large", scaled(1.3), 1.0},
        {"one brace reaching far", scaled(1, {{-3, 3}}), 1.0},
        {"drawn in pixels of 83 to the em", scaled(83), 83 * 0.88 / 0.9},
        {"drawn a hundredth of the size", scaled(0.01), 0.01 * 0.88 / 0.9},
        {"too few glyphs", {{0, 50}, {0, 60}}, 1.0},
        {"no glyphs", {}, 1.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(type3SizeFactor(c.glyphs), c.want, 1e-9) << c.what;
}

}  // namespace
