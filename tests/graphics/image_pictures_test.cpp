// The PDF's images as pictures of their own: which images stand alone,
// what the page picture keeps under them, and what their pictures hold.
// Pages are 200 x 200 points drawn at one pixel a point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BmpProc.h"
#include "PBMOutputDev.h"
#include "TextPage.h"
#include "jpeg_encoder.h"
#include "pdf_fixture.h"

namespace {

// 0x00BBGGRR
constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlue = 0xFF0000;

// /Half sets both ca, which fades fills and images, and CA, which fades strokes. A page is
// affected only once its content says "/Half gs", so the same resources can go on every page.
const std::string kOpacities = "/ExtGState << /Half << /ca 0.5 /CA 0.5 >> >>";

// The closing ">" is the end-of-data mark of ASCIIHexDecode. It is appended before stream_object
// measures the data, so /Length counts it too.
std::string image(const std::string& dict, const std::string& hex) {
    return fixture::stream_object("/Type /XObject /Subtype /Image " + dict + " /Filter /ASCIIHexDecode", hex + ">");
}
// Writes one ff0000 triple per pixel, so the data fits the declared width and height. The extra
// entries go into the image's dictionary, for example "/SMask 6 0 R" to name the second xobject as
// its mask.
std::string red_image(int w, int h, const std::string& extra = "") {
    std::string hex;
    for (int i = 0; i < w * h; ++i) hex += "ff0000";
    return image("/Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                     " /ColorSpace /DeviceRGB /BitsPerComponent 8 " + extra,
                 hex);
}

// A w x h grey ramp as a baseline JPEG stream.
std::vector<unsigned char> ramp_jpeg(int w, int h) {
    // Encoded at quality 90. The sum wraps past 255, so the ramp starts again: in row 0, x = 36
    // gives 252 and x = 37 gives 3.
    return encodeJpegToMemory(
        w, h, jpeg_image_kind::gray,
        [w](int y, unsigned char* row) {
            for (int x = 0; x < w; ++x) row[x] = static_cast<unsigned char>((x * 7 + y * 3) & 0xFF);
        },
        90);
}
// The string is built from the iterator pair because JPEG data contains zero bytes, which a C
// string would end at. The width and height must be the ones the stream was encoded with; nothing
// here compares them.
std::string jpeg_image(const std::vector<unsigned char>& jpeg, int w, int h, const std::string& extra = "") {
    return fixture::stream_object("/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                                      std::to_string(h) + " /ColorSpace /DeviceGray /BitsPerComponent 8 " + extra +
                                      " /Filter /DCTDecode",
                                  std::string(jpeg.begin(), jpeg.end()));
}

// Here y counts upwards from the bottom of the page, as in the content streams. The loop that
// reads the canvas turns it round.
struct Probe {
    int x, y;
    uint32_t colour;
};

class ImagePicturesTest : public ::testing::Test {
protected:
    // The canvas is reached through a free function and does not belong to the device, so
    // destroying dev would not empty it for the next test.
    void TearDown() override { page_canvas().Clear(); }
    // One device serves all cases of a test. The expected picture counts are per page, so they
    // hold only as long as each display starts with an empty list.
    PBMOutputDev dev{1.0};
};

// Each page is judged twice: by how many pictures were taken out and by what the canvas still
// shows. An image taken out leaves the colour below it at its place, while one that stays is seen
// there as red.
TEST_F(ImagePicturesTest, ImagesNothingCoversStandAloneAndLeaveThePagePictureAsBelowThem) {
    // Image 5 0 R is red, 100 x 50 points at (50, 75) from the bottom left:
    // on the page from (50, 75) to (150, 125), y downwards.
    const std::string place = "q 100 0 0 50 50 75 cm /Im0 Do Q ";
    // Deliberately not a rectangle, since a rectangle over the image does not count as covering
    // it. At y = 100 it spans x 95 to 105, so the probe at (100, 100) hits it and the one at (60,
    // 100) sees the image beside it.
    const std::string triangle = "0 0 1 rg 90 90 m 110 90 l 100 110 l f ";
    // Two cases depend on exact geometry. The later image spans (60, 90) to (80, 110), inside the
    // first, so the first stays and (70, 100) is red once the later one is gone. The stroked
    // diamond encloses the image without touching it: at x = 50 its lower side runs at about y =
    // 57, well below the image's corner at 75, though its bounding box contains the whole image.
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> xobjects;
        size_t pictures;
        std::vector<Probe> canvas;  // after the page
    } cases[] = {
        {"alone: taken out of the page picture", place, {red_image(2, 2)}, 1, {{100, 100, kWhite}}},
        {"over a fill: the fill stays below it", "0 0 1 rg 0 0 200 200 re f " + place, {red_image(2, 2)}, 1,
         {{100, 100, kBlue}, {10, 10, kBlue}}},
        {"painted over afterwards: stays in the page picture", place + triangle, {red_image(2, 2)}, 0,
         {{60, 100, kRed}, {100, 100, kBlue}}},
        {"a later image over it: the later one alone",
         place + "q 20 0 0 20 60 90 cm /Im1 Do Q ",
         {red_image(2, 2), image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "00")}, 1,
         {{100, 100, kRed}, {70, 100, kRed}}},
        {"a path whose box holds it but whose lines miss it does not cover it",
         place + "0 0 1 RG 4 w 100 10 m 195 100 l 100 190 l 5 100 l h S ", {red_image(2, 2)}, 1,
         {{100, 100, kWhite}, {100, 10, kBlue}}},
        {"a rectangle shape over it does not cover it", place + "0 0 1 rg 90 90 20 20 re f ", {red_image(2, 2)}, 1,
         {{100, 100, kWhite}}},
        {"cut by a rectangular clip: the part shown stands alone",
         "q 60 80 20 20 re W n 100 0 0 50 50 75 cm /Im0 Do Q ", {red_image(2, 2)}, 1, {{70, 90, kWhite}}},
        {"cut by a clip of another shape: stays", "q 60 80 m 100 80 l 80 110 l h W n 100 0 0 50 50 75 cm /Im0 Do Q ",
         {red_image(2, 2)}, 0, {{80, 90, kRed}}},
        {"half transparent: stays", "q /Half gs 100 0 0 50 50 75 cm /Im0 Do Q ", {red_image(2, 2)}, 0, {}},
        {"reaching off the page: stays", "q 100 0 0 50 150 75 cm /Im0 Do Q ", {red_image(2, 2)}, 0,
         {{170, 100, kRed}}},
        {"turned a quarter: stands alone", "q 0 100 -50 0 125 50 cm /Im0 Do Q ", {red_image(2, 1)}, 1,
         {{100, 100, kWhite}}},
    };
    // Nothing clears the canvas between these cases, so the white probes also need each new page
    // to start blank: the diamond case expects white where the case before it left red.
    for (const Case& c : cases) {
        ASSERT_TRUE(fixture::display(fixture::make_pdf(c.content, c.xobjects, 200, 200, kOpacities), dev)) << c.what;
        EXPECT_EQ(dev.pictures().size(), c.pictures) << c.what;
        // GetPixel counts rows from the top, hence 200 - y. The clip from y 80 to 100 is probed at
        // 90, which is row 110.
        for (const Probe& p : c.canvas)
            EXPECT_EQ(page_canvas().GetPixel(p.x, 200 - p.y), p.colour) << c.what << " at " << p.x << "," << p.y;
    }
}

// A half-transparent image drawn over text the page already has goes in
// front of the text, faded, since the text below shows through it; the
// page picture (below the text) does not get it.
TEST_F(ImagePicturesTest, HalfTransparentImagesOverTextGoInFrontOfIt) {
    // The baseline at 95 and the start at x = 60 put the word inside the image's box, (50, 75) to
    // (150, 125). The "beside" case moves the baseline to 20, below the box.
    const std::string text = "BT /F1 24 Tf 60 95 Td (Hello) Tj ET ";
    const std::string image = "q 100 0 0 50 50 75 cm /Im0 Do Q ";
    const std::string faded = "q /Half gs 100 0 0 50 50 75 cm /Im0 Do Q ";
    // A case with both counts at 0 expects the image to be painted into the page picture, so its
    // middle is not white.
    struct Case {
        const char* what;
        std::string content;
        size_t front, behind;
        bool canvasWhite;  // at the image's middle, after the page
    } cases[] = {
        {"faded, over text drawn before it", text + faded, 1, 0, true},
        {"faded, text drawn over it afterwards", faded + text, 0, 0, false},
        {"faded, beside the text", "BT /F1 24 Tf 60 20 Td (Hello) Tj ET " + faded, 0, 0, false},
        {"opaque, over text: behind it as any image", text + image, 0, 1, true},
    };
    for (const Case& c : cases) {
        // Device and text page are new for each case, so words from an earlier page cannot pass
        // for text under this page's image.
        PBMOutputDev graphics{1.0};
        TextPage page;
        ASSERT_TRUE(fixture::display_whole(fixture::make_pdf(c.content, {red_image(2, 2)}, 200, 200, kOpacities),
                                           page, graphics))
            << c.what;
        EXPECT_EQ(graphics.frontPictures().size(), c.front) << c.what;
        EXPECT_EQ(graphics.pictures().size(), c.behind) << c.what;
        // Only white or not white is compared, since an image that stays is blended and its exact
        // shade is not the point here. Row 100 is the middle counted from either edge, so no flip
        // is needed.
        EXPECT_EQ(page_canvas().GetPixel(100, 100) == kWhite, c.canvasWhite) << c.what;
        if (graphics.frontPictures().empty()) continue;
        const PlacedPicture& p = graphics.frontPictures()[0];
        EXPECT_TRUE(p.inFront) << c.what;
        EXPECT_DOUBLE_EQ(p.left, 50) << c.what;
        // Measured from the top of the page: the image's upper edge is at y = 125, and 200 - 125 =
        // 75.
        EXPECT_DOUBLE_EQ(p.top, 75) << c.what;
        // One red palette entry, half transparent.
        const std::string bytes(p.picture.bytes.begin(), p.picture.bytes.end());
        // In a PNG the chunk's data follows its four-letter type directly, so the byte at trns + 4
        // is the alpha of palette entry 0. Half of 255 is 127.5, expected as 128.
        const size_t trns = bytes.find("tRNS");
        ASSERT_NE(trns, std::string::npos) << c.what;
        EXPECT_EQ(static_cast<unsigned char>(bytes[trns + 4]), 128) << c.what;
    }
}

TEST_F(ImagePicturesTest, PicturesArePlacedAndHoldTheirOwnPixels) {
    const std::string softMask = image("/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "00 80 ff");
    // The edges are in points with y downwards from the top. In the clipped case each image pixel
    // covers 50 x 25 points and the clip touches only the one at x 50 to 100, y 100 to 125. The
    // picture is placed at that whole pixel's box, which is larger than the clip.
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> xobjects;
        double left, top, right, bottom;
        int width, height;
        bool alpha;
    } cases[] = {
        // Its own three pixels, see-through as the mask says: a PNG whose
        // palette carries alpha.
        {"a 3 x 1 image with a soft mask at 150 x 50 points", "q 150 0 0 50 25 75 cm /Im0 Do Q",
         {red_image(3, 1, "/SMask 6 0 R"), softMask}, 25, 75, 175, 125, 3, 1, true},
        // The one image pixel the clip reaches into.
        {"a 2 x 2 image at (50, 75)-(150, 125) cut by a clip to (60, 100)-(80, 120)",
         "q 60 80 20 20 re W n 100 0 0 50 50 75 cm /Im0 Do Q", {red_image(2, 2)}, 50, 100, 100, 125, 1, 1, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(fixture::display(fixture::make_pdf(c.content, c.xobjects), dev)) << c.what;
        // An assertion rather than an expectation, because the next line takes element 0.
        ASSERT_EQ(dev.pictures().size(), 1u) << c.what;
        const PlacedPicture& p = dev.pictures()[0];
        EXPECT_DOUBLE_EQ(p.left, c.left) << c.what;
        EXPECT_DOUBLE_EQ(p.top, c.top) << c.what;
        EXPECT_DOUBLE_EQ(p.right, c.right) << c.what;
        EXPECT_DOUBLE_EQ(p.bottom, c.bottom) << c.what;
        EXPECT_EQ(p.picture.format, EncodedPicture::Format::png) << c.what;
        EXPECT_EQ(p.picture.width, c.width) << c.what;
        EXPECT_EQ(p.picture.height, c.height) << c.what;
        const std::string bytes(p.picture.bytes.begin(), p.picture.bytes.end());
        EXPECT_EQ(bytes.find("tRNS") != std::string::npos, c.alpha) << c.what;
    }
}

TEST_F(ImagePicturesTest, JpegStreamsPassThroughUnlessFinerThanPrintNeeds) {
    const std::vector<unsigned char> jpeg = ramp_jpeg(40, 20);
    const std::string xobject = jpeg_image(jpeg, 40, 20);
    // sameBytes means the picture is the PDF's own stream, byte for byte. Mirroring keeps it so,
    // because it is carried by flipH and flipV. A Decode array changes what the samples mean and a
    // quarter turn cannot be told by two flips, so those need new bytes.
    struct Case {
        const char* what;
        std::string content;
        std::string xobject;
        bool sameBytes, flipH, flipV;
    } cases[] = {
        {"upright", "q 100 0 0 50 50 75 cm /Im0 Do Q", xobject, true, false, false},
        {"mirrored left to right", "q -100 0 0 50 150 75 cm /Im0 Do Q", xobject, true, true, false},
        {"upside down", "q 100 0 0 -50 50 125 cm /Im0 Do Q", xobject, true, false, true},
        // 40 samples over 5 points: 576 dpi, more than kept.
        {"shown small", "q 5 0 0 50 50 75 cm /Im0 Do Q", xobject, false, false, false},
        {"with a Decode of its own", "q 100 0 0 50 50 75 cm /Im0 Do Q", jpeg_image(jpeg, 40, 20, "/Decode [1 0]"),
         false, false, false},
        {"turned a quarter", "q 0 100 -50 0 125 50 cm /Im0 Do Q", xobject, false, false, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(fixture::display(fixture::make_pdf(c.content, {c.xobject}), dev)) << c.what;
        ASSERT_EQ(dev.pictures().size(), 1u) << c.what;
        const EncodedPicture& pic = dev.pictures()[0].picture;
        EXPECT_EQ(pic.bytes == jpeg, c.sameBytes) << c.what;
        EXPECT_EQ(pic.flipH, c.flipH) << c.what;
        EXPECT_EQ(pic.flipV, c.flipV) << c.what;
        // 5 points are 5 / 72 inch, and at 300 dpi that makes 20.8 samples, rounded up to 21. The
        // case is picked by its text, so rewording "shown small" in the table would silently skip
        // this check.
        if (!c.sameBytes && std::string(c.what) == "shown small")
            EXPECT_LE(pic.width, 21) << "5 points at 300 dpi";
    }
}

}  // namespace
