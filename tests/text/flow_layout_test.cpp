// Lines, columns and paragraphs for wrapping text, from words placed as a
// PDF places them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FlowLayout.h"
#include "text_support.h"

namespace {

constexpr double kSize = 10;  // every letter 5 pt wide (makeWord's default advance)

struct Page {
    TextFontInfo font;
    std::vector<std::unique_ptr<TextWord>> owned;

    // The words of `text` from x on baseline y, parted by `gap`; with
    // right > 0 the gaps stretch so that the last word ends there.
    std::vector<const TextWord*> line(const std::u32string& text, double x, double y, double gap = 3,
                                      double right = 0) {
        std::vector<std::u32string> parts;
        std::u32string cur;
        for (char32_t c : text) {
            if (c == U' ') {
                if (!cur.empty()) parts.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        if (!cur.empty()) parts.push_back(cur);
        double letters = 0;
        for (const auto& p : parts) letters += static_cast<double>(p.size());
        if (right > 0 && parts.size() > 1) gap = (right - x - letters * kSize / 2) / static_cast<double>(parts.size() - 1);
        std::vector<const TextWord*> out;
        for (const auto& p : parts) {
            owned.emplace_back(makeWord(p, x, y, kSize, &font));
            out.push_back(owned.back().get());
            x += static_cast<double>(p.size()) * kSize / 2 + gap;
        }
        return out;
    }
};

std::vector<const TextWord*> join(std::initializer_list<std::vector<const TextWord*>> lines) {
    std::vector<const TextWord*> all;
    for (const auto& l : lines) all.insert(all.end(), l.begin(), l.end());
    return all;
}

std::vector<FlowParagraph> paragraphsOf(const std::vector<const TextWord*>& words) {
    const std::vector<FlowLine> lines = flowLines(words);
    double left = lines.front().xMin, right = lines.front().xMax;
    for (const FlowLine& l : lines) left = std::min(left, l.xMin), right = std::max(right, l.xMax);
    return splitParagraphs(lines, left, right);
}

TEST(FlowLayout, WordsOnOneBaselineMakeOneLineLeftToRight) {
    Page p;
    auto right = p.line(U"world", 200, 100);
    auto left = p.line(U"hello", 100, 100.5);  // drawn later, a little off the baseline
    auto below = p.line(U"next", 100, 112);
    const std::vector<FlowLine> lines = flowLines(join({right, below, left}));
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].words.size(), 2u);
    EXPECT_EQ(lines[0].words[0], left[0]);
    EXPECT_EQ(lines[0].words[1], right[0]);
    EXPECT_DOUBLE_EQ(lines[0].xMin, 100);
    EXPECT_EQ(lines[1].words[0], below[0]);
}

TEST(FlowLayout, ARaisedMarkJoinsTheLineItFollowsWhicheverComesFirst) {
    // A footnote mark raised 4 pt after a number, as a table cell holds it;
    // taken first by its baseline, it opened a line of its own ahead of
    // the number.
    Page p;
    auto number = p.line(U"273.879.750", 100, 100);
    p.owned.emplace_back(makeWord(U"1", 156, 96, 6, &p.font));
    TextWord* mark = p.owned.back().get();
    mark->superscript = true;
    const std::vector<FlowLine> lines = flowLines(join({{mark}, number}));
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].words.size(), 2u);
    EXPECT_EQ(lines[0].words[0], number[0]);
    EXPECT_EQ(lines[0].words[1], mark);
}

// Five justified lines and a short last one are one paragraph; the next
// paragraph starts with an indented first line.
TEST(FlowLayout, JustifiedParagraphThenIndentedOne) {
    Page p;
    const double r = 400;
    const auto words = join({
        p.line(U"aaaa bbbbb cc ddddddd eeee fff gggggg", 100, 100, 3, r),
        p.line(U"hhh iiiiiii jj kkkkk llll mmmmmm nn", 100, 112, 3, r),
        p.line(U"ooooo ppp qqqqqq rr sssss tttt uuu", 100, 124, 3, r),
        p.line(U"vvvvvv www xx yyyyy zzz aaaaa bbbbbbb", 100, 136, 3, r),
        p.line(U"ccc ddddd ee fffffff gggg hhhhh ii", 100, 148, 3, r),
        p.line(U"end of it", 100, 160),
        p.line(U"Indented start of the next paragraph that", 120, 172, 3, r),
        p.line(U"goes on at the margin below its first line", 100, 184, 3, r),
        p.line(U"and ends", 100, 196),
    });
    const std::vector<FlowParagraph> paras = paragraphsOf(words);
    ASSERT_EQ(paras.size(), 2u);
    EXPECT_EQ(paras[0].lines.size(), 6u);
    EXPECT_EQ(paras[0].align, Alignment::Justified);
    EXPECT_DOUBLE_EQ(paras[0].leftIndent, 0);
    EXPECT_DOUBLE_EQ(paras[0].firstIndent, 0);
    EXPECT_DOUBLE_EQ(paras[0].lineGap, 12);
    EXPECT_EQ(paras[1].lines.size(), 3u);
    EXPECT_EQ(paras[1].align, Alignment::Justified);
    EXPECT_DOUBLE_EQ(paras[1].firstIndent, 20);
}

TEST(FlowLayout, AlignmentFromTheLinesEdges) {
    struct Case {
        const char* name;
        std::vector<double> lefts, widths;  // per line, words of 5 letters
        Alignment align;
    };
    // The column runs from 100 to 400 (the first line reaches both edges).
    const std::vector<Case> cases = {
        {"ragged right", {100, 100, 100}, {300, 250, 240}, Alignment::Left},
        {"centred", {100, 130, 160}, {300, 240, 180}, Alignment::Centre},
        {"flush right", {100, 150, 200}, {300, 250, 200}, Alignment::Right},
    };
    for (const Case& c : cases) {
        Page p;
        std::vector<const TextWord*> words;
        for (size_t i = 0; i < c.lefts.size(); ++i) {
            // Lines that all end their paragraph's run: the next first word
            // (60 pt) never fits.
            const std::u32string first = i == 0 ? U"x" : std::u32string(12, U'w');
            auto l = p.line(first + U" aaaaa bbbbb", c.lefts[i], 100 + 12.0 * static_cast<double>(i), 3,
                            c.lefts[i] + c.widths[i]);
            words.insert(words.end(), l.begin(), l.end());
        }
        const std::vector<FlowParagraph> paras = paragraphsOf(words);
        ASSERT_EQ(paras.size(), 1u) << c.name;
        EXPECT_EQ(paras[0].align, c.align) << c.name;
    }
}

TEST(FlowLayout, ParagraphEndsWhereTheNextWordWouldHaveFitted) {
    Page p;
    const auto words = join({
        p.line(U"first line that is full to the", 100, 100, 3, 300),
        p.line(U"short", 100, 112),                 // "A" would have fitted after it
        p.line(U"A new paragraph that ends", 100, 124, 3, 300),
    });
    const std::vector<FlowParagraph> paras = paragraphsOf(words);
    ASSERT_EQ(paras.size(), 2u);
    EXPECT_EQ(paras[0].lines.size(), 2u);
}

TEST(FlowLayout, GapsAndSizesPartParagraphs) {
    Page p;
    auto big = p.line(U"Heading", 100, 80);
    for (const TextWord* w : big) const_cast<TextWord*>(w)->fontSize = 16;
    const auto words = join({
        big,
        p.line(U"body text line one reaching far to the", 100, 100, 3, 300),
        p.line(U"right edge of the column", 100, 112),
        p.line(U"after a blank line the text goes on to", 100, 148, 3, 300),
        p.line(U"the end", 100, 160),
    });
    const std::vector<FlowParagraph> paras = paragraphsOf(words);
    ASSERT_EQ(paras.size(), 3u);
    EXPECT_EQ(paras[0].lines.size(), 1u);
    EXPECT_EQ(paras[1].lines.size(), 2u);
    EXPECT_EQ(paras[2].lines.size(), 2u);
}

TEST(FlowLayout, BulletedItemsAreItemsWithTheirWrappedLines) {
    Page p;
    const auto words = join({
        p.line(U"\u2022 first item wraps onto the line", 100, 100, 3, 300),
        p.line(U"under its text", 110, 112),
        p.line(U"\u2022 second item", 100, 124),
        p.line(U"\u2022 third item", 100, 136),
    });
    const std::vector<FlowParagraph> paras = paragraphsOf(words);
    ASSERT_EQ(paras.size(), 3u);
    for (const FlowParagraph& para : paras) EXPECT_TRUE(para.bullet);
    EXPECT_EQ(paras[0].lines.size(), 2u);
}

TEST(FlowLayout, GutterPartsColumns) {
    Page p;
    std::vector<const TextWord*> words;
    // About 40 letters a line: word gaps of a few points, as in print.
    const char32_t* lefts[] = {U"left column words here and then some mor", U"and some other text in it that runs on",
                               U"running on in the left column of a page", U"column until it ends somewhere below it",
                               U"with this line of words at its very end"};
    const char32_t* rights[] = {U"right column text too with words in it", U"with words that differ from those left",
                                U"from line to line as the text of a page", U"does in a column that is set justified",
                                U"column end is here with the last words"};
    for (int i = 0; i < 5; ++i) {
        const double y = 100 + 12.0 * i;
        auto l = p.line(lefts[i], 72, y, 3, 290);
        auto r = p.line(rights[i], 300, y, 3, 520);
        words.insert(words.end(), l.begin(), l.end());
        words.insert(words.end(), r.begin(), r.end());
    }
    // A heading over the left column on the right column's first baseline.
    auto heading = p.line(U"Heading", 72, 88);
    const_cast<TextWord*>(heading[0])->fontSize = 16;
    auto top = p.line(U"the right column goes on from the left one", 300, 88, 3, 520);
    words.insert(words.end(), heading.begin(), heading.end());
    words.insert(words.end(), top.begin(), top.end());
    const std::vector<std::vector<FlowLine>> columns = splitColumns(flowLines(words));
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].size(), 6u);
    EXPECT_DOUBLE_EQ(columns[0].front().fontSize, 16);
    EXPECT_DOUBLE_EQ(columns[1].front().fontSize, kSize);
    EXPECT_DOUBLE_EQ(columns[1].front().xMin, 300);

    // A line of both columns alone (a page's first, in a band of its own)
    // shows no gutter: the page's is taken.
    const std::vector<double> gutters = findGutters(flowLines(words));
    ASSERT_EQ(gutters.size(), 1u);
    Page alone;
    auto l = alone.line(U"end of a left column", 72, 100, 3, 290);
    auto r = alone.line(U"right column words", 300, 100, 3, 520);
    l.insert(l.end(), r.begin(), r.end());
    EXPECT_EQ(splitColumns(flowLines(l)).size(), 1u);
    EXPECT_EQ(splitColumns(flowLines(l), gutters).size(), 2u);

    // Word gaps that do not line up make no gutter, nor does the gap after
    // a list's labels.
    Page q;
    std::vector<const TextWord*> prose;
    const char32_t* texts[] = {U"aaaa bbbbbbbbbbbbbbbbbbbbb ccc", U"dddddddddddddddddd ee ffffffff",
                               U"gg hhhhhhhhhhh iiiiiiiiiiiiii", U"jjjjjjjjj kkkkkkkkkkk lllllll"};
    for (int i = 0; i < 4; ++i) {
        auto l = q.line(texts[i], 72, 100 + 12.0 * i, 8);
        prose.insert(prose.end(), l.begin(), l.end());
        auto item = q.line(U"1. item text that goes on", 72, 160 + 12.0 * i, 10);
        prose.insert(prose.end(), item.begin(), item.end());
    }
    EXPECT_EQ(splitColumns(flowLines(prose)).size(), 1u);
}

TEST(FlowLayout, ColumnsOfOneRunJoinAcrossBlocks) {
    Page p;
    auto part = [&](double x, double y, int n) {
        std::vector<const TextWord*> words;
        for (int i = 0; i < n; ++i) {
            auto l = p.line(U"some words of text", x, y + 12.0 * i, 3, x + 200);
            words.insert(words.end(), l.begin(), l.end());
        }
        return flowLines(words);
    };
    std::vector<std::vector<FlowLine>> columns = {part(72, 100, 3), part(300, 100, 3), part(72, 136, 2),
                                                  part(90, 160, 2), part(72, 400, 2)};
    const std::vector<std::vector<FlowLine>> joined = joinColumns(columns);
    // The first column goes on one line's step further down at the same
    // edges; an indented piece and one far below stay apart.
    ASSERT_EQ(joined.size(), 4u);
    EXPECT_EQ(joined[0].size(), 5u);
    EXPECT_DOUBLE_EQ(joined[1].front().xMin, 300);
}

}  // namespace
