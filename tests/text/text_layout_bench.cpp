// Times the text path over every page of one PDF: Poppler drawing the
// characters into a TextPage, then buildLayout. Prints one line of figures.
//   text_layout_bench [file.pdf] [repeats]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <GlobalParams.h>
#include <PDFDoc.h>

#include "TextPage.h"
#include "pdf_width_getter.h"
#include "text_support.h"

// Opens the document once, then takes each page through collectPage and buildLayout on one reused
// TextPage, timing the two steps apart. Counts and times add up over all repeats.
int main(int argc, char** argv) {
    std::string file = argc > 1 ? argv[1] : VARNEL_CORPUS_DIR "/sample-files/GeoTopo-komprimiert.pdf";
    // An argument that is no number gives 0 from atoi: no page is run and the sums stay zero.
    int repeats = argc > 2 ? std::atoi(argv[2]) : 1;
    // Poppler reads its global settings through this pointer, so it is set before the document is
    // opened.
    globalParams = std::make_unique<GlobalParams>();
    globalParams->setErrQuiet(true);
    pdf_width_getter widths;
    auto doc = openPdf(file);
    if (!doc->isOk()) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        return 1;
    }
    using clock = std::chrono::steady_clock;
    double collectMs = 0, layoutMs = 0;
    long words = 0, lines = 0;
    TextPage page;
    for (int r = 0; r < repeats; ++r) {
        for (int n = 1; n <= doc->getNumPages(); ++n) {
            auto t0 = clock::now();
            collectPage(*doc, n, page);
            auto t1 = clock::now();
            // Counted before buildLayout, which leaves page.words null.
            for (TextWord* w = page.words; w; w = w->next) ++words;
            page.buildLayout();
            auto t2 = clock::now();
            // Walked after t2, so this count stays out of the layout time.
            for (TextLine* l = page.lines; l; l = l->pageNext) ++lines;
            collectMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
            layoutMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        }
    }
    // Sums, not averages: 10 pages with 3 repeats print pages=10 beside the figures of 30 page
    // runs.
    std::printf("pages=%d repeats=%d words=%ld lines=%ld collect_ms=%.1f layout_ms=%.1f\n",
                doc->getNumPages(), repeats, words, lines, collectMs, layoutMs);
    return 0;
}
