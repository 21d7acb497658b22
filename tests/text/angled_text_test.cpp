// Text on a slanted baseline: gathered into runs along the baseline and
// kept out of the page's words; straight text is left to the words.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <PDFDoc.h>
#include <gtest/gtest.h>

#include "AngledText.h"
#include "TextPage.h"
#include "text_support.h"

namespace {

// Sends one-page PDFs through the text collector and checks where their text ends up: in the
// slanted runs of page.angled or in page.words. Each case's content stream is wrapped by
// onePagePdf, written to disk, opened and collected into a fresh TextPage, so no runs carry over
// between cases. The cases reuse one file name in turn.
const char* const kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// Non-ASCII characters become '?', so an unexpected one shows up as a mismatch with the expected
// text.
std::string utf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

TEST(AngledText, RunsAlongTheBaselineAndNoWords) {
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> runs;  // their text
        // PDF's y axis points up, so a matrix starting 0.7071 0.7071 rises to the right and gives
        // -45, while 0.866 -0.5 falls and gives 30.
        double degrees;                 // of every run, clockwise as shown
        bool words;                     // the page keeps words
    } cases[] = {
        {"a line at 45 degrees is one run",
         "BT /F1 20 Tf 0.7071 0.7071 -0.7071 0.7071 100 100 Tm (Draft copy) Tj ET", {"Draft copy"}, -45, false},
        {"letters placed one by one, spread out, make one run with blanks",
         "BT /F1 20 Tf 0.866 -0.5 0.5 0.866 100 600 Tm (W) Tj 0 0 Td 30 0 Td (A) Tj 30 0 Td (T) Tj "
         "50 0 Td (D) Tj ET",
         {"W A T D"}, 30, false},
        {"two lines on parallel baselines are two runs",
         "BT /F1 20 Tf 0.866 0.5 -0.5 0.866 100 100 Tm (First) Tj 0 -30 Td (Second) Tj ET",
         {"First", "Second"}, -30, false},
        {"level and upright text are words",
         "BT /F1 12 Tf 72 700 Td (Level) Tj ET BT /F1 12 Tf 0 1 -1 0 300 300 Tm (Upright) Tj ET", {}, 0, true},
        {"a slant of a degree counts as level",
         "BT /F1 12 Tf 0.99985 0.01745 -0.01745 0.99985 72 500 Tm (Nearly) Tj ET", {}, 0, true},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        const auto file = dir.path() / "page.pdf";
        std::ofstream(file, std::ios::binary) << onePagePdf(c.content, "/F1 5 0 R", {kHelvetica});
        auto doc = openPdf(file);
        ASSERT_TRUE(doc->isOk()) << c.what;
        TextPage page;
        collectPage(*doc, 1, page);
        const auto& runs = page.angled.runs();
        // Stops the test on a mismatch, since the loop below indexes c.runs by the number of runs
        // found.
        ASSERT_EQ(runs.size(), c.runs.size()) << c.what;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(utf8(runs[i].text), c.runs[i]) << c.what;
            EXPECT_NEAR(runs[i].degrees, c.degrees, 0.1) << c.what;
            // The slanted matrices only rotate, so the 20 set by Tf must survive. The 12 point
            // cases expect no runs and never get here.
            EXPECT_NEAR(runs[i].size, 20, 0.01) << c.what;
        }
        EXPECT_EQ(page.words != nullptr, c.words) << c.what;
    }
}

}  // namespace
