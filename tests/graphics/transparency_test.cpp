// Transparency in the page picture: images with soft and stencil masks,
// constant opacity of paths and images, transparency groups. Each fixture
// paints over a blue page, so "left out" and "painted black" differ.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BmpProc.h"
#include "PBMOutputDev.h"
#include "pdf_fixture.h"

namespace {

// 0x00BBGGRR
constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlue = 0xFF0000;
// Red at about half over blue.
constexpr uint32_t kHalfRedOnBlue = 0x7F0080;

const std::string kBlueBackground = "0 0 1 rg 0 0 200 200 re f ";
// /Masked takes object 5, the page's first xobject, as its mask group, so a case that selects it
// must put a transparency group form first.
const std::string kOpacities = "/ExtGState << /Half << /ca 0.5 /CA 0.5 >> "
                               "/Masked << /SMask << /S /Luminosity /G 5 0 R >> >> >>";

std::string image(const std::string& dict, const std::string& hex) {
    return fixture::stream_object("/Type /XObject /Subtype /Image " + dict + " /Filter /ASCIIHexDecode", hex + ">");
}
std::string red_image(int w, int h, const std::string& extra) {
    std::string hex;
    for (int i = 0; i < w * h; ++i) hex += "ff0000";
    return image("/Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                     " /ColorSpace /DeviceRGB /BitsPerComponent 8 " + extra,
                 hex);
}
// The box is the whole page, so it cuts nothing off. With a /Group entry in extra the form is
// composed as one unit before it meets the page.
std::string form(const std::string& content, const std::string& extra = "") {
    return fixture::stream_object("/Type /XObject /Subtype /Form /BBox [0 0 200 200] " + extra, content);
}

// Here y counts downwards from the top and goes to GetPixel unchanged: the stroke at y = 20 in the
// content is probed at row 180.
struct Probe {
    int x, y;
    uint32_t colour;
};

// Compares the three colour bytes separately and allows each to differ by 2, because half opacity
// may round to 0x7F or 0x80. The casts to int keep a negative difference from wrapping round
// before abs.
bool near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
    return true;
}

class TransparencyTest : public ::testing::Test {
protected:
    // It has to be off before the first display: otherwise an image that nothing covers would be
    // lifted out and its probes would show only the blue below.
    void SetUp() override { dev.imagesAsPictures = false; }  // their painting is compared
    void TearDown() override { page_canvas().Clear(); }
    PBMOutputDev dev{1.0};
};

TEST_F(TransparencyTest, MasksAndOpacityShowWhatIsBelow) {
    // Image 5 0 R is red; where a mask is needed it is 6 0 R.
    const std::string softMask3 = image("/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "00 80 ff");
    // The 3-sample mask is spread over x 25 to 175, 50 points a sample, so 50, 100 and 150 hit 00,
    // 80 and ff; mirrored, sample 00 lands at 150. The stencil byte 40 starts with bits 0 and 1:
    // the first pixel shows, the second does not, and /Decode [1 0] swaps them. The group's
    // rectangles overlap from x 90 to 110; painted singly they would be three quarters red at 100
    // instead of half.
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> xobjects;
        std::vector<Probe> probes;
    } cases[] = {
        {"soft mask: clear, half, opaque samples",
         kBlueBackground + "q 150 0 0 50 25 75 cm /Im0 Do Q",
         {red_image(3, 1, "/SMask 6 0 R"), softMask3},
         {{50, 100, kBlue}, {100, 100, kHalfRedOnBlue}, {150, 100, kRed}, {10, 100, kBlue}}},
        {"soft mask on a mirrored image turns with it",
         kBlueBackground + "q -150 0 0 50 175 75 cm /Im0 Do Q",
         {red_image(3, 1, "/SMask 6 0 R"), softMask3},
         {{50, 100, kRed}, {150, 100, kBlue}}},
        {"soft mask finer than its image keeps its detail",
         kBlueBackground + "q 160 0 0 40 20 80 cm /Im0 Do Q",
         {red_image(1, 1, "/SMask 6 0 R"),
          image("/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "00 ff 00 ff")},
         {{40, 100, kBlue}, {80, 100, kRed}, {120, 100, kBlue}, {160, 100, kRed}}},
        {"stencil mask stream: 0 samples show the image",
         kBlueBackground + "q 100 0 0 50 50 75 cm /Im0 Do Q",
         {red_image(2, 1, "/Mask 6 0 R"), image("/Width 2 /Height 1 /ImageMask true /BitsPerComponent 1", "40")},
         {{75, 100, kRed}, {125, 100, kBlue}}},
        {"stencil mask stream with an inverted decode",
         kBlueBackground + "q 100 0 0 50 50 75 cm /Im0 Do Q",
         {red_image(2, 1, "/Mask 6 0 R"),
          image("/Width 2 /Height 1 /ImageMask true /BitsPerComponent 1 /Decode [1 0]", "40")},
         {{75, 100, kBlue}, {125, 100, kRed}}},
        {"constant opacity of a fill and of a stroke",
         kBlueBackground + "/Half gs 1 0 0 rg 50 50 100 100 re f 1 0 0 RG 10 w 20 20 m 180 20 l S",
         {},
         {{100, 100, kHalfRedOnBlue}, {30, 100, kBlue}, {100, 180, kHalfRedOnBlue}, {100, 170, kBlue}}},
        {"constant opacity of an image",
         kBlueBackground + "/Half gs q 100 0 0 100 50 50 cm /Im0 Do Q",
         {red_image(1, 1, "")},
         {{100, 100, kHalfRedOnBlue}, {30, 100, kBlue}}},
        {"a group at half opacity: its overlapping parts are one paint",
         kBlueBackground + "/Half gs /Im0 Do",
         {form("1 0 0 rg 50 50 60 100 re f 90 50 60 100 re f", "/Group << /S /Transparency >>")},
         {{70, 100, kHalfRedOnBlue}, {100, 100, kHalfRedOnBlue}, {20, 100, kBlue}}},
        {"a soft mask's group is no paint; what it masks is painted",
         "/Masked gs 1 0 0 rg 50 50 100 100 re f",
         {form("0 1 0 rg 0 0 200 200 re f", "/Group << /S /Transparency /CS /DeviceGray >>")},
         {{10, 10, kWhite}, {100, 100, kRed}}},
    };
    // The last case has no blue background: its mask group fills the page green, so white at (10,
    // 10) shows that the group itself was not painted.
    for (const Case& c : cases) {
        ASSERT_TRUE(fixture::display(fixture::make_pdf(c.content, c.xobjects, 200, 200, kOpacities), dev)) << c.what;
        for (const Probe& p : c.probes) {
            const uint32_t got = page_canvas().GetPixel(p.x, p.y);
            EXPECT_TRUE(near(got, p.colour)) << c.what << " at (" << p.x << ", " << p.y << "): " << std::hex << got
                                             << " for " << p.colour;
        }
        // Empties the canvas between cases, so paint from one page cannot satisfy the next page's
        // probes. TearDown does the same when an assertion leaves the loop early.
        page_canvas().Clear();
    }
}

}  // namespace
