// Pixel rules of the page canvas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BmpProc.h"
#include "BmpRegion.h"
#include "tk_excep.h"

namespace {

// White doubles as the mark for "not painted" in picture(), so the tests draw in red and blue.
// These two would change places if the byte order were mixed up.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0x0000FF;   // 0x00BBGGRR
constexpr uint32_t kBlue = 0xFF0000;

// Draws the canvas as text: '.' white, '#' anything else.
std::string picture(const CBmpProc& c) {
    std::string s;
    // Row 0 is written first, so the expected strings read like the page, from top to bottom.
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) s += c.GetPixel(x, y) == kWhite ? '.' : '#';
        s += '\n';
    }
    return s;
}

// GoogleTest builds a new fixture for each test, so canvas starts without a bitmap every time.
class CanvasTest : public ::testing::Test {
protected:
    // Fills with white because picture() takes white for empty. If a bitmap already exists, Create
    // throws, so call Clear before calling this again. A failed ASSERT leaves only this helper,
    // not the test that called it.
    void make(int w, int h) {
        ASSERT_TRUE(canvas.Create(w, h, 24, nullptr));
        canvas.FillRect(kWhite, nullptr);
    }
    CBmpProc canvas;
};

TEST_F(CanvasTest, PolygonInteriorFollowsTopLeftCornerRule) {
    make(8, 6);
    // A 4 x 3 rectangle from (2, 1): its right and bottom edges stay out.
    const BmpPoint rect[] = {{2, 1}, {6, 1}, {6, 4}, {2, 4}};
    // Columns 2 to 5 and rows 1 to 3 turn red, 12 pixels. Since the far edges stay out, rectangles
    // that share an edge do not overlap.
    canvas.FillPolygon(rect, 4, CBmpProc::kWinding, kRed);
    EXPECT_EQ(picture(canvas),
              "........\n"
              "..####..\n"
              "..####..\n"
              "..####..\n"
              "........\n"
              "........\n");
}

TEST_F(CanvasTest, FillRulesDifferOnDoublyWoundArea) {
    // Outer square and inner square wound the same way: even-odd leaves a
    // hole, nonzero winding fills it.
    const BmpPoint shape[] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {0, 0},
                              {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}};
    struct Case {
        int rule;
        const char* expected;
    } cases[] = {
        {CBmpProc::kEvenOdd, "######\n######\n##..##\n##..##\n######\n######\n"},
        {CBmpProc::kWinding, "######\n######\n######\n######\n######\n######\n"},
    };
    for (const Case& c : cases) {
        // Create refuses to replace an existing bitmap, so it is dropped before each round. In the
        // first round there is none yet, which Clear accepts.
        canvas.Clear();
        make(6, 6);
        // The ten points form one path. The way from (0, 0) to (2, 2) is walked once in each
        // direction and cancels out. The inner square is wound twice: an even number, so a hole
        // for even-odd, but not zero, so filled for winding.
        canvas.FillPolygon(shape, 10, c.rule, kRed);
        EXPECT_EQ(picture(canvas), c.expected) << "rule " << c.rule;
    }
}

TEST_F(CanvasTest, DiagonalEdgeOnPixelCornersIsExact) {
    make(5, 5);
    const BmpPoint tri[] = {{0, 0}, {4, 0}, {0, 4}};
    // In row y the slanted edge stands at x = 4 - y, exactly on a pixel corner, and that pixel
    // stays out. Row 1 has the edge at 3 and paints columns 0 to 2.
    canvas.FillPolygon(tri, 3, CBmpProc::kEvenOdd, kRed);
    EXPECT_EQ(picture(canvas),
              "####.\n"
              "###..\n"
              "##...\n"
              "#....\n"
              ".....\n");
}

TEST_F(CanvasTest, PolygonWithoutPointsPaintsNothing) {
    make(4, 4);
    const BmpPoint p[] = {{0, 0}, {4, 0}, {4, 4}};
    canvas.FillPolygon(p, 0, CBmpProc::kWinding, kRed);
    // A null pointer with a count of 3 has to be ignored before a point is read.
    canvas.FillPolygon(nullptr, 3, CBmpProc::kWinding, kRed);
    EXPECT_EQ(picture(canvas), "....\n....\n....\n....\n");
}

TEST_F(CanvasTest, LinesHaveFlatEndsAndTheirWidth) {
    struct Case {
        int x0, y0, x1, y1, width;
        const char* expected;
    } cases[] = {
        // A 1-pixel horizontal line covers its start and stops before its end.
        {1, 2, 6, 2, 1, "........\n........\n.#####..\n........\n........\n"},
        // Width 3 spreads one row each side; the ends are not extended.
        {1, 2, 6, 2, 3, "........\n.#####..\n.#####..\n.#####..\n........\n"},
        // Vertical, width 2.
        {3, 0, 3, 4, 2, "..##....\n..##....\n..##....\n..##....\n........\n"},
        // Width 0 draws 1 pixel wide; a zero-length segment draws nothing.
        {0, 4, 3, 4, 0, "........\n........\n........\n........\n###.....\n"},
        {2, 2, 2, 2, 3, "........\n........\n........\n........\n........\n"},
    };
    // An even width cannot lie evenly around the line: with width 2 at x = 3, columns 2 and 3 are
    // painted, so the extra pixel goes to the left.
    for (const Case& c : cases) {
        canvas.Clear();
        make(8, 5);
        canvas.DrawLines(c.x0, c.y0, c.x1, c.y1, c.width, kBlue, false);
        EXPECT_EQ(picture(canvas), c.expected)
            << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1 << " w" << c.width;
    }
}

TEST_F(CanvasTest, DashedLineHasGapsSolidLineHasNone) {
    make(40, 3);
    canvas.DrawLines(0, 1, 40, 1, 1, kBlue, true);
    int painted = 0;
    for (int x = 0; x < 40; ++x) painted += canvas.GetPixel(x, 1) != kWhite;
    // The limits are wide on purpose: dashes and gaps must both exist, while their lengths may
    // change.
    EXPECT_GT(painted, 10);
    EXPECT_LT(painted, 40);
    // Drawn over the dashes, so the solid line has to fill their gaps.
    canvas.DrawLines(0, 1, 40, 1, 1, kBlue, false);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(canvas.GetPixel(x, 1), kBlue) << x;
}

TEST_F(CanvasTest, ClipOfTwoDisjointRectanglesKeepsBoth) {
    make(10, 3);
    BmpRegion clip(1, 0, 3, 3);
    // The clip now keeps columns 1, 2, 6 and 7. If only its outer bounds were used, columns 3 to 5
    // would be painted too.
    clip.unite(BmpRegion(6, 0, 8, 3));
    canvas.AttachClip(&clip);
    // The line paints row 1 and the polygon row 2, so both ways of drawing are tested against the
    // same clip.
    canvas.DrawLines(0, 1, 10, 1, 1, kRed, false);
    const BmpPoint all[] = {{0, 2}, {10, 2}, {10, 3}, {0, 3}};
    canvas.FillPolygon(all, 4, CBmpProc::kWinding, kRed);
    canvas.DetachClip();
    EXPECT_EQ(picture(canvas),
              "..........\n"
              ".##...##..\n"
              ".##...##..\n");
}

TEST_F(CanvasTest, FillRectIgnoresTheClip) {
    make(4, 2);
    BmpRegion clip(0, 0, 1, 1);
    canvas.AttachClip(&clip);
    // The clip allows only pixel (0, 0), which is outside this rectangle. If FillRect obeyed the
    // clip, nothing would turn red.
    BmpRect r{1, 0, 3, 2};
    EXPECT_TRUE(canvas.FillRect(kRed, &r));
    canvas.DetachClip();
    EXPECT_EQ(picture(canvas), ".##.\n.##.\n");
}

TEST_F(CanvasTest, RegionsFromPolygonsUniteAndIntersect) {
    const BmpRect bounds{0, 0, 20, 20};
    const BmpPoint a[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const BmpPoint b[] = {{5, 5}, {15, 5}, {15, 15}, {5, 15}};
    BmpRegion u = BmpRegion::polygon(a, 4, CBmpProc::kWinding, bounds);
    u.unite(BmpRegion::polygon(b, 4, CBmpProc::kEvenOdd, bounds));
    // A second region from the same points, because unite has already changed u in place.
    BmpRegion i = BmpRegion::polygon(a, 4, CBmpProc::kWinding, bounds);
    i.intersect(BmpRegion::polygon(b, 4, CBmpProc::kWinding, bounds));
    // (14, 0) lies within the common bounds of the two squares but in neither of them, so it must
    // not be in the union.
    EXPECT_TRUE(u.contains(0, 0) && u.contains(14, 14) && !u.contains(14, 0));
    EXPECT_TRUE(i == BmpRegion(5, 5, 10, 10));
}

// 32-bit rasters, rows bottom-up, blue green red x.
std::vector<unsigned char> raster2x2(uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft,
                                     uint32_t bottomRight) {
    auto px = [](uint32_t c, unsigned char* p) {  // c is 0x00BBGGRR
        p[0] = (c >> 16) & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = c & 0xFF, p[3] = 0;
    };
    std::vector<unsigned char> r(16);
    // The bottom row takes bytes 0 to 7 and the top row bytes 8 to 15. With 4 bytes per pixel the
    // rows need no padding.
    px(bottomLeft, &r[0]), px(bottomRight, &r[4]), px(topLeft, &r[8]), px(topRight, &r[12]);
    return r;
}

TEST_F(CanvasTest, DrawImageLeavesExactWhiteOut) {
    make(2, 2);
    // A red ground makes a left-out white pixel visible; on the white one from make() it could not
    // be told from a painted one.
    canvas.FillRect(kRed, nullptr);
    auto r = raster2x2(kWhite, kBlue, 0x00FF00, 0xFAFFFF);
    canvas.DrawImage(32, 0, 2, 2, r.data(), 0, 0, 2, 2);
    EXPECT_EQ(canvas.GetPixel(0, 0), kRed);  // white pixel: canvas shows through
    EXPECT_EQ(canvas.GetPixel(1, 0), kBlue);
    EXPECT_EQ(canvas.GetPixel(0, 1), 0x00FF00u);
    EXPECT_EQ(canvas.GetPixel(1, 1), 0xFAFFFFu);  // near-white stays
}

TEST_F(CanvasTest, DrawImageScalesByAveragingAndKeepsUniformAreas) {
    make(6, 2);
    // Left half black, right half white, shrunk from 4 to 2 columns and
    // enlarged from 2 to 2 rows: exact colours survive in uniform areas.
    std::vector<unsigned char> r(4 * 4 * 2, 0);
    // A row is 4 pixels of 4 bytes, hence the 16. Only the three colour bytes become 255; the
    // fourth stays 0.
    for (int row = 0; row < 2; ++row)
        for (int x = 2; x < 4; ++x)
            for (int k = 0; k < 3; ++k) r[row * 16 + x * 4 + k] = 255;
    canvas.FillRect(kRed, nullptr);
    canvas.DrawImage(32, 0, 4, 2, r.data(), 0, 0, 2, 2);
    EXPECT_EQ(canvas.GetPixel(0, 0), 0u);
    EXPECT_EQ(canvas.GetPixel(1, 1), kRed);  // averaged white stays exactly white: left out
    // Shrunk to one column, the two halves average to grey.
    canvas.DrawImage(32, 0, 4, 2, r.data(), 4, 0, 1, 2);
    // Two black and two white columns average to 255 / 2 = 127.5, so 127 and 128 both pass. The
    // lowest byte stands for the grey, and the next check wants the same in both rows.
    const uint32_t grey = canvas.GetPixel(4, 0);
    EXPECT_NEAR(grey & 0xFF, 128, 1);
    EXPECT_EQ(grey, canvas.GetPixel(4, 1));
}

TEST_F(CanvasTest, DrawImageHonoursClipAndCanvasEdge) {
    std::vector<unsigned char> black(4 * 4 * 4, 0);
    BmpRegion column(0, 0, 2, 4);
    // Two squares that touch only at a corner, so the allowed columns change from one pair of rows
    // to the next.
    BmpRegion diagonal(0, 0, 2, 2);
    diagonal.unite(BmpRegion(2, 2, 4, 4));
    struct Case {
        const BmpRegion* clip;
        int dx, dy, dw, dh;
        const char* expected;
    } cases[] = {
        // Reaches past the canvas edge; the clip keeps one column.
        {&column, 1, 1, 8, 8, "....\n.#..\n.#..\n.#..\n"},
        // A clip of two bands of rectangles.
        {&diagonal, 0, 0, 4, 4, "##..\n##..\n..##\n..##\n"},
        {nullptr, -2, -2, 4, 4, "##..\n##..\n....\n....\n"},
    };
    // In the first case the target covers 1 to 8 and the clip columns 0 and 1, which leaves column
    // 1 from row 1 down. In the last the target starts at -2, so only the final two rows and
    // columns of the image land on the canvas.
    for (const Case& c : cases) {
        canvas.Clear();
        make(4, 4);
        canvas.AttachClip(c.clip);
        canvas.DrawImage(32, 0, 4, 4, black.data(), c.dx, c.dy, c.dw, c.dh);
        canvas.DetachClip();
        EXPECT_EQ(picture(canvas), c.expected) << c.dx << "," << c.dy;
    }
}

TEST_F(CanvasTest, LifecycleAndInternalErrors) {
    // A size of zero is answered with false, while a colour depth of 7 or a second Create without
    // Clear throws.
    EXPECT_FALSE(canvas.Create(0, 0, 24, nullptr));
    EXPECT_FALSE(canvas.valid());
    EXPECT_FALSE(canvas.FillRect(kRed, nullptr));
    BmpRect empty = canvas.GetRect();
    EXPECT_EQ(empty.right, 0);
    canvas.Clear();  // nothing to drop: no error
    EXPECT_THROW(canvas.Create(4, 4, 7, nullptr), tk_mail_assertion);
    // Works without a Clear, so the Create that threw just before must not have left a bitmap
    // behind.
    ASSERT_TRUE(canvas.Create(4, 4, 24, nullptr));
    EXPECT_THROW(canvas.Create(4, 4, 24, nullptr), tk_mail_assertion);  // Clear first
    canvas.Clear();
    EXPECT_FALSE(canvas.valid());
    EXPECT_FALSE(canvas.SaveAsJpeg(stdout, 24));
}

TEST_F(CanvasTest, AbsurdPageSizesAreCut) {
    ASSERT_TRUE(canvas.Create(1000000, 30, 24, nullptr));
    EXPECT_EQ(canvas.width(), CBmpProc::kMaxSide);
    EXPECT_EQ(canvas.height(), 30);
    canvas.Clear();
    ASSERT_TRUE(canvas.Create(15000, 15000, 24, nullptr));
    // The width is expected to stay at 15000, so if the area exceeds kMaxPixels, the height is
    // what has to give way.
    EXPECT_LE(static_cast<long long>(canvas.width()) * canvas.height(), CBmpProc::kMaxPixels);
    EXPECT_EQ(canvas.width(), 15000);
}

}  // namespace
