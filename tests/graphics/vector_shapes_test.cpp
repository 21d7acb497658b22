// Rules and boxes kept as shapes: the collector's order and joining on
// hand-made records, then the device driven by Poppler on tiny PDFs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BmpProc.h"
#include "PBMOutputDev.h"
#include "pdf_assembly.h"
#include "pdf_fixture.h"
#include "vector_shapes.h"
#include "wm_settings.h"

namespace {

// 0x00BBGGRR
constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlue = 0xFF0000, kBlack = 0;
using Kind = VectorShape::Kind;

// Edges are left, top, right and bottom, with y growing downwards. The colour is 0x00BBGGRR, so
// kRed is 0x0000FF.
VectorShape fill(double l, double t, double r, double b, uint32_t colour) {
    VectorShape s = VectorShape::box(l, t, r, b);
    s.filled = true;
    s.fillColour = colour;
    return s;
}

// The edges given are the centre line of the stroke, which reaches half the width to either side:
// an edge at 10 with width 1 covers 9.5 to 10.5.
VectorShape outline(double l, double t, double r, double b, double width, uint32_t colour) {
    VectorShape s = VectorShape::box(l, t, r, b);
    s.stroked = true;
    s.lineWidth = width;
    s.lineColour = colour;
    return s;
}

// Turns a shape into text, so that a failed comparison prints readable values. %g keeps six
// significant digits, which hides rounding noise from coordinate arithmetic. An unfilled shape
// prints ffffffff, which no 0x00BBGGRR colour can equal, so a missing fill is never taken for a
// black one.
std::string describe(const VectorShape& s) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s %g,%g-%g,%g w%g line %06x fill %06x", s.kind == Kind::rule ? "rule" : "box",
                  s.x0, s.y0, s.x1, s.y1, s.lineWidth, s.lineColour, s.filled ? s.fillColour : 0xFFFFFFFF);
    return buf;
}

// Keeps the order of the list, so comparing two results also checks which shape lies over which.
std::vector<std::string> describe(const std::vector<VectorShape>& shapes) {
    std::vector<std::string> out;
    for (const VectorShape& s : shapes) out.push_back(describe(s));
    return out;
}

// ---- the collector ----------------------------------------------------------

class CollectorTest : public ::testing::Test {
protected:
    // The tests here use their own canvas, not page_canvas(), and a page must be started before
    // shapes are added.
    void SetUp() override {
        ASSERT_TRUE(canvas.Create(100, 100, 24, nullptr));
        shapes.startPage(1.0);
    }
    // Adds one shape whose painter notes its number.
    void add(const VectorShape& s) {
        // The number is taken before the painter is made, so each painter holds its own. The
        // painter ignores the canvas and only notes that it ran, which makes the order of painting
        // testable without looking at pixels.
        const int number = added++;
        shapes.add({s}, [this, number](CBmpProc&) { painted.push_back(number); });
    }
    CBmpProc canvas;
    VectorShapes shapes;
    // Numbers of the shapes whose painters have run, in the order they ran.
    std::vector<int> painted;
    int added = 0;
};

// A shape that later paint touches must go into the canvas before that paint, together with the
// shapes beneath it, oldest first.
TEST_F(CollectorTest, PaintOverAShapePutsItAndWhatLiesUnderItIntoTheCanvasInOrder) {
    add(fill(10, 10, 20, 20, kRed));                       // 0: under 1
    add(VectorShape::rule(0, 15, 50, 15, 1, kBlue));       // 1: crosses 0
    add(fill(60, 60, 70, 70, kRed));                       // 2: apart
    shapes.beforePaint(canvas, {80, 0, 90, 10});           // touches nothing
    EXPECT_TRUE(painted.empty());
    // The area x 40 to 45, y 10 to 20 meets the rule at y 15 but not box 0, which ends at x 20.
    // Box 0 still has to go first, because the rule was drawn over it and must stay on top in the
    // canvas.
    shapes.beforePaint(canvas, {40, 10, 45, 20});          // over the rule's right end
    EXPECT_EQ(painted, (std::vector<int>{0, 1}));
    // Finishing the page leaves the untouched box a shape; painted() counts the two that went into
    // the canvas.
    shapes.finishPage(canvas);
    EXPECT_EQ(describe(shapes.shapes()), describe(std::vector<VectorShape>{fill(60, 60, 70, 70, kRed)}));
    EXPECT_EQ(shapes.painted(), 2u);
}

// The loop runs up to and including kMaxPerPage, so it adds one shape more than the limit. Each
// fill has its own colour, i, so joining neighbours cannot bring the number back under the limit.
TEST_F(CollectorTest, PageWithTooManyShapesPaintsThemAllIntoTheCanvas) {
    // Fills of different colours in one row: nothing joins.
    for (size_t i = 0; i <= VectorShapes::kMaxPerPage; ++i)
        add(fill(i * 0.05, 0, i * 0.05 + 0.05, 1, static_cast<uint32_t>(i)));
    shapes.finishPage(canvas);
    EXPECT_TRUE(shapes.shapes().empty());
    // Checked before the loop below, which relies on it: the painters must have run once each, in
    // the order of adding.
    ASSERT_EQ(painted.size(), VectorShapes::kMaxPerPage + 1);
    for (size_t i = 0; i < painted.size(); ++i) ASSERT_EQ(painted[i], static_cast<int>(i));
}

TEST_F(CollectorTest, NextPageStartsEmpty) {
    add(fill(10, 10, 20, 20, kRed));
    shapes.finishPage(canvas);
    // Makes sure there is a shape for startPage to drop; otherwise the empty result at the end
    // would prove nothing.
    ASSERT_EQ(shapes.shapes().size(), 1u);
    shapes.startPage(1.0);
    shapes.finishPage(canvas);
    EXPECT_TRUE(shapes.shapes().empty());
}

TEST(JoinShapes, PiecesThatContinueEachOtherBecomeOne) {
    // The first piece ends at x 60, where the second begins. The red box in a case below covers
    // the first from x 20 to 40; a joined rule in the second's place would show that stretch
    // again.
    const VectorShape a = VectorShape::rule(10, 50, 60, 50, 1, kBlack);
    const VectorShape b = VectorShape::rule(60, 50, 110, 50, 1, kBlack);
    // Both lists are in paint order. Joined rules are expected in the place of their last piece,
    // after the rule that crosses them. Joined fills take the place of the first, because in the
    // last place they would cover the border drawn between them. For the column rules, a row rule
    // at y 20 with width 1 paints 19.5 to 20.5: that closes a gap of exactly this size, but not
    // one from 19 to 21.
    struct Case {
        const char* what;
        std::vector<VectorShape> in, out;
    } cases[] = {
        {"touching rules on one line", {a, b}, {VectorShape::rule(10, 50, 110, 50, 1, kBlack)}},
        {"overlapping vertical rules, three of them",
         {VectorShape::rule(5, 0, 5, 30, 2, kRed), VectorShape::rule(5, 20, 5, 60, 2, kRed),
          VectorShape::rule(5, 60, 5, 90, 2, kRed)},
         {VectorShape::rule(5, 0, 5, 90, 2, kRed)}},
        {"a gap keeps rules apart", {a, VectorShape::rule(61, 50, 110, 50, 1, kBlack)},
         {a, VectorShape::rule(61, 50, 110, 50, 1, kBlack)}},
        {"another width", {a, VectorShape::rule(60, 50, 110, 50, 2, kBlack)},
         {a, VectorShape::rule(60, 50, 110, 50, 2, kBlack)}},
        {"another colour", {a, VectorShape::rule(60, 50, 110, 50, 1, kRed)},
         {a, VectorShape::rule(60, 50, 110, 50, 1, kRed)}},
        {"a red box painted over the first piece keeps it under the box",
         {a, fill(20, 40, 40, 60, kRed), b}, {a, fill(20, 40, 40, 60, kRed), b}},
        {"a crossing rule of the same colour does not",
         {a, VectorShape::rule(30, 0, 30, 100, 1, kBlack), b},
         {VectorShape::rule(30, 0, 30, 100, 1, kBlack), VectorShape::rule(10, 50, 110, 50, 1, kBlack)}},
        {"column rules drawn row by row, the row rule painting the gap between them",
         {VectorShape::rule(30, 0, 30, 19.5, 1, kBlack), VectorShape::rule(0, 20, 60, 20, 1, kBlack),
          VectorShape::rule(30, 20.5, 30, 40, 1, kBlack)},
         {VectorShape::rule(0, 20, 60, 20, 1, kBlack), VectorShape::rule(30, 0, 30, 40, 1, kBlack)}},
        {"a gap the row rule paints only in part keeps them apart",
         {VectorShape::rule(30, 0, 30, 19, 1, kBlack), VectorShape::rule(0, 20, 60, 20, 1, kBlack),
          VectorShape::rule(30, 21, 30, 40, 1, kBlack)},
         {VectorShape::rule(30, 0, 30, 19, 1, kBlack), VectorShape::rule(0, 20, 60, 20, 1, kBlack),
          VectorShape::rule(30, 21, 30, 40, 1, kBlack)}},
        {"widths a little apart are one width, the wider",
         {VectorShape::rule(10, 50, 60, 50, 0.42, kBlack), VectorShape::rule(60, 50, 110, 50, 0.48, kBlack)},
         {VectorShape::rule(10, 50, 110, 50, 0.48, kBlack)}},
        {"fills of one row, with the border between them painted in between",
         {fill(0, 0, 50, 20, kBlue), VectorShape::rule(50, 0, 50, 20, 1, kBlack), fill(50, 0, 100, 20, kBlue)},
         {fill(0, 0, 100, 20, kBlue), VectorShape::rule(50, 0, 50, 20, 1, kBlack)}},
        {"fills of one column", {fill(0, 0, 50, 20, kBlue), fill(0, 20, 50, 40, kBlue)}, {fill(0, 0, 50, 40, kBlue)}},
        {"fills of different heights stay apart", {fill(0, 0, 50, 20, kBlue), fill(50, 0, 100, 30, kBlue)},
         {fill(0, 0, 50, 20, kBlue), fill(50, 0, 100, 30, kBlue)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(VectorShapes::joinShapes(c.in)), describe(c.out)) << c.what;
}

// Nine outlines give 36 rules, 18 each way. Neighbouring cells share an edge, so inner lines are
// drawn twice, and joining must merge both the doubles and the pieces that follow each other.
TEST(JoinShapes, GridOfCellOutlinesBecomesOneRulePerGridLine) {
    // 3 x 3 cells of 40 x 20 points, each outlined on its own.
    std::vector<VectorShape> cells;
    // Cell (r, c) spans x 10 + 40c to 50 + 40c and y 10 + 20r to 30 + 20r, so the grid covers 10
    // to 130 across and 10 to 70 down.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) cells.push_back(outline(10 + 40 * c, 10 + 20 * r, 50 + 40 * c, 30 + 20 * r, 1, kBlack));
    const std::vector<VectorShape> rules = VectorShapes::joinShapes(VectorShapes::outlinesAsRules(cells));
    ASSERT_EQ(rules.size(), 8u) << testing::PrintToString(describe(rules));
    int across = 0, down = 0;
    for (const VectorShape& s : rules) {
        ASSERT_EQ(s.kind, Kind::rule);
        if (s.horizontal()) {
            // Out to the outer edge of the side rules: square corners.
            EXPECT_DOUBLE_EQ(s.x0, 9.5);
            EXPECT_DOUBLE_EQ(s.x1, 130.5);
            ++across;
        } else {
            // The upright rules stop at the centre lines of the outer horizontal ones, which
            // already paint the corners.
            EXPECT_DOUBLE_EQ(s.y0, 10);
            EXPECT_DOUBLE_EQ(s.y1, 70);
            ++down;
        }
    }
    // Three cells in a row or column have four grid lines.
    EXPECT_EQ(across, 4);
    EXPECT_EQ(down, 4);
}

// The fill must come first: half of the stroke, 1 of its width of 2, lies inside the box and would
// be hidden by a later fill. The top and bottom rules run from 10 - 1 to 50 + 1 to close the
// corners.
TEST(OutlinesAsRules, FilledOutlineIsItsFillThenFourRules) {
    VectorShape both = outline(10, 10, 50, 30, 2, kBlack);
    both.filled = true;
    both.fillColour = kRed;
    EXPECT_EQ(describe(VectorShapes::outlinesAsRules({both})),
              describe(std::vector<VectorShape>{fill(10, 10, 50, 30, kRed), VectorShape::rule(9, 10, 51, 10, 2, kBlack),
                                                VectorShape::rule(50, 10, 50, 30, 2, kBlack),
                                                VectorShape::rule(9, 30, 51, 30, 2, kBlack),
                                                VectorShape::rule(10, 10, 10, 30, 2, kBlack)}));
}

// ---- the device -------------------------------------------------------------

class ShapeCaptureTest : public ::testing::Test {
protected:
    // The settings and the page canvas are shared with other tests, so they are reset here, which
    // also happens when an ASSERT ends a test early.
    void TearDown() override {
        settings() = wm_settings{};
        page_canvas().Clear();
    }
    // At 1.0 a point is one pixel. On the 200-point pages below, a PDF height y appears at 200 -
    // y.
    PBMOutputDev dev{1.0};
};

TEST_F(ShapeCaptureTest, StraightOpaqueUnclippedPathsBecomeShapesAndStayOutOfThePicture) {
    // The stroked rectangle spans PDF heights 20 to 70, so its edges are at 180 and 130. The thin
    // fill spans 100 to 100.8, which is 99.2 to 100 on the canvas, with its middle at 99.6 and its
    // height 0.8 as the line width. Under the uneven scaling only x doubles: the line moves from x
    // 50 to 100 and its width grows from 0.5 to 1.
    struct Case {
        const char* what;
        const char* content;
        std::vector<VectorShape> shapes;
        std::vector<std::pair<int, int>> white;  // canvas pixels the shapes would have painted
    } cases[] = {
        {"stroked rectangle: four rules with square corners", "0 0 1 RG 2 w 20 20 100 50 re S",
         {VectorShape::rule(19, 130, 121, 130, 2, kBlue), VectorShape::rule(120, 130, 120, 180, 2, kBlue),
          VectorShape::rule(19, 180, 121, 180, 2, kBlue), VectorShape::rule(20, 130, 20, 180, 2, kBlue)},
         {{70, 130}, {20, 150}}},
        {"filled rectangle", "1 0 0 rg 20 20 100 50 re f", {fill(20, 130, 120, 180, kRed)}, {{70, 150}}},
        {"thin filled rectangle: a rule through its middle", "0 g 20 100 100 0.8 re f",
         {VectorShape::rule(20, 99.6, 120, 99.6, 0.8, kBlack)}, {{70, 100}}},
        {"line under uneven scaling: its width across", "q 2 0 0 1 0 0 cm 0.5 w 50 20 m 50 120 l S Q",
         {VectorShape::rule(100, 80, 100, 180, 1, kBlack)}, {{100, 130}}},
        {"square caps are kept", "2 J 1 w 20 20 m 120 20 l S",
         {VectorShape::rule(20, 180, 120, 180, 1, kBlack, VectorShape::Cap::square)}, {{70, 180}}},
        {"disjoint rectangles of one fill", "1 0 0 rg 10 10 20 20 re 100 10 20 20 re f",
         {fill(10, 170, 30, 190, kRed), fill(100, 170, 120, 190, kRed)}, {{20, 180}, {110, 180}}},
        {"a clip that holds the whole rectangle", "5 5 150 150 re W n 1 0 0 rg 10 10 20 20 re f",
         {fill(10, 170, 30, 190, kRed)}, {{20, 180}}},
    };
    // One device draws all the cases in turn, so shapes left over from the previous page would
    // fail the comparison.
    for (const Case& c : cases) {
        ASSERT_TRUE(fixture::display(fixture::make_pdf(c.content), dev));
        EXPECT_EQ(describe(dev.shapes()), describe(c.shapes)) << c.what;
        // A path kept as a shape must not be in the picture as well.
        for (auto [x, y] : c.white) EXPECT_EQ(page_canvas().GetPixel(x, y), kWhite) << c.what << " at " << x << "," << y;
    }
}

TEST_F(ShapeCaptureTest, WhatAShapeCannotShowExactlyIsPainted) {
    struct Case {
        const char* what;
        const char* content;
        // Chosen to lie well within the paint: the first dash covers x 20 to 26, and the curve's
        // midpoint is at PDF (100, 145), which is canvas (100, 55).
        int x, y;  // a canvas pixel the path paints
    } cases[] = {
        {"dashed", "[6 2] 0 d 2 w 20 60 m 180 60 l S", 21, 140},
        {"half opaque", "/Half gs 1 0 0 rg 20 20 100 50 re f", 70, 150},
        {"cut by a clip", "30 30 50 50 re W n 1 0 0 rg 0 0 200 200 re f", 40, 160},
        {"diagonal", "2 w 20 20 m 120 120 l S", 70, 130},
        {"curved", "2 w 20 100 m 20 160 180 160 180 100 c S", 100, 55},
        {"overlapping rectangles of one fill", "1 0 0 rg 10 10 50 50 re 40 40 50 50 re f", 50, 150},
        {"blended", "/Multiply gs 1 0 0 rg 20 20 100 50 re f", 70, 150},
    };
    // Graphics states that the contents select by name with gs: half opacity for fills and
    // strokes, and the Multiply blend mode.
    const std::string resources =
        "/ExtGState << /Half << /ca 0.5 /CA 0.5 >> /Multiply << /BM /Multiply >> >>";
    for (const Case& c : cases) {
        ASSERT_TRUE(fixture::display(fixture::make_pdf(c.content, {}, 200, 200, resources), dev));
        EXPECT_TRUE(dev.shapes().empty()) << c.what;
        EXPECT_NE(page_canvas().GetPixel(c.x, c.y), kWhite) << c.what;
    }
}

TEST_F(ShapeCaptureTest, ShapeUnderLaterPaintGoesIntoThePictureFirst) {
    // A red square, then a blue triangle over its lower left half, then a
    // red square apart from everything.
    ASSERT_TRUE(fixture::display(fixture::make_pdf("1 0 0 rg 20 20 100 100 re f 0 0 1 rg 20 20 m 120 20 l 20 120 l f "
                                                   "1 0 0 rg 150 150 30 30 re f"),
                                 dev));
    // In PDF coordinates this is (100, 100). The triangle holds only points with x + y up to 140,
    // so the red here comes from the square.
    EXPECT_EQ(page_canvas().GetPixel(100, 100), kRed);   // the square's upper right, in the picture
    // PDF (30, 30) lies inside both; blue shows that the square was painted before the triangle.
    EXPECT_EQ(page_canvas().GetPixel(30, 170), kBlue);   // the triangle over it
    EXPECT_EQ(page_canvas().GetPixel(160, 40), kWhite);  // the other square is a shape
    EXPECT_EQ(describe(dev.shapes()), describe(std::vector<VectorShape>{fill(150, 20, 180, 50, kRed)}));
}

// The rectangle and the line would both become shapes by default. The device already exists when
// the setting changes, so it has to heed the setting at drawing time.
TEST_F(ShapeCaptureTest, DrawPrimitivesOffMakesNoShapes) {
    settings().drawPrimitives = false;
    ASSERT_TRUE(fixture::display(fixture::make_pdf("1 0 0 rg 20 20 100 50 re f 1 w 20 150 m 180 150 l S"), dev));
    EXPECT_TRUE(dev.shapes().empty());
}

// A page whose crop box starts at (50, 50) and that is turned a quarter
// clockwise: shapes are placed on the page as it is shown.
TEST_F(ShapeCaptureTest, ShapesFollowCropBoxAndPageRotation) {
    const std::string content = "1 w 60 70 m 160 70 l S 0 0 1 rg 100 100 40 10 re f";
    // The references rely on the order of this list: the catalogue is object 1, the page tree 2,
    // the page 3 and its contents 4.
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /CropBox [50 50 250 200] /Rotate 90 "
        "/Contents 4 0 R >>",
        fixture::stream_object("", content),
    };
    ASSERT_TRUE(fixture::display(testpdf::assemble(objs), dev));
    // Shown 150 wide and 200 high: a point (x, y) of the PDF is shown at
    // (y - 50, x - 50).
    EXPECT_EQ(dev.pagePixelWidth(), 150);
    EXPECT_EQ(dev.pagePixelHeight(), 200);
    // The line from (60, 70) to (160, 70) turns upright, at x 70 - 50 = 20 and y 10 to 110. The
    // fill, 40 wide and 10 high, becomes 10 wide and 40 high, with its corner at (50, 50).
    EXPECT_EQ(describe(dev.shapes()), describe(std::vector<VectorShape>{VectorShape::rule(20, 10, 20, 110, 1, kBlack),
                                                                         fill(50, 50, 60, 90, kBlue)}));
}

}  // namespace
