// The text path on real PDFs: small pages written here and displayed by
// Poppler, and every page of the sample documents checked for a sound
// structure after the layout step.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <PDFDoc.h>
#include <gtest/gtest.h>

#include "TextPage.h"
#include "text_support.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<PDFDoc> writeAndOpen(const ScratchDir& dir, const std::string& pdf) {
    fs::path file = dir.path() / "page.pdf";
    std::ofstream(file, std::ios::binary) << pdf;
    auto doc = openPdf(file);
    EXPECT_TRUE(doc->isOk());
    return doc;
}

std::vector<const TextWord*> allWords(const TextPage& page) {
    std::vector<const TextWord*> out;
    for (TextLine* l = page.lines; l; l = l->pageNext)
        for (TextWord* w = l->words; w; w = w->next) out.push_back(w);
    return out;
}

const TextWord* findWord(const TextPage& page, const std::string& text) {
    for (const TextWord* w : allWords(page))
        if (utf8(*w) == text) return w;
    return nullptr;
}

const char* const kType3 =
    "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 %s 0 0]"
    " /CharProcs << /m 6 0 R >> /Encoding << /Type /Encoding /Differences [109 /m] >>"
    " /FirstChar 109 /LastChar 109 /Widths [500] /Resources << >> >>";

std::string type3Font(const char* yScale) {
    char buf[512];
    std::snprintf(buf, sizeof buf, kType3, yScale);
    return buf;
}

const std::string kGlyphProc = "500 0 d0 0 0 400 500 re f";
const std::string kGlyph =
    "<< /Length " + std::to_string(kGlyphProc.size()) + " >>\nstream\n" + kGlyphProc + "\nendstream";

TEST(PdfText, FontsFragmentsDuplicatesAndLigatures) {
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /L def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "1 beginbfchar <AE> <00660069> endbfchar\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    const std::string content =
        "BT /F2 12 Tf 72 700 Td (Italic) Tj ET\n"
        "BT /F1 12 Tf 72 650 Td [(Hel) -20 (lo)] TJ ET\n"      // one word in two pieces
        "BT /F1 12 Tf 318 600 Td (lo) Tj -18 0 Td (Hel) Tj ET\n"  // pieces in reverse order
        "BT /F1 12 Tf 72 550 Td (Bold) Tj ET\n"
        "BT /F1 12 Tf 72.2 550 Td (Bold) Tj ET\n"               // drawn twice for weight
        "BT /F4 12 Tf 72 450 Td (\\256x) Tj ET\n"
        "BT /F3 12 Tf 300 450 Td (mmm) Tj ET\n";
    ScratchDir dir;
    auto doc = writeAndOpen(
        dir, onePagePdf(content, "/F1 5 0 R /F2 7 0 R /F3 8 0 R /F4 9 0 R",
                        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", kGlyph,
                         "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic >>", type3Font("0.002"),
                         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 10 0 R >>",
                         "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap +
                             "\nendstream"}));
    TextPage page;
    collectPage(*doc, 1, page);
    EXPECT_DOUBLE_EQ(page.pageWidth, 612);
    page.buildLayout();

    const TextWord* italic = findWord(page, "Italic");
    ASSERT_NE(italic, nullptr);
    EXPECT_EQ(italic->fontRow, kSerifRow);
    EXPECT_TRUE(italic->italic);
    EXPECT_FALSE(italic->bold);
    EXPECT_DOUBLE_EQ(italic->yBase, 792 - 700);
    ASSERT_NE(italic->font, nullptr);
    EXPECT_GT(italic->font->avgWidth, 0.2);
    // A word ends at a gap of a tenth of the size (TeX's thin space), or
    // less in a narrow face.
    EXPECT_DOUBLE_EQ(italic->font->minSpaceWidth, std::min(italic->font->avgWidth * 0.3, 0.1));

    // Adjacent pieces make one word; reversed pieces two words of one line.
    const TextWord* hello = findWord(page, "Hello");
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(hello->charLen, 5);
    std::vector<std::string> at600;
    for (TextLine* l = page.lines; l; l = l->pageNext)
        if (l->yBase == 792 - 600)
            for (TextWord* w = l->words; w; w = w->next) at600.push_back(utf8(*w));
    EXPECT_EQ(at600, (std::vector<std::string>{"Hel", "lo"}));

    int bold = 0;
    for (const TextWord* w : allWords(page)) bold += utf8(*w).find("Bold") != std::string::npos;
    EXPECT_EQ(bold, 1);
    EXPECT_NE(findWord(page, "Bold"), nullptr);

    const TextWord* fix = findWord(page, "fix");
    ASSERT_NE(fix, nullptr);
    EXPECT_NEAR(fix->xRight[0] - fix->xMin, fix->xRight[1] - fix->xRight[0], 1e-9);

    // Type 3 glyphs without boxes (d0) tell nothing of their height: the
    // size is the one the PDF gives.
    const TextWord* mmm = findWord(page, "mmm");
    ASSERT_NE(mmm, nullptr);
    EXPECT_NEAR(mmm->fontSize, 12, 1e-9);
}

// A Type 3 font with glyphs m, p and l whose d1 boxes are given in glyph
// units (x-height, descender, ascender), under a font matrix of scale k.
std::vector<std::string> type3Letters(double k, int xHeight, int descender, int ascender) {
    auto proc = [](int bottom, int top) {
        const std::string body = "0 0 0 " + std::to_string(bottom) + " 10 " + std::to_string(top) + " d1 0 0 10 " +
                                 std::to_string(top) + " re f";
        return "<< /Length " + std::to_string(body.size()) + " >>\nstream\n" + body + "\nendstream";
    };
    char font[512];
    std::snprintf(font, sizeof font,
                  "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix [%g 0 0 %g 0 0]"
                  " /CharProcs << /m 6 0 R /p 7 0 R /l 8 0 R >>"
                  " /Encoding << /Type /Encoding /Differences [108 /l /m 112 /p] >>"
                  " /FirstChar 108 /LastChar 112 /Widths [300 800 0 0 500] /Resources << >> >>",
                  k, k);
    return {font, proc(0, xHeight), proc(-descender, xHeight), proc(0, ascender)};
}

TEST(PdfText, Type3SizeIsTheSizeTheGlyphsAreDrawnAt) {
    struct Case {
        const char* what;
        std::vector<std::string> font;
        const char* size;  // the Tf operand
        double want;
    };
    const Case cases[] = {
        // A TeX bitmap font at 10 pt from 600 dpi pixels, 83 to the em:
        // the matrix scales pixels to the font size.
        {"bitmap, pixels scaled to the size", type3Letters(72.0 / 600 / 10, 36, 16, 57), "10", 10},
        {"outlines in thousandths of an em", type3Letters(0.001, 430, 190, 690), "12", 12},
        // Pixels under a unit matrix and a font size of one pixel.
        {"bitmap, size of a pixel", type3Letters(1, 36, 16, 57), "0.12", 0.12 * 73 / 0.9},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::vector<std::string> objects = c.font;
        auto doc = writeAndOpen(dir, onePagePdf(std::string("BT /F3 ") + c.size + " Tf 300 450 Td (mlp) Tj ET",
                                                "/F3 5 0 R", objects));
        TextPage page;
        collectPage(*doc, 1, page);
        ASSERT_NE(page.words, nullptr) << c.what;
        EXPECT_NEAR(page.words->fontSize, c.want, 0.01) << c.what;
    }
}

// Every line is reachable once from the bands and once in page order, and its
// text is exactly its words' characters with the inserted spaces.
void checkStructure(const TextPage& page, const std::string& where, size_t charsBefore) {
    ASSERT_EQ(page.words, nullptr) << where;
    std::set<const TextLine*> inBands;
    size_t chars = 0;
    for (TextBand* band = page.bands; band; band = band->next) {
        ASSERT_NE(band->blocks, nullptr) << where;
        std::vector<const TextLine*> chain;
        for (TextLine* l = band->lines; l; l = l->bandNext) chain.push_back(l);
        std::vector<const TextLine*> owned;
        for (TextBlock* b = band->blocks; b; b = b->next) {
            ASSERT_NE(b->lines, nullptr) << where;
            // Vertical text never shares a block: it becomes one text box.
            if (b->lines->vertical()) EXPECT_EQ(b->lines->next, nullptr) << where;
            for (TextLine* l = b->lines; l; l = l->next) owned.push_back(l);
        }
        EXPECT_EQ(chain, owned) << where << ": reading chain differs from the blocks' lines";
        for (const TextLine* l : owned) {
            EXPECT_TRUE(inBands.insert(l).second) << where;
            ASSERT_NE(l->words, nullptr) << where;
            int expect = 0;
            const TextWord* last = nullptr;
            for (const TextWord* w = l->words; w; w = w->next) {
                expect += w->len + (w->spaceAfter && w->next ? 1 : 0);
                chars += w->len;
                last = w;
            }
            EXPECT_EQ(last, l->lastWord) << where;
            EXPECT_EQ(l->len, expect) << where;
            EXPECT_EQ(l->text.size(), static_cast<size_t>(l->len)) << where;
            EXPECT_EQ(l->xRight.size(), static_cast<size_t>(l->len)) << where;
        }
    }
    std::set<const TextLine*> inPage;
    for (TextLine* l = page.lines; l; l = l->pageNext) EXPECT_TRUE(inPage.insert(l).second) << where;
    EXPECT_EQ(inPage, inBands) << where;
    EXPECT_LE(chars, charsBefore) << where;
}

TEST(PdfText, SampleDocumentsGiveSoundStructures) {
    const fs::path folder = fs::path(VARNEL_CORPUS_DIR) / "sample-files";
    if (!fs::exists(folder)) GTEST_SKIP() << "no corpus at " << folder;
    size_t pages = 0, lines = 0, vertical = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".pdf") continue;
        auto doc = openPdf(entry.path());
        if (!doc->isOk()) continue;  // the encrypted sample needs its password
        TextPage page;
        for (int n = 1; n <= doc->getNumPages(); ++n) {
            collectPage(*doc, n, page);
            size_t chars = 0;
            for (TextWord* w = page.words; w; w = w->next) {
                ASSERT_GE(w->len, 1);
                chars += w->len;
            }
            page.buildLayout();
            checkStructure(page, entry.path().filename().string() + " page " + std::to_string(n), chars);
            if (HasFatalFailure()) return;
            ++pages;
            for (TextLine* l = page.lines; l; l = l->pageNext) {
                ++lines;
                vertical += l->vertical();
            }
        }
    }
    EXPECT_GT(pages, 100u);
    EXPECT_GT(lines, 1000u);
    EXPECT_GT(vertical, 0u);  // the rotated sample has vertical text
}

}  // namespace
