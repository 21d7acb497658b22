// The underline detector: which flat paths become underlines of the text
// just seen, and when withheld drawings reach the canvas.
#include <gtest/gtest.h>

#include <memory>

#include "BmpProc.h"
#include "pdf_uline_processor.h"
#include "tk_excep.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlue = 0xFF0000;

class UlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        CBmpProc& c = page_canvas();
        c.Clear();
        ASSERT_TRUE(c.Create(200, 200, 24, nullptr));
        c.FillRect(kWhite, nullptr);
    }
    void TearDown() override { page_canvas().Clear(); }

    // Offers a horizontal stroke from (x0, y) to (x1, y) as the device does.
    bool offer(int x0, int x1, int y, int height = 0) {
        BmpPoint pts[2] = {{x0, y}, {x1, y + height}};
        if (!det.set_points(2, pts)) return false;
        auto d = std::make_unique<uline_drawing>();
        d->colour = kBlue;
        d->points.assign(pts, pts + 2);
        d->count = 2;
        det.process_line(std::move(d));
        return true;
    }
    bool painted(int x, int y) const { return page_canvas().GetPixel(x, y) != kWhite; }

    pdf_uline_processor det;
};

TEST_F(UlineTest, LineUnderTextBecomesUnderlineAndIsNotPainted) {
    det.set_text_xy(50, 120, 100);
    ASSERT_TRUE(offer(50, 120, 101));
    ASSERT_EQ(det.underlines().size(), 1u);
    EXPECT_DOUBLE_EQ(det.underlines()[0].xMin, 50);
    EXPECT_DOUBLE_EQ(det.underlines()[0].xMax, 120);
    EXPECT_DOUBLE_EQ(det.underlines()[0].y, 100);  // the text's y
    struct Probe {
        double x, y;
        bool expected;
    } probes[] = {{60, 100, true}, {60, 100.2, false}, {120.005, 100, true},
                  {49.995, 100, true}, {120.02, 100, false}};
    for (const Probe& p : probes) EXPECT_EQ(det.is_underline(p.x, p.y), p.expected) << p.x << "," << p.y;
    det.flush();
    EXPECT_FALSE(painted(80, 101));
    EXPECT_TRUE(det.underlines().empty());
}

TEST_F(UlineTest, SecondPassOverSameLineIsDuplicateNeitherRecordedNorPainted) {
    det.set_text_xy(50, 120, 100);
    offer(50, 120, 101);
    det.set_text_xy(50, 120, 100);
    offer(50, 120, 101);
    EXPECT_EQ(det.underlines().size(), 1u);
    det.flush();
    EXPECT_FALSE(painted(80, 101));
}

TEST_F(UlineTest, LineOutsideTheBandIsPaintedAtNextLineOrFlush) {
    det.set_text_xy(50, 120, 100);
    ASSERT_TRUE(offer(50, 120, 103));  // 3 pixels from the text
    EXPECT_TRUE(det.underlines().empty());
    EXPECT_FALSE(painted(80, 103));  // withheld
    ASSERT_TRUE(offer(10, 30, 150));  // the next flat path paints the pending one
    EXPECT_TRUE(painted(80, 103));
    EXPECT_FALSE(painted(20, 150));
    det.flush();
    EXPECT_TRUE(painted(20, 150));
}

TEST_F(UlineTest, PendingDrawingCanBePaintedBeforeThePictureIsSaved) {
    det.set_text_xy(50, 120, 100);
    offer(50, 120, 101);  // an underline
    offer(10, 30, 150);   // not one: withheld
    det.paint_pending();
    EXPECT_TRUE(painted(20, 150));
    EXPECT_TRUE(det.is_underline(60, 100));  // still known to the page writer
}

TEST_F(UlineTest, LineBeforeItsTextIsNotAnUnderline) {
    ASSERT_TRUE(offer(50, 120, 101));
    det.set_text_xy(50, 120, 100);
    EXPECT_TRUE(det.underlines().empty());
    det.flush();
    EXPECT_TRUE(painted(80, 101));
}

TEST_F(UlineTest, FlatMeansLowerThanFourPixels) {
    det.set_text_xy(10, 20, 50);
    EXPECT_FALSE(offer(10, 20, 50, 4));
    EXPECT_TRUE(det.underlines().empty());
    det.set_text_xy(10, 20, 50);
    EXPECT_TRUE(offer(10, 20, 50, 3));
}

TEST_F(UlineTest, RunsContinueOnlyWhereTheLastCharacterEnded) {
    // A continued run keeps its first character's y; a new run takes the
    // new character's y, which is what an underline records.
    struct Case {
        double secondStart;
        double recordedY;
    } cases[] = {{20.05, 50}, {20.2, 50.9}};
    for (const Case& c : cases) {
        det.flush();
        det.set_text_xy(10, 20, 50);
        det.set_text_xy(c.secondStart, 30, 50.9);
        ASSERT_TRUE(offer(10, 30, 51));
        ASSERT_EQ(det.underlines().size(), 1u) << c.secondStart;
        EXPECT_DOUBLE_EQ(det.underlines()[0].y, c.recordedY) << c.secondStart;
    }
}

TEST_F(UlineTest, RunAtOriginWithWidthIsNotEmpty) {
    det.set_text_xy(0, 10, 0);
    BmpPoint pts[2] = {{0, 1}, {10, 1}};
    ASSERT_TRUE(det.set_points(2, pts));
    det.process_line(nullptr);
    EXPECT_EQ(det.underlines().size(), 1u);
}

TEST_F(UlineTest, SecondDetectorIsAnInternalError) {
    EXPECT_THROW(pdf_uline_processor second, tk_mail_assertion);
}

}  // namespace
