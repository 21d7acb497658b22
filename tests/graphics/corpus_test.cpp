// The page pictures of the sample documents.
#include <gtest/gtest.h>
#include <cairo.h>
#include <poppler/PDFDoc.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BmpProc.h"
#include "PBMOutputDev.h"
#include "pdf_fixture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kCorpus = VARNEL_CORPUS_DIR;

std::unique_ptr<PDFDoc> open_doc(const fs::path& file) {
    fixture::init_poppler();
    // The one encrypted sample opens with its user password; others ignore it.
    const std::optional<GooString> pw = GooString("openpassword");
    // The PDFDoc constructor takes an owner and a user password, and the same one serves for both.
    return std::make_unique<PDFDoc>(std::make_unique<GooString>(file.c_str()), pw, pw);
}

// The sample documents sit in sub-folders by origin; tests name them by file.
fs::path find_in_corpus(const std::string& name) {
    // Stops at the first file whose name, extension included, matches. The iteration order is
    // unspecified, so file names must be unique across the sub-folders.
    for (const auto& e : fs::recursive_directory_iterator(kCorpus))
        if (e.path().filename() == name) return e.path();
    // An empty path means not found; the caller checks for it before opening the document.
    return {};
}

TEST(Corpus, EveryPageIsPaintedAtItsCropBoxSize) {
    if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(kCorpus))
        if (e.path().extension() == ".pdf") files.push_back(e.path());
    ASSERT_FALSE(files.empty());
    PBMOutputDev dev{1.0};
    for (const fs::path& file : files) {
        auto doc = open_doc(file);
        ASSERT_TRUE(doc->isOk()) << file;
        for (int p = 1; p <= doc->getNumPages(); ++p) {
            // At 72 dpi one point becomes one pixel, so the canvas can be checked against the crop
            // box directly.
            doc->displayPage(&dev, p, 72, 72, 0, false, true, false);
            double w = doc->getPageCropWidth(p), h = doc->getPageCropHeight(p);
            // The crop sizes are those of the unturned page. At 90 or 270 degrees a 612 x 792 page
            // has to come out as 792 x 612; at 180 the sides stay.
            if (doc->getPageRotate(p) % 180 != 0) std::swap(w, h);
            const CBmpProc& c = page_canvas();
            ASSERT_TRUE(c.valid()) << file << " page " << p;
            EXPECT_EQ(c.width(), static_cast<int>(w + 0.5)) << file << " page " << p;
            EXPECT_EQ(c.height(), static_cast<int>(h + 0.5)) << file << " page " << p;
        }
    }
}

// Mean difference per sample between our picture and Poppler's renderer on
// pages that hold nothing but images.
double difference_from_poppler(const fs::path& file, int page, const fs::path& dir) {
    // Our side is read from page_canvas(), so the same page must be the last one displayed.
    // Returns -1 when pdftoppm fails or its PNG can't be loaded, a value no real mean can take.
    const fs::path prefix = dir / "ref";
    const std::string cmd = "pdftoppm -r 72 -cropbox -png -singlefile -f " + std::to_string(page) +
                            " -l " + std::to_string(page) + " '" + file.string() + "' '" +
                            prefix.string() + "'";
    if (std::system(cmd.c_str()) != 0) return -1;
    cairo_surface_t* ref = cairo_image_surface_create_from_png((prefix.string() + ".png").c_str());
    // Cairo reports a failed load through the status of a surface it still returns, so that
    // surface is destroyed here too.
    if (cairo_surface_status(ref) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(ref);
        return -1;
    }
    const CBmpProc& c = page_canvas();
    // Only the area both pictures share is compared, which keeps the reads in bounds if the
    // renderers round a page size differently.
    const int w = std::min(c.width(), cairo_image_surface_get_width(ref));
    const int h = std::min(c.height(), cairo_image_surface_get_height(ref));
    const unsigned char* data = cairo_image_surface_get_data(ref);
    const int stride = cairo_image_surface_get_stride(ref);
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Cairo keeps red in bits 16 to 23 and blue in the low byte, the reverse of the
            // canvas. Pure red is 0xFF0000 in the low 24 bits here and 0x0000FF there, and adds 0
            // to the sum.
            const uint32_t r = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
            const uint32_t o = c.GetPixel(x, y);  // 0x00BBGGRR
            sum += std::abs(int((r >> 16) & 0xFF) - int(o & 0xFF)) +
                   std::abs(int((r >> 8) & 0xFF) - int((o >> 8) & 0xFF)) +
                   std::abs(int(r & 0xFF) - int((o >> 16) & 0xFF));
        }
    cairo_surface_destroy(ref);
    return sum / (3.0 * w * h);
}

TEST(Corpus, ImagePagesLookLikePopplersRendering) {
    if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftoppm";
    char tmpl[] = "/tmp/graphics-corpus-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so tmpl has to be a writable array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    struct Case {
        const char* file;
        int page;
    } cases[] = {
        {"cmyk-image.pdf", 1},
        {"imagemagick-images.pdf", 1},
        {"demo-image-rotation.pdf", 1},  // an image turned a quarter
    };
    PBMOutputDev dev{1.0};
    // The images' painting is compared: none is taken out of the canvas.
    dev.imagesAsPictures = false;
    for (const Case& c : cases) {
        const fs::path file = find_in_corpus(c.file);
        ASSERT_FALSE(file.empty()) << c.file << " not in the corpus";
        auto doc = open_doc(file);
        ASSERT_TRUE(doc->isOk()) << c.file;
        doc->displayPage(&dev, c.page, 72, 72, 0, false, true, false);
        const double diff = difference_from_poppler(file, c.page, dir);
        ASSERT_GE(diff, 0) << "could not render " << c.file;
        EXPECT_LT(diff, 8.0) << c.file << " page " << c.page;
    }
    fs::remove_all(dir);
}

}  // namespace
