// Text widths from installed fonts at 96 pixels per inch.
#include <gtest/gtest.h>

#include <string>

#include "pdf_width_getter.h"
#include "tk_excep.h"

namespace {

TEST(WidthGetter, SizeRulesGiveEmHeight) {
    pdf_width_getter g;
    struct Case {
        float size;
        bool bold;
        int em;
    } cases[] = {
        {12, false, 17},   // 13.2 pt -> 17.6 px, truncated
        {10, false, 13},   // 10 itself is not enlarged
        {10.01f, false, 14},
        {5.5f, false, 7},  // 5.5 itself is not reduced
        {5.49f, false, 6},
        {4, true, 4},      // 3.6 pt
        {7.5f, false, 10},
    };
    for (const Case& c : cases) {
        g.set_font("Arial", c.size, c.bold, false);
        EXPECT_EQ(g.em_pixels(), c.em) << c.size;
    }
}

TEST(WidthGetter, CharactersAboveLatin1AreMeasuredWhole) {
    pdf_width_getter g;
    g.set_font("Arial", 12, false, false);
    // U+2014 is byte 0x97 of the code page: the same glyph either way, and
    // not the glyph of its low byte 0x14.
    EXPECT_DOUBLE_EQ(g.get_width(std::u32string(U"a\u2014b")), g.get_width(std::string("a\x97" "b")));
    EXPECT_NE(g.get_width(std::u32string(U"\u2014")), g.get_width(std::string("\x14")));
    // Latin-1 characters measure as their code-page bytes.
    EXPECT_DOUBLE_EQ(g.get_width(std::u32string(U"caf\u00e9")), g.get_width(std::string("caf\xe9")));
    EXPECT_GT(g.get_width(std::u32string(U"\u0416")), 0.0);  // Cyrillic Zhe, a wide letter
}

TEST(WidthGetter, EmptyTextIsZeroWide) {
    pdf_width_getter g;
    EXPECT_EQ(g.get_width(""), 0.0);
    g.set_font("Times New Roman", 12, false, false);
    EXPECT_EQ(g.get_width(""), 0.0);
}

TEST(WidthGetter, WidthsAreWholePixelsInInchesAndAdd) {
    pdf_width_getter g;
    g.set_font("Arial", 12, false, false);
    const double one = g.get_width("Hello, world");
    EXPECT_GT(one, 0.5);
    EXPECT_LT(one, 1.5);
    EXPECT_DOUBLE_EQ(one * 96, static_cast<int>(one * 96 + 0.5));  // whole pixels
    EXPECT_DOUBLE_EQ(g.get_width(std::string(3 * 12, 'x')), 3 * g.get_width(std::string(12, 'x')));
}

TEST(WidthGetter, StyleAndFaceChangeWidths) {
    pdf_width_getter g;
    const std::string text = "The quick brown fox jumps over the lazy dog";
    g.set_font("Arial", 12, false, false);
    const double regular = g.get_width(text);
    g.set_font("Arial", 12, true, false);
    EXPECT_GT(g.get_width(text), regular);
    g.set_font("Courier New", 12, false, false);
    // Monospaced: every character is as wide as any other.
    EXPECT_DOUBLE_EQ(g.get_width("iiii"), g.get_width("WWWW"));
    g.set_font("Arial", 24, false, false);
    EXPECT_GT(g.get_width(text), 1.8 * regular);
}

TEST(WidthGetter, MetricCompatibleFacesStandInForMissingOnes) {
    pdf_width_getter g;
    const std::string text = "Metric compatible 0123456789";
    g.set_font("Arial", 11, false, false);
    const double arial = g.get_width(text);
    g.set_font("Liberation Sans", 11, false, false);
    EXPECT_DOUBLE_EQ(arial, g.get_width(text));
    // A face nobody has is still measured, in the substitute.
    g.set_font("No Such Face Anywhere", 11, false, false);
    EXPECT_GT(g.get_width(text), 0.0);
}

// A face without Chinese or Japanese glyphs (DejaVu Sans) has the
// characters measured in the face a word processor falls back on, whose
// ideographs and kana are an em wide, not in its own missing-glyph box.
TEST(WidthGetter, CharactersTheFaceLacksAreMeasuredInTheFallbackFace) {
    pdf_width_getter g;
    const std::u32string han = U"\u4e2d\u6587\u3002\u3042";  // two ideographs, a full stop, a kana
    EXPECT_NEAR(g.set_width(han, "DejaVu Sans", 10, false, false), 40.0, 0.5);
    EXPECT_NEAR(g.set_width(han, "DejaVu Sans", 10, true, false), 40.0, 0.5);
    // 96 pixels per inch: 10 pt is 13 pixels an em.
    g.set_font("DejaVu Sans", 10, false, false);
    EXPECT_NEAR(g.get_width(han) * 96, 4 * g.em_pixels(), 1.0);
}

TEST(WidthGetter, JoiningScriptsAreMeasuredShaped) {
    // Arabic letters joined in a word are narrower than each on its own,
    // and a mark over a letter takes no room: a reader shapes them so.
    pdf_width_getter g;
    const std::u32string word = U"\u0633\u0644\u0627\u0645";  // salam
    double alone = 0;
    for (char32_t c : word) alone += g.set_width(std::u32string(1, c), "Times New Roman", 12, false, false);
    const double joined = g.set_width(word, "Times New Roman", 12, false, false);
    EXPECT_GT(joined, 0);
    EXPECT_LT(joined, 0.9 * alone);
    const std::u32string marked = U"\u0633\u064E\u0644\u0627\u0645";  // a fatha on the first letter
    EXPECT_NEAR(g.set_width(marked, "Times New Roman", 12, false, false), joined, 0.01);
}

TEST(WidthGetter, CodePageCharactersAreMeasured) {
    pdf_width_getter g;
    g.set_font("Arial", 12, false, false);
    // 0x80 is the euro sign in the code page; bytes above 0x7F are not dropped.
    EXPECT_GT(g.get_width("\x80"), 0.0);
    EXPECT_GT(g.get_width("\xe9t\xe9"), g.get_width("t"));
}

TEST(WidthGetter, OnlyOneMeasurerAtATime) {
    pdf_width_getter g;
    EXPECT_THROW(pdf_width_getter second, tk_mail_assertion);
}

}  // namespace
