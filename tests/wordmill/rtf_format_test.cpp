// The RTF side of the text model: the font table's rows as RTF and the
// control words that switch a run's formatting.
#include <gtest/gtest.h>

#include <string>

#include "RtfFormat.h"

namespace {

// The header's font table and the text model's faces are two tables kept in
// one order: a row out of step would write text in one face and measure it
// in another.
TEST(RtfFontTable, EveryRowNamesTheFaceTheTextIsMeasuredIn) {
    // Rows 2 and 3 share f12, so an id can stand for more than one row. A new table row needs its
    // id here too: a missing entry would be a null pointer, which std::string must not be built
    // from.
    const char* const ids[kFontTableRows] = {"f11", "f10", "f12", "f12", "f20", "f21",
                                             "f22", "f30", "f31", "f40", "f50", "f60"};
    for (int row = 0; row < kFontTableRows; ++row) {
        const std::string rtf = kRtfFontTable[row];
        // With position 0, rfind can match only at the very start, which makes this a prefix test.
        EXPECT_EQ(rtf.rfind(std::string("{\\") + ids[row], 0), 0u) << rtf;
        // The closing ";}" keeps a face from matching a longer name that merely begins with it.
        EXPECT_NE(rtf.find(std::string(" ") + fontTable[row].face + ";}"), std::string::npos) << rtf;
        EXPECT_EQ(rtfFontId(row), ids[row]) << row;
    }
}

// A null word asks for the tag's whole formatting. Sizes go out in half-points, so 12 becomes
// \fs24.
TEST(TagWord, BaseFormattingOfTheTag) {
    TextWord arial(0, 0, 0, nullptr, 12, 1);
    EXPECT_EQ(getTagWord(TagWord(arial, 0), nullptr, 0), "\\f10 \\fs24 \\cf0 \\kerning0 ");

    TextWord times(0, 0, 0, nullptr, 12, 4);
    times.bold = true;
    times.italic = true;
    EXPECT_EQ(getTagWord(TagWord(times, 3), nullptr, 3), "\\b\\i \\f20 \\fs24 \\cf3 \\kerning0 ");

    // Size 0 leaves \fs out. The colour is the tag's own 2, not the 0 passed as the last argument.
    TextWord tiny(0, 0, 0, nullptr, 0, 1);
    EXPECT_EQ(getTagWord(TagWord(tiny, 2), nullptr, 0), "\\f10 \\cf2 \\kerning0 ");
}

TEST(TagWord, SwitchesOnlyWhatDiffers) {
    TextWord base(0, 0, 0, nullptr, 12, 1);
    base.bold = true;
    const TagWord tag(base, 0);

    struct Case {
        const char* what;
        void (*change)(TextWord&);
        int colour;
        const char* want;
    };
    // Sizes are scaled, doubled and then rounded: 9.96 gives 19.92 and so \fs20, while 12 at a
    // sizeScale of 0.95 gives 22.8 and so \fs23.
    const Case cases[] = {
        {"same", [](TextWord&) {}, 0, ""},
        {"plain", [](TextWord& w) { w.bold = false; }, 0, "\\b0 "},
        {"italic", [](TextWord& w) { w.italic = true; }, 0, "\\i "},
        {"raised and lowered",
         [](TextWord& w) {
             // With shiftHalfPoints left alone, both directions fall back to 6.
             w.subscript = true;
             w.superscript = true;
         },
         0, "\\dn6\\up6 "},
        {"raised as far as the PDF raises it",
         [](TextWord& w) {
             w.superscript = true;
             w.shiftHalfPoints = 8;
         },
         0, "\\up8 "},
        {"smaller on the line's baseline stays on it",
         [](TextWord& w) {
             // An explicit 0 means no shift, so it has to stay distinct from the unset value that
             // falls back to 6.
             w.subscript = true;
             w.shiftHalfPoints = 0;
         },
         0, ""},
        {"font", [](TextWord& w) { w.fontRow = kSerifRow; }, 0, "\\f20 "},
        {"size", [](TextWord& w) { w.fontSize = 10; }, 0, "\\fs20 "},
        {"size rounded as readers round", [](TextWord& w) { w.fontSize = 9.96; }, 0, "\\fs20 "},
        {"vertical size", [](TextWord& w) { w.sizeScale = 0.95; }, 0, "\\fs23 "},
        {"colour", [](TextWord&) {}, 5, "\\cf5 "},
        {"all", [](TextWord& w) {
             w.bold = false;
             w.superscript = true;
             w.fontRow = kFixedRow;
         },
         7, "\\b0\\up6 \\f30 \\cf7 "},
    };
    for (const Case& c : cases) {
        TextWord w(0, 0, 0, nullptr, 12, 1);
        w.bold = true;
        c.change(w);
        EXPECT_EQ(getTagWord(tag, &w, c.colour), c.want) << c.what;
    }
}

}  // namespace
