// Right-to-left text from page order into reading order.
#include <gtest/gtest.h>

#include "TextBidi.h"

namespace {

std::vector<TextChar> chars(const std::u32string& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(TextBidi, PageOrderBecomesReadingOrder) {
    const struct {
        const char* what;
        std::u32string page;  // left to right as it stands on the page
        std::u32string reading;
        bool rtl;
    } cases[] = {
        {"Hebrew words", U"םלוע םולש", U"שלום עולם", true},
        {"a Latin word inside right-to-left text keeps its letters' order", U"םלוע world םולש",
         U"שלום world עולם", true},
        {"numbers keep their digits' order", U"2024 הנש", U"שנה 2024", true},
        {"a right-to-left run inside a left-to-right line", U"see םולש here", U"see שלום here", false},
        // the fatha drawn after the letter it sits on stays behind it
        {"combining marks follow their letter", U"\u0628\u062D\u064E", U"\u062D\u064E\u0628", true},
        {"text without right-to-left letters is left alone", U"plain (text) 12", U"plain (text) 12", false},
    };
    for (const auto& c : cases) {
        bool rtl = !c.rtl;
        EXPECT_EQ(readingOrder(chars(c.page), rtl), chars(c.reading)) << c.what;
        EXPECT_EQ(rtl, c.rtl) << c.what;
    }
}
