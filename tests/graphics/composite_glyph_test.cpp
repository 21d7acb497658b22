// Glyphs of an embedded composite TrueType font through the whole output
// device: one the ToUnicode map names is text and is not painted; one it
// does not name stands for no character and is painted into the page
// picture, in the fill colour, where the PDF draws it.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BmpProc.h"
#include "PBMOutputDev.h"
#include "TextPage.h"
#include "pdf_assembly.h"
#include "pdf_fixture.h"

namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The glyph number of a character in the font file.
unsigned glyphOf(const std::string& file, char32_t c) {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    unsigned gid = 0;
    if (FT_Init_FreeType(&lib) == 0 && FT_New_Face(lib, file.c_str(), 0, &face) == 0) {
        gid = FT_Get_Char_Index(face, c);
        FT_Done_Face(face);
    }
    if (lib) FT_Done_FreeType(lib);
    return gid;
}

std::string hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
}

// A page showing glyph `gid` of the font at 50 pt from (20, 100) in red;
// the ToUnicode map names only `named`.
std::string compositePage(const std::string& font, unsigned gid, unsigned named) {
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def /CMapType 2 def "
        "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfchar <" + hex4(named) + "> <0048> endbfchar "
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    return testpdf::assemble({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 9 0 R >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
        "/DescendantFonts [5 0 R] /ToUnicode 8 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 700 /CIDToGIDMap /Identity >>",
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 4 /FontBBox [-1021 -463 1793 1232] "
        "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>",
        fixture::stream_object("/Length1 " + std::to_string(font.size()), font),
        fixture::stream_object("", cmap),
        fixture::stream_object("", "1 0 0 rg BT /F1 50 Tf 20 100 Td <" + hex4(gid) + "> Tj ET"),
    });
}

TEST(CompositeGlyphs, NamedGlyphsAreTextOthersArePainted) {
    if (!std::filesystem::exists(kFontFile)) GTEST_SKIP() << kFontFile << " is not installed";
    std::ifstream in(kFontFile, std::ios::binary);
    const std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const unsigned h = glyphOf(kFontFile, U'H');
    ASSERT_NE(h, 0u);
    struct Case {
        const char* what;
        unsigned named;  // the code the ToUnicode map names
        bool text, painted;
    } cases[] = {
        {"named: the letter H, not painted", h, true, false},
        {"named by nothing: painted, no text", h + 1, false, true},
    };
    for (const Case& c : cases) {
        PBMOutputDev graphics{1.0};
        TextPage text;
        ASSERT_TRUE(fixture::display_whole(compositePage(font, h, c.named), text, graphics)) << c.what;
        EXPECT_EQ(text.words != nullptr, c.text) << c.what;
        // H's stems at 50 pt: x 20 + 5 .. 20 + 10 and 20 + 32 .. 20 + 37
        // from its origin, up to its cap height (36 pt) above the baseline
        // (canvas row 100); its middle between the stems is white.
        const uint32_t red = 0x0000FF;
        int stems = 0;
        for (int y = 70; y < 98; ++y) stems += page_canvas().GetPixel(27, y) == red;
        EXPECT_EQ(stems > 20, c.painted) << c.what << ": " << stems;
        EXPECT_NE(page_canvas().GetPixel(40, 70), red) << c.what;
        page_canvas().Clear();
    }
}

}  // namespace
