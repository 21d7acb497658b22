// Character maps trimmed to the codes their fonts can have.
#include <gtest/gtest.h>

#include <Object.h>
#include <GfxFont.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Stream.h>
#include <XRef.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdf_assembly.h"
#include "unicode_maps.h"

namespace {

std::string block(const std::string& entries) { return "1 begincodespacerange <00> <FF> endcodespacerange\n" + entries; }

}  // namespace

TEST(UnicodeMaps, EntriesBeyondTheFontsCodesAreDroppedAsTheCoreReadsThem) {
    const struct {
        const char* name;
        std::string cmap;
        unsigned long max_code;
        std::optional<std::string> kept;  // nothing: left as it is
    } cases[] = {
        {"beyond a simple font's bytes", block("2 beginbfchar <41> <0041> <FFFFF0> <0042> endbfchar"), 0xFF,
         block("2 beginbfchar <41> <0041>  endbfchar")},
        {"the last byte stays", block("1 beginbfchar <FF> <0041> endbfchar"), 0xFF, std::nullopt},
        {"a destination of several characters", block("1 beginbfchar <999999> <00410042> endbfchar"), 0xFF,
         block("1 beginbfchar  endbfchar")},
        {"a composite font's two bytes", "2 beginbfchar <FFFF> <0041> <10000> <0042> endbfchar", 0xFFFF,
         "2 beginbfchar <FFFF> <0041>  endbfchar"},
        {"every block", "1 beginbfchar <100> <0041> endbfchar 1 beginbfchar <20> <0020> <200> <0041> endbfchar",
         0xFF, "1 beginbfchar  endbfchar 1 beginbfchar <20> <0020>  endbfchar"},
        // The core adds up 32-bit values: nine digits wrap to a byte.
        {"codes wrap at 32 bits", "1 beginbfchar <100000041> <0041> endbfchar", 0xFF, std::nullopt},
        // Ranges are cut to the font's codes by the core itself.
        {"ranges stay", "1 beginbfrange <00> <FFFFFF> <0041> endbfrange", 0xFF, std::nullopt},
        {"entries the core skips stay", "2 beginbfchar <ZZ> <0041> <FFFFF0> /A endbfchar", 0xFF, std::nullopt},
        {"comments are no entries", "1 beginbfchar % <FFFFF0> <0041>\n<FFFFF1> <0041> endbfchar", 0xFF,
         "1 beginbfchar % <FFFFF0> <0041>\n endbfchar"},
        // The token after a block's end is taken without a look: this
        // "beginbfchar" opens no block for the core.
        {"no block right after a block", "1 beginbfchar <41> <0041> endbfchar beginbfchar <FFFFF0> <0041> endbfchar",
         0xFF, std::nullopt},
        {"an entry cut short by the end", "1 beginbfchar <FFFFF0>", 0xFF, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(varnel::trim_unicode_map(c.cmap, c.max_code), c.kept);
    }
}

namespace {

std::string stream(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string text(XRef* xref, int num) {
    Object obj = xref->fetch(num, 0);
    if (!obj.isStream()) return {};
    std::string s;
    obj.getStream()->fillString(s);
    return s;
}

}  // namespace

TEST(UnicodeMaps, EachMapIsCutToTheCodesOfTheFontsThatShareIt) {
    if (!globalParams) globalParams = std::make_unique<GlobalParams>();
    const std::string wide = "1 beginbfchar <41> <0062> endbfchar 1 beginbfchar <FFFFF0> <0042> endbfchar";
    const std::string file = testpdf::assemble({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        // Fonts on the page, one of them a direct object.
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R /F2 5 0 R "
        "/F3 << /Type /Font /Subtype /TrueType /BaseFont /Arial /ToUnicode 9 0 R >> /F4 6 0 R /F5 7 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 8 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /ToUnicode 8 0 R >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /ToUnicode 10 0 R >>",
        // Another encoding may have longer codes: its map is left whole.
        "<< /Type /Font /Subtype /Type0 /BaseFont /Y /Encoding /UniJIS-UCS2-H /ToUnicode 11 0 R >>",
        stream(wide),                                                          // 8: two simple fonts
        stream(wide),                                                          // 9: a direct font
        stream("2 beginbfchar <FFFF> <0041> <FFFFF0> <0042> endbfchar"),       // 10: Identity
        stream(wide),                                                          // 11: another encoding
    });
    auto* in = new MemStream(file.data(), 0, static_cast<Goffset>(file.size()), Object(objNull));
    PDFDoc doc(in);
    ASSERT_TRUE(doc.isOk());
    EXPECT_EQ(varnel::trim_unicode_maps(doc), 3);
    XRef* xref = doc.getXRef();
    const std::string kept = "1 beginbfchar <41> <0062> endbfchar 1 beginbfchar  endbfchar";
    EXPECT_EQ(text(xref, 8), kept);
    EXPECT_EQ(text(xref, 9), kept);
    EXPECT_EQ(text(xref, 10), "2 beginbfchar <FFFF> <0041>  endbfchar");
    EXPECT_EQ(text(xref, 11), wide);
    EXPECT_EQ(varnel::trim_unicode_maps(doc), 0);

    // The core reads the trimmed map: code 0x41 is "b".
    Object dict = xref->fetch(4, 0);
    ASSERT_TRUE(dict.isDict());
    std::unique_ptr<GfxFont> font = GfxFont::makeFont(xref, "F1", Ref{4, 0}, dict.getDict());
    ASSERT_TRUE(font);
    CharCode code;
    const Unicode* u = nullptr;
    int length = 0;
    double dx, dy, ox, oy;
    font->getNextChar("A", 1, &code, &u, &length, &dx, &dy, &ox, &oy);
    ASSERT_EQ(length, 1);
    EXPECT_EQ(u[0], 0x62u);
}
