/*
 * Makes inputs for the text tests and turns results back into comparable strings. Words come
 * straight from makeWord, or from a real page: onePagePdf assembles the PDF bytes, openPdf opens
 * them once they are in a file, and collectPage plays a page through CollectDev, which hands the
 * characters to a TextPage. The utf8 overloads make words and lines readable for comparison.
 * Unless TEXT_SUPPORT_NO_MAIN is defined, main sets up globalParams and a width getter before the
 * tests run.
 */
#include "text_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <GfxState.h>
#include <GlobalParams.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <gtest/gtest.h>

#include "pdf_assembly.h"
#include "pdf_width_getter.h"

TextWord* makeWord(const std::u32string& text, double x, double yBase, double size,
                   TextFontInfo* font, int charPos, double advance) {
    // Zero is a valid advance and puts all characters at x; size 12 without an advance gives 6 per
    // character.
    if (advance < 0) advance = 0.5 * size;
    // Allocated with plain new and not freed here, so the pointer's receiver has to see to its
    // lifetime.
    auto* w = new TextWord(x, yBase, charPos, font, size);
    for (size_t i = 0; i < text.size(); ++i)
        w->addChar(nullptr, x + static_cast<double>(i) * advance, yBase, advance, 0, text[i]);
    w->charLen = static_cast<int>(text.size());
    return w;
}

// Encodes by hand, one to four bytes per character. len must not exceed text.size(), since the
// index is unchecked.
std::string utf8(const std::vector<TextChar>& text, int len) {
    std::string out;
    for (int i = 0; i < len; ++i) {
        TextChar c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // U+00E9 gives C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC gives E2 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // U+1F600 gives F0 9F 98 80.
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string utf8(const TextWord& word) { return utf8(word.text, word.len); }
std::string utf8(const TextLine& line) { return utf8(line.text, line.len); }

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnel-text-XXXXXX").string();
    // mkdtemp overwrites the six X in place, so path_ is taken from pattern only afterwards.
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code overload does not throw on a failed removal; an exception leaving a
    // destructor would end the program.
    std::filesystem::remove_all(path_, ec);
}

std::string onePagePdf(const std::string& content, const std::string& fontResources,
                       const std::vector<std::string>& extraObjects) {
    // Object numbers follow from the position: index 0 is object 1, so the references 2 0 R, 3 0 R
    // and 4 0 R depend on this order. /Length counts the content alone, without the line feeds
    // around it.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << " +
            fontResources + " >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    objects.insert(objects.end(), extraObjects.begin(), extraObjects.end());

    return testpdf::assemble(objects);
}

std::unique_ptr<PDFDoc> openPdf(const std::filesystem::path& file) {
    // A failed load does not give null: PDFDoc keeps the error and isOk() answers false.
    return std::make_unique<PDFDoc>(std::make_unique<GooString>(file.string()));
}

namespace {

// Forwards the core's text callbacks to a TextPage, the way the RTF device does.
class CollectDev : public OutputDev {
public:
    explicit CollectDev(TextPage& page) : page_(page) {}
    // Device y grows downwards from the top of the page.
    bool upsideDown() override { return true; }
    // Makes Poppler call drawChar for each character instead of drawString for a whole string.
    bool useDrawChar() override { return true; }
    // Type 3 glyphs then arrive as characters too, rather than as the drawing operators of their
    // procedures.
    bool interpretType3Chars() override { return false; }
    bool needNonText() override { return false; }
    void startPage(int, GfxState* state, XRef*) override { page_.startPage(state); }
    void updateFont(GfxState* state) override { page_.updateFont(state); }
    void beginString(GfxState* state, const GooString*) override {
        page_.beginWord(state, state->getCurX(), state->getCurY());
    }
    void endString(GfxState*) override { page_.endWord(); }
    void drawChar(GfxState* state, double x, double y, double dx, double dy, double, double,
                  CharCode code, int, const Unicode* u, int uLen) override {
        page_.addChar(state, x, y, dx, dy, code, u, uLen);
    }

private:
    // Not owned; the page must outlive the device.
    TextPage& page_;
};

}  // namespace

void collectPage(PDFDoc& doc, int pageNo, TextPage& page) {
    CollectDev dev(page);
    // At 72 dpi one device unit is one point, so positions compare directly with PDF coordinates.
    doc.displayPage(&dev, pageNo, 72, 72, 0, true, false, false);
}

#ifndef TEXT_SUPPORT_NO_MAIN
// The width getter and the core's settings live for the whole test run, as
// they do for a conversion.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    globalParams = std::make_unique<GlobalParams>();
    globalParams->setErrQuiet(true);
    pdf_width_getter widths;
    return RUN_ALL_TESTS();
}
#endif
