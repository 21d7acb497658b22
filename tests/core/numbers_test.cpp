// The shared clamps of document numbers, the two twips roundings and the
// sampling of huge images.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "image_limits.h"
#include "numbers.h"

namespace {

TEST(Twips, WordmillCutsTowardsZeroAndPdf2swfRounds) {
    struct Case {
        double points;
        int cut, nearest;
    } cases[] = {
        {10.0, 200, 200},
        {10.04, 200, 201},   // 200.8 twips
        {-10.04, -200, -201},
        {0.024, 0, 0},       // 0.48 twips
        {0.026, 0, 1},       // 0.52 twips
    };
    for (const Case& c : cases) {
        EXPECT_EQ(twips(c.points), c.cut) << c.points;
        EXPECT_EQ(twips_nearest(c.points), c.nearest) << c.points;
    }
}

TEST(Twips, DocumentNumbersOutOfRangeAreHeld) {
    EXPECT_EQ(twips(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(twips(1e300), 1000000000);
    EXPECT_EQ(twips(-std::numeric_limits<double>::infinity()), -1000000000);
    EXPECT_EQ(clamp_to_int(1.9e9), 1000000000);
}

TEST(ImageLimits, HugeRastersAreSampledDownToTheLimit) {
    struct Case {
        int width, height;
        double limit;
        int step;
    } cases[] = {
        {100, 100, 10000, 1},     // exactly at the limit: every sample
        {200, 100, 10000, 2},
        {-5, 100, 10, 1},         // no samples at all
        {1000000, 1, 1000, 1000}, // a long thin raster: its long side decides
        {99999999, 1, 64 << 20, 1526},  // few samples, but a side past any canvas
        {65536, 2, 64 << 20, 1},
    };
    for (const Case& c : cases) {
        const int step = varnel::samplingStep(c.width, c.height, c.limit);
        EXPECT_EQ(step, c.step) << c.width << "x" << c.height;
        const double kept = std::ceil(std::max(c.width, 0) / double(step)) * std::ceil(std::max(c.height, 0) / double(step));
        EXPECT_LE(kept, c.limit) << c.width << "x" << c.height;
        EXPECT_LE(std::ceil(std::max(c.width, c.height) / double(step)), varnel::kMaxRasterSide);
    }
    EXPECT_FALSE(varnel::absurdImage(16384, 16384));
    EXPECT_TRUE(varnel::absurdImage(16385, 16384));
    EXPECT_FALSE(varnel::absurdImage(-70000, 70000));
}

}  // namespace
