// Embedded encodings of composite fonts bounded before the core reads them.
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

#include "encoding_maps.h"
#include "pdf_assembly.h"

namespace {

// The leading count stays 1 however many entries are passed. With empty entries two spaces remain
// between the keywords, which is what is left when a block's sole entry is dropped.
std::string ranges(const std::string& entries) { return "1 begincidrange " + entries + " endcidrange"; }

}  // namespace

// A range maps consecutive codes to consecutive CIDs, and the cut falls where the CID would pass
// 65535. From <0100> at CID 65000 there is room for 535 more, 0x217, so the last code is 0x0100 +
// 0x217 = 0x0317. A range starting at 70000 has no usable code and goes entirely, while <0000> to
// <FFFF> from 0 ends exactly on 65535 and stays.
TEST(EncodingMaps, RangesAreCutWhereTheyStopNamingGlyphs) {
    const struct {
        const char* name;
        std::string cmap;
        std::optional<std::string> bounded;  // nothing: left as it is
    } cases[] = {
        {"every 4-byte code", ranges("<00000000> <FFFFFFFF> 0"), ranges("<00000000> <0000FFFF> 0")},
        {"cut at CID 65535", ranges("<0100> <FFFF> 65000"), ranges("<0100> <0317> 65000")},
        {"a whole 2-byte range stays", ranges("<0000> <FFFF> 0"), std::nullopt},
        {"real ranges stay", "2 begincidrange <8140> <817E> 633 <81308130> <81308139> 7716 endcidrange",
         std::nullopt},
        // The core's loop over 256-code tables wraps after the last one.
        {"the last 4-byte codes", ranges("<FFFFFF00> <FFFFFFFF> 5"), ranges("")},
        {"CIDs past any font", ranges("<0041> <0042> 70000"), ranges("")},
        {"single codes stay", "1 begincidchar <FFFFFFFF> 3 endcidchar", std::nullopt},
        // The token after a block's end is taken without a look: this
        // "begincidrange" opens no block for the core.
        {"no block right after a block",
         ranges("<00> <01> 0") + " begincidrange <00000000> <FFFFFFFF> 0 endcidrange", std::nullopt},
        {"an entry cut short by the end", "1 begincidrange <00000000> <FFFFFFFF>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An unchanged map must come back as nullopt; returning an equal copy of the text would
        // fail here.
        EXPECT_EQ(varnel::bound_encoding_map(c.cmap), c.bounded);
    }
}

// Every entry starts at CID 0 and ends at 65535, so the CID limit cuts none of them and a loss can
// come only from the table cap.
TEST(EncodingMaps, WideCodeTablesAreCappedPerMap) {
    // Each entry spans 256 tables of 4-byte codes; the map may have
    // kMaxCodeTables of them.
    std::string entries;
    const int fit = static_cast<int>(varnel::kMaxCodeTables / 256);
    // The loop runs to fit inclusive, one entry more than the cap holds. Entry i covers 65536
    // codes, <i0000> to <iFFFF>, which is 256 tables of 256 codes.
    for (int i = 0; i <= fit; ++i) {
        char entry[48];
        std::snprintf(entry, sizeof entry, "<%04X0000> <%04XFFFF> 0\n", i, i);
        entries += entry;
    }
    bool lost = false;
    const std::optional<std::string> bounded = varnel::bound_encoding_map(ranges(entries), &lost);
    ASSERT_TRUE(bounded);
    EXPECT_TRUE(lost);
    char last[48];
    std::snprintf(last, sizeof last, "<%04X0000>", fit);
    // The entry past the cap is gone, while the first one below is still there uncut.
    EXPECT_EQ(bounded->find(last), std::string::npos);
    EXPECT_NE(bounded->find("<00000000> <0000FFFF> 0"), std::string::npos);
}

namespace {

// /Length counts the data alone, without the newline put before endstream.
std::string stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

}  // namespace

TEST(EncodingMaps, TheCoreReadsTheBoundedMapsOfADocument) {
    // The core reads its settings through this global, so it must exist before a document is
    // opened. One made earlier in the same process is kept.
    if (!globalParams) globalParams = std::make_unique<GlobalParams>();
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap %s endcmap end end";
    // The template is itself the format string, so it may hold no percent sign besides the one %s.
    // Text beyond 511 characters would be cut off silently.
    auto map = [&](const std::string& entries) {
        char text[512];
        std::snprintf(text, sizeof text, cmap.c_str(), entries.c_str());
        return std::string(text);
    };
    // References follow position in the list: fonts are objects 4 and 5, their maps 6 and 7, and
    // both share descendant font 8. Inserting an object means renumbering these and the fetches
    // below.
    const std::string file = testpdf::assemble({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /A /Encoding 6 0 R /DescendantFonts [8 0 R] >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /B /Encoding 7 0 R /DescendantFonts [8 0 R] >>",
        // Two maps whose /UseCMap name each other.
        stream("/Type /CMap /UseCMap 7 0 R", map(ranges("<0000> <00FF> 0"))),
        stream("/Type /CMap /UseCMap 6 0 R", map("1 begincidchar <0100> 9 endcidchar")),
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /A /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
        "/Supplement 0 >> >>",
    });
    // MemStream reads from the string's memory without copying, so file must outlive doc. The
    // document takes ownership of the stream, which is why nothing deletes it here.
    auto* in = new MemStream(file.data(), 0, static_cast<Goffset>(file.size()), Object(objNull));
    PDFDoc doc(in);
    ASSERT_TRUE(doc.isOk());
    // Both maps are within the range limits, so the one change counted is for the /UseCMap loop.
    // The second call returning 0 shows that the change is held in doc and leaves nothing more to
    // do.
    EXPECT_EQ(varnel::bound_encoding_maps(doc), 1);
    EXPECT_EQ(varnel::bound_encoding_maps(doc), 0);

    XRef* xref = doc.getXRef();
    // Each font reads two-byte codes through its map and the map it uses.
    const struct {
        int font;
        const char* bytes;
        CharCode cid;
    } reads[] = {{4, "\x00\x41", 0x41}, {4, "\x01\x00", 9}, {5, "\x01\x00", 9}};
    // Font 4 finds code 0041 in its own map 6, and 0100 as CID 9 only through map 7, so that link
    // must survive breaking the loop. Font 5 has 0100 in map 7 directly.
    for (const auto& r : reads) {
        SCOPED_TRACE(r.font);
        Object dict = xref->fetch(r.font, 0);
        std::unique_ptr<GfxFont> font = GfxFont::makeFont(xref, "F", Ref{r.font, 0}, dict.getDict());
        ASSERT_TRUE(font);
        CharCode cid;
        const Unicode* u;
        int uLen;
        double dx, dy, ox, oy;
        // The length is passed as 2 because the codes contain zero bytes. The return value is the
        // number of bytes used, so 2 confirms that the code was read as two bytes.
        EXPECT_EQ(font->getNextChar(r.bytes, 2, &cid, &u, &uLen, &dx, &dy, &ox, &oy), 2);
        EXPECT_EQ(cid, r.cid);
    }
}
