// Grouping of words into lines, blocks and bands: single steps on small
// hand-made lists, and the whole chain through TextPage::buildLayout.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TextLayout.h"
#include "TextPage.h"
#include "text_support.h"

namespace {

struct Spec {
    std::u32string text;
    double x, yBase, size;
    int charPos = 0;
};

class LayoutTest : public ::testing::Test {
protected:
    LayoutTest() {
        page.pageWidth = 612;
        page.pageHeight = 792;
        font.minSpaceWidth = 0.15;
        font.maxSpaceWidth = 1.5;
    }

    TextWord* add(const Spec& s) {
        TextWord* w = makeWord(s.text, s.x, s.yBase, s.size, &font, s.charPos);
        page.addWord(w);
        return w;
    }

    void layout(const std::vector<Spec>& specs) {
        for (const Spec& s : specs) add(s);
        page.buildLayout();
    }

    // Block texts in output order, lines joined by '|'.
    std::vector<std::string> blocks() const {
        std::vector<std::string> out;
        for (TextBand* band = page.bands; band; band = band->next)
            for (TextBlock* b = band->blocks; b; b = b->next) {
                std::string text;
                for (TextLine* l = b->lines; l; l = l->next) text += (text.empty() ? "" : "|") + utf8(*l);
                out.push_back(text);
            }
        return out;
    }

    std::vector<std::string> pageLines() const {
        std::vector<std::string> out;
        for (TextLine* l = page.lines; l; l = l->pageNext) out.push_back(utf8(*l));
        return out;
    }

    TextFontInfo font;
    TextPage page;
};

using Texts = std::vector<std::string>;

TEST_F(LayoutTest, DuplicateWordsDrawnAtAlmostTheSamePlaceGo) {
    struct Case {
        const char* what;
        std::u32string second;
        double dx, dy;
        size_t left;
        double advance = 5;
    };
    const Case cases[] = {
        {"same place", U"bold", 0, 0, 1},   {"shadow offset", U"bold", 0.5, 0.5, 1},
        {"moved right", U"bold", 2, 0, 2},  {"moved down", U"bold", 0, 3, 2},
        {"other text", U"bolt", 0, 0, 2},   {"wider", U"bold", 0, 0, 2, 5.3},
    };
    for (const Case& c : cases) {
        page.clear();
        add({U"bold", 100, 100, 10});
        page.addWord(makeWord(c.second, 100 + c.dx, 100 + c.dy, 10, &font, 0, c.advance));
        add({U"next", 150, 100, 10});
        page.words = layout::removeDuplicateWords(page.words);
        size_t n = 0;
        for (TextWord* w = page.words; w; w = w->next) ++n;
        EXPECT_EQ(n, c.left + 1) << c.what;
    }
}

TEST_F(LayoutTest, FragmentsFollowingInTheContentJoin) {
    TextFontInfo other = font;
    struct Case {
        const char* what;
        double gap, dBase;
        int charPos;
        TextFontInfo* font;
        Texts want;
    };
    const Case cases[] = {
        {"adjacent", 0.5, 0, 3, &font, {"Hello"}},
        {"kerned closer", -0.8, 0, 3, &font, {"Hello"}},
        {"drawn in the other order", 0.5, 0, 7, &font, {"Hel", "lo"}},
        {"other font record", 0.5, 0, 3, &other, {"Hel", "lo"}},
        {"beyond the minimum space", 1.6, 0, 3, &font, {"Hel", "lo"}},
        {"other baseline", 0.5, 0.1, 3, &font, {"Hel", "lo"}},
    };
    for (const Case& c : cases) {
        page.clear();
        add({U"Hel", 100, 100, 10, 0});
        TextWord* lo = makeWord(U"lo", 115 + c.gap, 100 + c.dBase, 10, c.font, c.charPos);
        page.addWord(lo);
        page.words = layout::joinFragments(page.words);
        Texts got;
        for (TextWord* w = page.words; w; w = w->next) got.push_back(utf8(*w));
        EXPECT_EQ(got, c.want) << c.what;
    }
}

TEST_F(LayoutTest, WordsJoinLinesByGapBaselineAndSize) {
    struct Case {
        const char* what;
        Spec first, second;
        Texts want;
    };
    const Case cases[] = {
        {"space between", {U"ab", 100, 100, 10}, {U"cd", 113, 100, 10}, {"ab cd"}},
        {"touching", {U"ab", 100, 100, 10}, {U"cd", 111, 100, 10}, {"abcd"}},
        {"too far", {U"ab", 100, 100, 10}, {U"cd", 126, 100, 10}, {"ab", "cd"}},
        {"baseline off", {U"ab", 100, 100, 10}, {U"cd", 113, 101.2, 10}, {"ab", "cd"}},
        {"baseline close", {U"ab", 100, 100, 10}, {U"cd", 113, 101.1, 10}, {"ab cd"}},
        {"much larger", {U"ab", 100, 100, 10}, {U"cd", 113, 100, 15}, {"ab", "cd"}},
        {"a bit larger", {U"ab", 100, 100, 10}, {U"cd", 113, 100, 13}, {"ab cd"}},
        {"mark after one character", {U"x", 100, 100, 10}, {U"!", 106, 100, 10}, {"x", "!"}},
        {"mark after a word", {U"xy", 100, 100, 10}, {U"!", 111, 100, 10}, {"xy!"}},
        {"letter after one character", {U"x", 100, 100, 10}, {U"a", 106, 100, 10}, {"xa"}},
        {"'?' after one character", {U"x", 100, 100, 10}, {U"?", 106, 100, 10}, {"x?"}},
    };
    for (const Case& c : cases) {
        page.clear();
        add(c.first);
        add(c.second);
        TextLine* lines = layout::buildLines(page.words);
        page.words = nullptr;
        layout::buildAllLineText(lines);
        Texts got;
        for (TextLine* l = lines; l; l = l->next) {
            got.push_back(utf8(*l));
            EXPECT_EQ(l->len, static_cast<int>(l->text.size())) << c.what;
        }
        EXPECT_EQ(got, c.want) << c.what;
        freeLines(lines);
    }
}

TEST_F(LayoutTest, VerticalWordsKeepLinesOfTheirOwn) {
    add({U"ab", 100, 100, 10});
    TextWord* v = new TextWord(110, 100, 0, &font, 10);
    v->addChar(nullptr, 111, 95, 0, 12, 'V');
    page.addWord(v);
    page.buildLayout();
    EXPECT_EQ(pageLines().size(), 2u);
}

// Upside-down words run right to left on the device, so the word drawn
// first stands rightmost. Their line reads in drawing order, each word's
// box and right edges mirrored within the line's box; an upright word on
// the same baseline keeps a line of its own.
TEST_F(LayoutTest, UpsideDownWordsReadInDrawingOrder) {
    // Glyphs 6 wide from the origin leftwards, as TextPage assembles them.
    auto turned = [&](const std::u32string& text, double origin) {
        auto* w = new TextWord(origin, 100, 0, &font, 10);
        w->upsideDown = true;
        for (size_t i = 0; i < text.size(); ++i) w->addChar(nullptr, origin - 6.0 * i, 100, -6, 0, text[i]);
        page.addWord(w);
    };
    turned(U"hab", 200);
    turned(U"ibi", 176);  // a blank's gap left of "hab"
    add({U"up", 300, 100, 10});
    page.buildLayout();
    ASSERT_EQ(pageLines(), (Texts{"hab ibi", "up"}));
    const TextLine& line = *page.lines;
    EXPECT_DOUBLE_EQ(line.xMin, 158);
    EXPECT_DOUBLE_EQ(line.xMax, 200);
    const TextWord& first = *line.words;
    EXPECT_DOUBLE_EQ(first.xMin, 158);
    EXPECT_DOUBLE_EQ(first.xMax, 176);
    EXPECT_EQ(line.text.size(), line.xRight.size());
    // Right edges grow along the line: h a b, the blank at "ibi", i b i.
    const std::vector<double> edges{164, 170, 176, 182, 188, 194, 200};
    EXPECT_EQ(line.xRight, edges);
}

TEST_F(LayoutTest, SmallWordBesideALineIsFoldedInAsRaisedOrLowered) {
    struct Case {
        const char* what;
        double x, yBase;
        Texts lines;
        bool super, sub;
        int shift;  // half-points from the line's baseline
        bool hostAlone = false;  // the line beside is the one word "Hello"
    };
    const Case cases[] = {
        {"raised, touching", 163, 96, {"Hello world2"}, true, false, 8},
        // an exponent as TeX raises it: a third of the text's size
        {"raised less than half its size", 163, 97.5, {"Hello world2"}, true, false, 5},
        // a footnote mark as word processors raise it: by less than a quarter of its size
        {"small, raised a little", 163, 98.5, {"Hello world2"}, true, false, 3},
        {"lowered", 163, 102, {"Hello world2"}, false, true, 4},
        {"same baseline, smaller", 163, 100, {"Hello world2"}, false, true, 0},
        {"in front", 93, 100, {"2Hello world"}, false, true, 0},
        {"far right", 200, 96, {"Hello world", "2"}, false, false, 6},
        // a title's footnote mark: the line beside is one word as well
        {"raised beside one word", 130, 96, {"Hello2"}, true, false, 8, true},
        {"lowered beside one word", 130, 102, {"Hello2"}, false, true, 4, true},
    };
    for (const Case& c : cases) {
        page.clear();
        page.pageWidth = 612;
        page.pageHeight = 792;
        TextWord* two = add({U"2", c.x, c.yBase, 7});
        if (c.hostAlone)
            layout({{U"Hello", 100, 100, 12}});
        else
            layout({{U"Hello", 100, 100, 12}, {U"world", 133, 100, 12}});
        EXPECT_EQ(pageLines(), c.lines) << c.what;
        EXPECT_EQ(two->superscript, c.super) << c.what;
        EXPECT_EQ(two->subscript, c.sub) << c.what;
        EXPECT_EQ(two->shiftHalfPoints, c.shift) << c.what;
    }
}

TEST_F(LayoutTest, LoweredIndexesLeaveTheLineOnItsBaseline) {
    // U1, U2 as TeX sets them: each index lowered by 2 points. The line
    // keeps the text's baseline, so the second index is lowered as well.
    page.pageWidth = 612;
    page.pageHeight = 792;
    TextWord* one = add({U"1", 130, 102, 7});
    TextWord* two = add({U"2", 175, 102, 7});
    layout({{U"Hello", 100, 100, 12}, {U"world", 145, 100, 12}});
    ASSERT_EQ(pageLines().size(), 1u);
    EXPECT_DOUBLE_EQ(page.lines->yBase, 100);
    for (const TextWord* index : {one, two}) {
        EXPECT_TRUE(index->subscript);
        EXPECT_EQ(index->shiftHalfPoints, 4);
    }
}

TEST_F(LayoutTest, SideBySideLinesBelowABlockBecomeOneLine) {
    struct Case {
        double gap;
        Texts want;
    };
    const Case cases[] = {{30, {"Big Title", "left right"}}, {60, {"Big Title", "left", "right"}}};
    for (const Case& c : cases) {
        page.clear();
        page.pageWidth = 612;
        page.pageHeight = 792;
        layout({{U"Big", 50, 60, 24}, {U"Title", 92, 60, 24}, {U"left", 50, 100, 10},
                {U"right", 70 + c.gap, 100, 10}});
        EXPECT_EQ(blocks(), c.want) << c.gap;
    }
}

TEST_F(LayoutTest, JoinedLineBelowABlockOfItsSizeMergesIntoIt) {
    // The lower lines are apart at first (the heading reaches over the gap
    // between them), then join into one line, then into the heading's block.
    struct Case {
        double size;
        Texts want;
    };
    const Case cases[] = {{10, {"BigTitleHeadingXYZ|left right"}},
                          {21, {"BigTitleHeadingXYZ", "left right"}}};  // more than twice the size
    for (const Case& c : cases) {
        page.clear();
        page.pageWidth = 612;
        page.pageHeight = 792;
        add({U"BigTitleHeadingXYZ", 50, 60, c.size});
        TextWord* head = page.words;
        head->xMax = 150;  // same width whatever its size
        layout({{U"left", 50, 80, 10}, {U"right", 100, 80, 10}});
        EXPECT_EQ(blocks(), c.want) << c.size;
    }
}

TEST_F(LayoutTest, BlockTooFarBelowStartsANewStackingPath) {
    // Heading (24 pt), a paragraph under it, a note to the right between them.
    struct Case {
        double paragraphDrop;  // from the heading's bottom to the paragraph's top
        Texts want;
    };
    const Case cases[] = {{30, {"Heading Text", "para text", "note"}},
                          {60, {"Heading Text", "note", "para text"}}};
    for (const Case& c : cases) {
        page.clear();
        page.pageWidth = 612;
        page.pageHeight = 792;
        double base = 60 + 0.35 * 24 + c.paragraphDrop + 0.95 * 10;
        layout({{U"Heading", 50, 60, 24}, {U"Text", 140, 60, 24}, {U"para", 50, base, 10},
                {U"text", 73, base, 10}, {U"note", 300, 90, 10}});
        EXPECT_EQ(blocks(), c.want) << c.paragraphDrop;
    }
}

TEST_F(LayoutTest, ColumnsSideBySideShareABandAndInterleaveInPageOrder) {
    layout({{U"left1", 50, 100, 10}, {U"left2", 50, 112, 10}, {U"right1", 350, 100, 10},
            {U"right2", 350, 112, 10}, {U"footer", 50, 400, 10}});
    EXPECT_EQ(blocks(), (Texts{"left1|left2", "right1|right2", "footer"}));
    ASSERT_NE(page.bands, nullptr);
    ASSERT_NE(page.bands->next, nullptr);
    EXPECT_EQ(page.bands->next->next, nullptr);
    // Reading chain of the first band crosses from one column to the next.
    Texts chain;
    for (TextLine* l = page.bands->lines; l; l = l->bandNext) chain.push_back(utf8(*l));
    EXPECT_EQ(chain, (Texts{"left1", "left2", "right1", "right2"}));
    EXPECT_EQ(pageLines(), (Texts{"left1", "right1", "left2", "right2", "footer"}));
    EXPECT_EQ(page.words, nullptr);
}

TEST_F(LayoutTest, EmptyPageHasNoBandsAndNoLines) {
    page.buildLayout();
    EXPECT_EQ(page.bands, nullptr);
    EXPECT_EQ(page.lines, nullptr);
}

// Blocks made by hand for the later steps.
TextLine* handLine(TextFontInfo* font, const std::u32string& text, double x, double yBase) {
    TextWord* w = makeWord(text, x, yBase, 10, font);
    auto* l = new TextLine;
    l->words = l->lastWord = w;
    l->xMin = w->xMin, l->xMax = w->xMax, l->yMin = w->yMin, l->yMax = w->yMax;
    l->yBase = yBase;
    l->fontSize = 10;
    l->xSpaceR = 612;
    buildLineText(*l);
    return l;
}

TextBlock* handBlock(std::vector<TextLine*> lines) {
    auto* b = new TextBlock;
    b->lines = lines[0];
    b->xMin = lines[0]->xMin, b->xMax = lines[0]->xMax;
    b->yMin = lines[0]->yMin, b->yMax = lines[0]->yMax;
    b->fontSize = 10;
    b->xSpaceR = 612;
    for (size_t i = 1; i < lines.size(); ++i) {
        lines[i - 1]->next = lines[i];
        b->xMin = std::min(b->xMin, lines[i]->xMin);
        b->xMax = std::max(b->xMax, lines[i]->xMax);
        b->yMax = std::max(b->yMax, lines[i]->yMax);
    }
    return b;
}

TEST_F(LayoutTest, BlockInsideABlockHandsOverItsLines) {
    struct Case {
        const char* what;
        std::u32string text;
        double x, yBase;
        Texts want;
    };
    const Case cases[] = {
        {"between two lines", U"mid", 60, 112, {"top line of text", "mid", "bottom line of text"}},
        {"continues a line", U"tail", 250, 100, {"top line of text tail", "bottom line of text"}},
    };
    for (const Case& c : cases) {
        TextBlock* t = handBlock({handLine(&font, U"top line of text", 50, 100),
                                  handLine(&font, U"bottom line of text", 50, 124)});
        t->xMax = 300;
        TextBlock* w = handBlock({handLine(&font, c.text, c.x, c.yBase)});
        t->next = w;
        TextBlock* out = layout::nestBlocks(t);
        ASSERT_EQ(out, t);
        EXPECT_EQ(t->next, nullptr) << c.what;  // emptied block is gone
        Texts got;
        for (TextLine* l = t->lines; l; l = l->next) got.push_back(utf8(*l));
        EXPECT_EQ(got, c.want) << c.what;
        freeBlocks(out);
    }
}

TEST_F(LayoutTest, SmallLineStaysApartWhenTheFrameCannotHoldItInPlace) {
    // A caption 31 pt under the baseline of 150 pt letters (a label in a
    // picture frame) would be pushed below the letters' descent in one
    // frame; with room enough it joins.
    struct Case {
        const char* what;
        double captionBase, nextBase;
        bool joins;
    };
    const Case cases[] = {
        {"tucked under the giant line", 231, 390, false},
        {"with room above and below", 260, 450, true},
    };
    for (const Case& c : cases) {
        TextLine* top = handLine(&font, U"A A A A A A", 30, 200);
        TextLine* bottom = handLine(&font, U"A A A A A A", 30, c.nextBase);
        for (TextLine* l : {top, bottom}) l->fontSize = 150, l->yMin = l->yBase - 130, l->yMax = l->yBase + 30;
        TextBlock* t = handBlock({top, bottom});
        t->xMax = 300;
        // Under the letters, not beside them: it continues no line.
        TextBlock* w = handBlock({handLine(&font, U"caption", 40, c.captionBase)});
        t->next = w;
        TextBlock* out = layout::nestBlocks(t);
        int lines = 0;
        for (TextLine* l = t->lines; l; l = l->next) ++lines;
        EXPECT_EQ(lines, c.joins ? 3 : 2) << c.what;
        EXPECT_EQ(t->next == nullptr, c.joins) << c.what;
        freeBlocks(out);
    }
}

}  // namespace
