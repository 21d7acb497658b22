// Type 3 glyphs through the whole output device: a glyph that names a
// character becomes text and is not painted; one that names none is
// painted into the page picture and is no text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BmpProc.h"
#include "PBMOutputDev.h"
#include "TextPage.h"
#include "pdf_assembly.h"
#include "pdf_fixture.h"

namespace {

// Glyph /A draws a square on the left of its cell, /g7 (a name no table
// knows) one on the right, and /a67 (named after its own code, as bitmap
// fonts made from TeX's fonts name theirs) one on the left; in a red fill.
std::string type3_page(const std::string& shown) {
    const std::string squareLeft = "1000 0 0 0 1000 1000 d1 0 0 400 1000 re f";
    const std::string squareRight = "1000 0 0 0 1000 1000 d1 600 0 400 1000 re f";
    const std::string content = "1 0 0 rg BT /T3 50 Tf 20 100 Td (" + shown + ") Tj ET";
    return testpdf::assemble({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /T3 4 0 R >> >> "
        "/Contents 7 0 R >>",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /A 5 0 R /g7 6 0 R /a67 5 0 R >> "
        "/Encoding << /Type /Encoding /Differences [65 /A /g7 /a67] >> "
        "/FirstChar 65 /LastChar 67 /Widths [1000 1000 1000] /Resources << >> >>",
        fixture::stream_object("", squareLeft),
        fixture::stream_object("", squareRight),
        fixture::stream_object("", content),
    });
}

TEST(Type3Glyphs, CharactersAreTextGlyphsWithoutOneArePainted) {
    struct Case {
        const char* what;
        const char* shown;
        std::string text;       // the page's characters
        bool leftPainted;       // the square of /A, in the first cell
        bool rightPainted;      // the square of /g7, in the second cell
    } cases[] = {
        {"a glyph named A is the letter A, unpainted", "A", "A", false, false},
        {"an unknown glyph name is painted and no text", "B", "", false, true},
        {"both in one string", "AB", "A", false, true},
        // Beside glyphs that name nothing, one named after its code is
        // painted too; a font of such names alone is read as text.
        {"a glyph named after its own code, in a font that paints", "C", "", true, false},
    };
    for (const Case& c : cases) {
        PBMOutputDev graphics{1.0};
        TextPage text;
        ASSERT_TRUE(fixture::display_whole(type3_page(c.shown), text, graphics)) << c.what;

        std::string chars;
        for (const TextWord* w = text.words; w; w = w->next) {
            for (int i = 0; i < w->len; ++i) chars += static_cast<char>(w->text[i]);
            // Placed where the string starts, on its baseline.
            EXPECT_NEAR(w->xMin, 20, 0.5) << c.what;
            EXPECT_NEAR(w->yBase, 100, 0.5) << c.what;
        }
        EXPECT_EQ(chars, c.text) << c.what;
        // Cell k spans x 20 + 50k .. 70 + 50k, y 50 .. 100 on the canvas.
        const uint32_t red = 0x0000FF;
        EXPECT_EQ(page_canvas().GetPixel(30, 75) == red, c.leftPainted) << c.what;
        const int second = std::string(c.shown).size() > 1 ? 110 : 60;
        EXPECT_EQ(page_canvas().GetPixel(second, 75) == red, c.rightPainted) << c.what;
        page_canvas().Clear();
    }
}

}  // namespace
