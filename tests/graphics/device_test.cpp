// The graphics device and image export, driven by Poppler on tiny PDFs.
#include <gtest/gtest.h>
#include <poppler/GfxState.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BmpProc.h"
#include "PBMOutputDev.h"
#include "image_limits.h"
#include "jpeg_encoder.h"
#include "pdf_fixture.h"
#include "pdf_uline_processor.h"
#include "wm_settings.h"

namespace {

// 0x00BBGGRR
constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlue = 0xFF0000, kBlack = 0;

// A canvas pixel and the colour expected there. Canvas rows count down from the top while PDF y
// counts up, so on the 200-point test page y = 50 lies at row 150.
struct Probe {
    int x, y;
    uint32_t colour;
};

// GoogleTest builds a new fixture, and so a new device, for each test. The settings and the canvas
// are global and outlive it, which is why TearDown resets both; a test may change settings()
// without restoring them.
class DeviceTest : public ::testing::Test {
protected:
    void TearDown() override {
        settings() = wm_settings{};
        page_canvas().Clear();
    }
    // Draws a one-page PDF with the given content stream; the first entry of xobjects is reached
    // as /Im0. A failed ASSERT leaves only this helper, so the calling test still goes on to its
    // probes.
    void render(const std::string& content, const std::vector<std::string>& xobjects = {}) {
        ASSERT_TRUE(fixture::display(fixture::make_pdf(content, xobjects), dev));
        ASSERT_TRUE(page_canvas().valid());
    }
    // Uses EXPECT rather than ASSERT so that one run reports each wrong pixel of a case.
    void expect(const std::vector<Probe>& probes, const std::string& what) {
        for (const Probe& p : probes)
            EXPECT_EQ(page_canvas().GetPixel(p.x, p.y), p.colour)
                << what << " at (" << p.x << ", " << p.y << ")";
    }
    PBMOutputDev dev{1.0};
};

TEST_F(DeviceTest, PageStartsWhiteAtPageSize) {
    render("");
    EXPECT_EQ(page_canvas().width(), 200);
    EXPECT_EQ(page_canvas().height(), 200);
    expect({{0, 0, kWhite}, {199, 199, kWhite}}, "empty page");
    EXPECT_EQ(dev.pageNumber(), 1);
}

TEST_F(DeviceTest, PathsClipsAndFills) {
    // In the miter cases the corner at (80, 100) has an angle of about 26.6 degrees, so miter
    // length over line width is 1 / sin(13.3) = 4.35. That is under the default limit of 10 but
    // over the limit of 2 set by "2 M". With half a width of 5 the tip lies 21.8 points from the
    // corner, near canvas (101, 105): (95, 104) is inside it and (103, 104) is past it.
    struct Case {
        const char* what;
        const char* content;
        std::vector<Probe> probes;
    } cases[] = {
        {"clip of two disjoint rectangles is their union",
         "10 10 20 20 re 100 10 20 20 re W n 0 0 1 rg 0 0 200 200 re f",
         {{15, 180, kBlue}, {110, 180, kBlue}, {60, 180, kWhite}, {15, 100, kWhite}}},
        {"even-odd clip leaves the inner square out",
         "10 10 100 100 re 40 40 40 40 re W* n 0 0 1 rg 0 0 200 200 re f",
         {{20, 180, kBlue}, {60, 140, kWhite}}},
        {"filled triangle gets a 1-pixel outline in its fill colour",
         "1 0 0 rg 10 10 m 110 10 l 10 110 l f",
         {{50, 189, kRed}, {50, 190, kRed}, {50, 191, kWhite}, {120, 189, kWhite}}},
        {"a fill of two subpaths gets no outline",
         "1 0 0 rg 10 10 m 110 10 l 10 110 l h 150 10 m 190 10 l 150 50 l h f",
         {{50, 189, kRed}, {50, 190, kWhite}, {160, 185, kRed}}},
        {"even-odd fill of nested squares leaves a hole",
         "1 0 0 rg 10 10 100 100 re 40 40 40 40 re f*",
         {{20, 180, kRed}, {60, 140, kWhite}}},
        {"line width that transforms to 0.3 pixels draws 1 pixel",
         "0.3 w 10 100 m 100 100 l 100 150 l S",
         {{50, 100, kBlack}, {50, 99, kWhite}, {50, 101, kWhite}, {9, 100, kWhite}}},
        {"wide stroke has flat ends",
         "0 0 1 RG 5 w 20 100 m 80 100 l 80 160 l S",
         {{20, 100, kBlue}, {19, 100, kWhite}, {50, 98, kBlue}, {50, 102, kBlue},
          {50, 103, kWhite}}},
        // Paths with a slanted segment: they are painted, not held back as
        // rule or box shapes.
        {"a sharp corner within the miter limit is mitred to its tip",
         "0 0 1 RG 10 w 20 100 m 80 100 l 20 130 l S",
         {{95, 104, kBlue}, {103, 104, kWhite}}},
        {"a corner sharper than the miter limit allows is bevelled",
         "0 0 1 RG 10 w 2 M 20 100 m 80 100 l 20 130 l S",
         {{80, 101, kBlue}, {95, 104, kWhite}}},
        {"a round join rounds the corner off",
         "0 0 1 RG 10 w 1 j 20 100 m 80 100 l 20 130 l S",
         {{84, 102, kBlue}, {95, 104, kWhite}}},
        {"a closed path is joined where it closes",
         "0 0 1 RG 10 w 50 50 m 150 50 l 150 150 l h S",
         {{42, 154, kBlue}, {34, 154, kWhite}}},
        {"an open path that returns to its start has caps there, no join",
         "0 0 1 RG 10 w 50 50 m 150 50 l 150 150 l 50 50 l S",
         {{42, 154, kWhite}}},
        {"projecting caps reach half the width past the ends",
         "0 0 1 RG 10 w 2 J 20 100 m 80 100 l 90 120 l S",
         {{16, 104, kBlue}, {14, 100, kWhite}}},
        {"round caps are half discs",
         "0 0 1 RG 10 w 1 J 20 100 m 80 100 l 90 120 l S",
         {{16, 100, kBlue}, {15, 96, kWhite}}},
        {"curves are flattened through their middle",
         "0 0 1 RG 2 w 20 100 m 20 160 180 160 180 100 c S",
         {{100, 55, kBlue}, {100, 100, kWhite}}},
        {"clip is restored with the graphics state",
         "q 0 0 10 10 re W n Q 0 1 0 rg 50 50 m 70 50 l 50 70 l f",
         {{55, 145, 0x00FF00}}},
        {"a polygon reaching far off the page still fills its part on the page",
         "0 0 1 rg -10000 0 m 100 0 l 100 100 l f",
         {{90, 190, kBlue}, {20, 199, kBlue}}},
    };
    // One device draws all cases, so each page has to start with a white canvas and a full clip.
    // Several contents set a clip without q and Q, and it would cut into the later cases if it
    // survived.
    for (const Case& c : cases) {
        render(c.content);
        expect(c.probes, c.what);
    }
}

TEST_F(DeviceTest, DrawPrimitivesOffPaintsNoPathsAndIgnoresClips) {
    // Must be set before render(), as the device is to see it while the page is drawn.
    settings().drawPrimitives = false;
    // The image covers the page: the clip that would limit it is ignored.
    render("10 10 20 20 re W n 1 0 0 rg 0 0 50 50 re f 2 w 0 0 1 RG 0 50 m 200 70 l S "
           "q 200 0 0 100 0 100 cm BI /W 1 /H 1 /CS /G /BPC 8 /F /AHx ID 00> EI Q");
    // (25, 175) lies in the red square and inside the clip, so only the setting keeps it white.
    // The slanted line passes y = 60 at x = 100, which is row 140. (100, 88) is outside the clip
    // of 10 to 30 yet black, which shows that the clip was ignored for the image.
    expect({{25, 175, kWhite}, {100, 88, kBlack}, {100, 140, kWhite}}, "no primitives");
}

TEST_F(DeviceTest, FlatPathsGoToTheUnderlineDetector) {
    // The two cases differ only in drawPrimitives: detection of the underline must work either
    // way, and the rule must not turn into pixels in either.
    struct Case {
        bool primitives;
        bool paintedAtFlush;
    } cases[] = {{true, false}, {false, false}};
    for (const Case& c : cases) {
        settings().drawPrimitives = c.primitives;
        pdf_uline_processor det;
        // Text at y = 100 from x = 50 to 120, then a 1.5-point rule below it
        // and one far from any text.
        det.set_text_xy(50, 120, 100);
        render("0 0 1 RG 1.5 w 50 99 m 120 99 l S");
        // The rule at PDF y = 99 lies at row 101, one row below the text's y of 100, and x = 60 is
        // within its span of 50 to 120.
        EXPECT_TRUE(det.is_underline(60, 100)) << c.primitives;
        EXPECT_TRUE(dev.shapes().empty()) << "an underline is no shape";
        det.flush();
        EXPECT_EQ(page_canvas().GetPixel(80, 101) != kWhite, c.paintedAtFlush);

        // No text near: withheld, then at the page's end a shape (when
        // primitives are drawn), never pixels.
        render("0 0 1 RG 1.5 w 50 49 m 120 49 l S");
        // The second rule is at row 151, about 50 rows below the text, so it can't be an
        // underline. What became of it is checked only after the flush.
        det.flush();
        EXPECT_EQ(page_canvas().GetPixel(80, 151), kWhite);
        // ASSERT, because the next line indexes the first shape and would read past an empty
        // vector.
        ASSERT_EQ(dev.shapes().size(), c.primitives ? 1u : 0u);
        if (c.primitives) EXPECT_DOUBLE_EQ(dev.shapes()[0].y0, 151);
    }
}

// Inline RGB image rows, as hex strings for the content stream.
TEST_F(DeviceTest, ImagesArePlacedOrientedAndKeptVisible) {
    // In the squeezed case the image spans x = 150 to 250 but only 150 to 200 is on the page. Both
    // samples are fitted into that half and meet near 175, so x = 195 is blue; a plain crop would
    // show red there. In the short-data case each of the four rows is 25 pixels high from row 90:
    // two bytes paint rows 90 to 140, and the red below stays.
    struct Case {
        const char* what;
        const char* content;
        std::vector<Probe> probes;
    } cases[] = {
        {"matrix (100, 0, 0, -50, 10, 60): visible part from (10, 10), 101 x 51, row 0 on top",
         "q 100 0 0 50 10 140 cm BI /W 1 /H 2 /CS /RGB /BPC 8 /F /AHx ID ff0000 0000ff> EI Q",
         {{10, 10, kRed}, {110, 10, kRed}, {111, 10, kWhite}, {9, 10, kWhite}, {60, 9, kWhite},
          {60, 20, kRed}, {60, 50, kBlue}, {60, 60, kBlue}, {60, 61, kWhite}}},
        {"mirrored image runs right to left",
         "q -100 0 0 50 110 140 cm BI /W 2 /H 1 /CS /RGB /BPC 8 /F /AHx ID ff0000 0000ff> EI Q",
         {{20, 30, kBlue}, {100, 30, kRed}}},
        {"image turned a quarter runs up the page",
         "q 0 50 -100 0 110 10 cm BI /W 2 /H 1 /CS /RGB /BPC 8 /F /AHx ID ff0000 0000ff> EI Q",
         {{60, 185, kRed}, {60, 145, kBlue}}},
        {"white image on red shows as near white",
         "1 0 0 rg 0 0 200 200 re f q 50 0 0 50 10 10 cm BI /W 1 /H 1 /CS /G /BPC 8 /F /AHx ID ff> EI Q",
         {{30, 170, 0xFAFFFF}, {100, 100, kRed}}},
        {"image half off the right edge is squeezed into the visible half",
         "q 100 0 0 20 150 100 cm BI /W 2 /H 1 /CS /RGB /BPC 8 /F /AHx ID ff0000 0000ff> EI Q",
         {{160, 90, kRed}, {195, 90, kBlue}}},
        {"inline image entirely off the page: its data is read through",
         "q 50 0 0 50 500 500 cm BI /W 4 /H 1 /CS /G /BPC 8 ID EI (\nEI Q 0 0 1 rg 0 0 m 20 0 l 0 20 l f",
         {{5, 195, kBlue}}},
        {"image data that ends early: the missing rows are left out",
         "1 0 0 rg 0 0 200 200 re f q 100 0 0 100 10 10 cm BI /W 1 /H 4 /CS /G /BPC 8 /F /AHx ID 0000> EI Q",
         {{50, 100, kBlack}, {50, 135, kBlack}, {50, 150, kRed}, {50, 185, kRed}}},
        {"colour-keyed pixels are left out",
         "1 0 0 rg 0 0 200 200 re f q 100 0 0 50 10 10 cm "
         "BI /W 2 /H 1 /CS /G /BPC 8 /Mask [0 10] /F /AHx ID 05 80> EI Q",
         {{30, 170, kRed}, {90, 170, 0x808080}}},
    };
    for (const Case& c : cases) {
        render(c.content);
        expect(c.probes, c.what);
    }
}

TEST_F(DeviceTest, PageBeyondTheLargestCanvasIsDrawnWholeAtAQuarter) {
    // 40000 x 40000 points would be 1.6 Gpixel: the page is shrunk by 4 to
    // fit 100 Mpixel. Red fills the bottom-right quarter, a blue stencil
    // mask the top-left quarter, and a 2000-point green line runs across the
    // bottom-left quarter at y = 10000: a shape, placed in page points.
    ASSERT_TRUE(fixture::display(
        fixture::make_pdf("1 0 0 rg 20000 0 20000 20000 re f "
                          "0 0 1 rg q 20000 0 0 20000 0 20000 cm BI /IM true /W 1 /H 1 /F /AHx ID 00> EI Q "
                          "0 1 0 RG 2000 w 0 10000 m 20000 10000 l S",
                          {}, 40000, 40000),
        dev));
    // Stops the test if no canvas could be made for the page, as the sizes and probes below depend
    // on it.
    ASSERT_TRUE(page_canvas().valid());
    EXPECT_EQ(page_canvas().width(), 10000);
    EXPECT_EQ(page_canvas().height(), 10000);
    // The page width is still reported unshrunk; only the canvas is 10000 wide, and scale() links
    // the two.
    EXPECT_EQ(dev.pagePixelWidth(), 40000);
    EXPECT_DOUBLE_EQ(dev.scale(), 0.25);
    // Probes are in canvas pixels, a quarter of the page points. The green line runs through
    // (2500, 7500), and that pixel has to be white because the line is kept as a shape and not
    // painted.
    expect({{7500, 7500, kRed}, {9999, 9999, kRed}, {2500, 2500, kBlue}, {7500, 2500, kWhite}, {2500, 7500, kWhite}},
           "shrunk page");
    ASSERT_EQ(dev.shapes().size(), 1u);
    const VectorShape& line = dev.shapes()[0];
    EXPECT_EQ(line.kind, VectorShape::Kind::rule);
    // Shape coordinates are page points counted from the top and are not multiplied by the scale:
    // 40000 - 10000 = 30000.
    EXPECT_DOUBLE_EQ(line.y0, 30000);
    EXPECT_DOUBLE_EQ(line.x1, 20000);
    EXPECT_DOUBLE_EQ(line.lineWidth, 2000);
}

// Builds each image as a compressed XObject, since the raw data takes 36 million bytes for the
// grey image and about 10 million for the mask.
TEST_F(DeviceTest, HugeImagesAndMasksAreReadWithSamplesSkippedAndStillPlacedRight) {
    // More samples than one raster holds, drawn over (50, 50)-(150, 150):
    // the top-left quarter dark, the rest light. A mask paints its 0 bits.
    struct Case {
        const char* what;
        int side;
        int bits;
        uint32_t dark, light;
    } cases[] = {
        {"8-bit grey image", 6000, 8, kBlack, 0x808080},
        {"stencil mask", 9000, 1, kBlue, kWhite},
    };
    // These two checks stop the build if a limit is raised past the test sizes, since the samples
    // would then fit one raster and no skipping would be tested.
    static_assert(6000.0 * 6000 > varnel::kMaxImageRasterSamples);
    static_assert(9000.0 * 9000 > varnel::kMaxMaskRasterSamples);
    for (const Case& c : cases) {
        const int n = c.side;
        // Rows are padded to whole bytes: 6000 bytes for the grey image, 9000 / 8 = 1125 for the
        // mask.
        const size_t rowBytes = (static_cast<size_t>(n) * c.bits + 7) / 8;
        std::string raw(rowBytes * n, c.bits == 8 ? '\x80' : '\xff');
        // Clears the left half of the upper rows. For the mask that is 562 of 1125 bytes, or 4496
        // of 9000 samples, slightly less than half; the probes stay 40 pixels away from the edge.
        for (int y = 0; y < n / 2; ++y) std::fill_n(raw.begin() + rowBytes * y, rowBytes / 2, '\0');
        uLongf size = compressBound(raw.size());
        std::string packed(size, '\0');
        ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                            reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 1),
                  Z_OK);
        // compress2 replaces the upper bound in size with the real length, and the unused tail
        // must not end up in the stream.
        packed.resize(size);
        const std::string dims = " /Width " + std::to_string(n) + " /Height " + std::to_string(n);
        const std::string image = fixture::stream_object(
            "/Type /XObject /Subtype /Image" + dims +
                (c.bits == 8 ? " /ColorSpace /DeviceGray /BitsPerComponent 8" : " /ImageMask true") +
                " /Filter /FlateDecode",
            packed);
        render("0 0 1 rg q 100 0 0 100 50 50 cm /Im0 Do Q", {image});
        // The mask's light value is white because its 1 bits leave the page unpainted. The blue
        // fill colour set in the content matters only to the mask.
        expect({{60, 60, c.dark}, {140, 60, c.light}, {60, 140, c.light}, {140, 140, c.light}}, c.what);
    }
}

// Stencil masks of 8 x 2 samples drawn over (10, 170)-(90, 190):
// row 0 is 00001111, row 1 is 11110000.
TEST_F(DeviceTest, StencilMasksPaintTheirSetSamples) {
    // The hex data 0ff0 is one byte per row. By default 0 bits are painted, so row 0 (rows 170 to
    // 179) is painted on its left half and row 1 (rows 180 to 189) on its right, with the halves
    // meeting at x = 50. In the off-page case the four data bytes contain "EI" and an open
    // bracket; if they were not read as data, the triangle after them would be lost.
    struct Case {
        const char* what;
        std::string content;
        std::vector<Probe> probes;
    } cases[] = {
        {"invert off: 0 bits painted in the fill colour",
         "0 0 1 rg q 80 0 0 20 10 10 cm BI /IM true /W 8 /H 2 /F /AHx ID 0ff0> EI Q",
         {{20, 172, kBlue}, {80, 172, kWhite}, {20, 185, kWhite}, {80, 185, kBlue}}},
        {"invert on: 1 bits painted",
         "0 0 1 rg q 80 0 0 20 10 10 cm BI /IM true /W 8 /H 2 /D [1 0] /F /AHx ID 0ff0> EI Q",
         {{20, 172, kWhite}, {80, 172, kBlue}, {20, 185, kBlue}, {80, 185, kWhite}}},
        {"white fill becomes near white",
         "1 0 0 rg 0 0 200 200 re f 1 1 1 rg q 80 0 0 20 10 10 cm BI /IM true /W 8 /H 2 /F /AHx ID 0ff0> EI Q",
         {{20, 172, 0xF0FFFF}, {80, 172, kRed}}},
        {"flipped placement puts row 0 at the bottom",
         "0 0 1 rg q 80 0 0 -20 10 30 cm BI /IM true /W 8 /H 2 /F /AHx ID 0ff0> EI Q",
         {{20, 185, kBlue}, {80, 185, kWhite}, {80, 172, kBlue}}},
        {"page flipped by an earlier matrix: row 0 still where the matrix puts it",
         "0 0 1 rg q 1 0 0 -1 0 200 cm 80 0 0 20 10 170 cm BI /IM true /W 8 /H 2 /F /AHx ID 0ff0> EI Q",
         {{20, 185, kBlue}, {80, 185, kWhite}, {80, 172, kBlue}}},
        {"mask turned a quarter: samples run up the page, row 0 on the left",
         "0 0 1 rg q 0 80 -20 0 30 10 cm BI /IM true /W 8 /H 2 /F /AHx ID 0ff0> EI Q",
         {{15, 170, kBlue}, {15, 130, kWhite}, {25, 170, kWhite}, {25, 130, kBlue}}},
        {"mask entirely off the page: its data is read through",
         "q 50 0 0 50 500 500 cm BI /IM true /W 32 /H 1 ID EI (\nEI Q 0 0 1 rg 0 0 m 20 0 l 0 20 l f",
         {{5, 195, kBlue}}},
    };
    for (const Case& c : cases) {
        render(c.content);
        expect(c.probes, c.what);
    }
}

// Adds a stencil mask whose bits are stored as a JPEG, and a temporary folder for dumps. Each
// decoded grey sample counts as one byte of eight mask bits, so the 8 x 16 JPEG serves as a 64 x
// 16 mask.
class DctMaskTest : public DeviceTest {
protected:
    void SetUp() override {
        // The mask's packed bits as an 8 x 16 grey JPEG: top half 0x00
        // (paint), bottom half 0xFF. Constant 8 x 8 blocks survive exactly.
        std::vector<unsigned char> grey(8 * 16, 0x00);
        // Eight rows of eight samples come first, so the offset of 64 is the start of the lower
        // half.
        std::fill(grey.begin() + 8 * 8, grey.end(), 0xFF);
        char* buf = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&buf, &size);
        encodeJpeg(8, 16, 255, jpeg_image_kind::gray, grey.data(), f);
        // With open_memstream, buf and size are only reliable after a flush or close, so the
        // stream is closed before they are read. The buffer then belongs to the caller, hence the
        // free below.
        std::fclose(f);
        jpeg.assign(buf, size);
        std::free(buf);
        xobject = fixture::stream_object(
            "/Type /XObject /Subtype /Image /ImageMask true /Width 64 /Height 16 /Filter /DCTDecode",
            jpeg);
        char tmpl[] = "/tmp/graphics-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        // The base version has to be called by hand. It also resets settings(), which may still
        // hold the pointer into dir, while that string is alive.
        DeviceTest::TearDown();
    }
    const char* content = "0 0 1 rg q 64 0 0 16 10 10 cm /Im0 Do Q";
    std::string jpeg, xobject, dir;
};

TEST_F(DctMaskTest, IsDecodedAndPaintedWithoutWritingFiles) {
    render(content, {xobject});
    // The mask covers rows 174 to 189. Its upper eight rows are 0x00 and painted, so row 176 is
    // blue; row 187 falls in the 0xFF half and stays white.
    expect({{40, 176, kBlue}, {40, 187, kWhite}}, "DCT mask");
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    EXPECT_EQ(dev.dumpedMasks(), 0);
}

TEST_F(DctMaskTest, DumpWritesTheEncodedStreamIntoTheNamedFolder) {
    // The pointer is taken from the fixture's dir, which must not change or go away while the
    // setting is in use.
    settings().maskDumpFolder = dir.c_str();
    render(content, {xobject});
    // Drawn twice on purpose: the number in the file name has to go on across pages, so that the
    // second dump doesn't overwrite the first.
    render(content, {xobject});
    expect({{40, 176, kBlue}}, "still painted");
    for (const char* name : {"/mask-000.jpg", "/mask-001.jpg"}) {
        std::ifstream in(dir + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Compares all bytes with the embedded stream, so a dump that decoded and encoded the mask
        // again would fail.
        EXPECT_EQ(bytes, jpeg) << name;
    }
}

TEST_F(DctMaskTest, DamagedStreamIsDecodedWithoutAWordOnStandardError) {
    // Scan data of all one bits: the JPEG library warns "Corrupt JPEG
    // data: bad Huffman code", a diagnostic of the PDF core's decoding that
    // must not show.
    std::string damaged = jpeg;
    const size_t sos = damaged.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    // The two bytes after the SOS marker hold the header length, high byte first, counting
    // themselves but not the marker. With the marker at 600 and a length of 8, the scan data
    // starts at 600 + 2 + 8 = 610.
    const size_t data = sos + 2 + ((static_cast<unsigned char>(damaged[sos + 2]) << 8) |
                                   static_cast<unsigned char>(damaged[sos + 3]));
    // FF 00 is how a JPEG scan writes a data byte of FF; a bare FF would be taken for a marker.
    // The bound leaves the last two bytes alone, so the end marker survives. The explicit length
    // of 2 is needed because the literal contains a zero byte.
    for (size_t i = data; i + 3 < damaged.size(); i += 2) damaged.replace(i, 2, "\xFF\x00", 2);
    const std::string image = fixture::stream_object(
        "/Type /XObject /Subtype /Image /ImageMask true /Width 64 /Height 16 /Filter /DCTDecode", damaged);
    ::testing::internal::CaptureStderr();
    render(content, {image});
    // Fetching the text also ends the capture, so it has to follow the render.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Calls the device directly, without a PDF, in the order a page would: start, save, change matrix,
// clip, restore.
TEST_F(DeviceTest, StateStackKeepsClipAndMaskFlip) {
    PDFRectangle box(0, 0, 200, 200);
    GfxState state(72, 72, &box, 0, true);
    page_canvas().Clear();
    dev.startPage(1, &state, nullptr);
    // Taken right after startPage, before any clip, as the value the restore has to bring back.
    const BmpRegion page = dev.currentClipRegion();
    dev.saveState(&state);
    dev.updateCTM(&state, 1, 0, 0, -1, 5, 0);  // d < 0 and e > 0
    EXPECT_TRUE(dev.currentMaskFlip());
    state.moveTo(0, 0);
    state.lineTo(10, 0);
    state.lineTo(10, 10);
    state.closePath();
    // The clip comes from the state's current path, so the triangle has to be built first.
    dev.clip(&state);
    EXPECT_FALSE(dev.currentClipRegion() == page);
    dev.restoreState(&state);
    // The stack is already empty here. The extra call must leave clip, flip and depth as they are,
    // with the depth at 0 and not below.
    dev.restoreState(&state);  // unmatched: no change
    EXPECT_TRUE(dev.currentClipRegion() == page);
    EXPECT_FALSE(dev.currentMaskFlip());
    EXPECT_EQ(dev.savedDepth(), 0);
}

TEST(TurnRaster, QuarterTurnMovesColumnsToRows) {
    // 3 x 2, rows as stored: 101 / 011 (each row padded to 4 bytes).
    const unsigned char in[] = {0xA0, 0, 0, 0, 0x60, 0, 0, 0};
    // 2 x 3: pixel (x, y) -> (1 - y, x): rows 10 / 01 / 11.
    const std::vector<unsigned char> out = PBMOutputDev::turnRaster(in, 3, 2);
    // Input row 0 (101) becomes the right column and row 1 (011) the left one, so the output rows
    // are 01, 10 and 11. With the first pixel in the top bit these are 0x40, 0x80 and 0xC0, each
    // padded to 4 bytes.
    EXPECT_EQ(out, (std::vector<unsigned char>{0x40, 0, 0, 0, 0x80, 0, 0, 0, 0xC0, 0, 0, 0}));
}

}  // namespace
