// What a page's work budget lets through, and what it says was left out.
#include <gtest/gtest.h>

#include "page_budget.h"

TEST(PageBudget, PatternCellsAreSpentPerFillWithinThePageLimit) {
    page_budget budget(page_limits{0, 0, 0, 0, 0, 1000});
    EXPECT_FALSE(budget.spend_cells(1001));  // one fill past the limit is refused whole
    EXPECT_TRUE(budget.spend_cells(600));
    EXPECT_TRUE(budget.spend_cells(400));
    EXPECT_FALSE(budget.spend_cells(1));
    // A refused fill does not stop the page.
    EXPECT_FALSE(budget.spent());
    EXPECT_TRUE(budget.spend_path());
}

TEST(PageBudget, ItemsLeftOutAreNamedOnce) {
    page_budget budget(page_limits{0, 0, 0, 0, 0});
    EXPECT_EQ(budget.left_out(), "");
    budget.leave_out("a tiling pattern of 5000 cells");
    EXPECT_EQ(budget.left_out(), "a tiling pattern of 5000 cells");
    budget.leave_out("an image of 50000 x 50000 samples");
    EXPECT_EQ(budget.left_out(), "a tiling pattern of 5000 cells and 1 more item");
    budget.leave_out("x");
    EXPECT_EQ(budget.left_out(), "a tiling pattern of 5000 cells and 2 more items");
}

TEST(PageBudget, EveryCountStopsOnceThePageIsOutOfTime) {
    // A deadline already past: whatever is counted after it is dropped,
    // even before the core asks.
    page_budget budget(page_limits{1e-9, 0, 0, 0, 0, 1000});
    while (!budget.out_of_time()) {
    }
    EXPECT_FALSE(budget.spend_path());
    EXPECT_FALSE(budget.spend_glyph());
    EXPECT_FALSE(budget.spend_cells(1));
    EXPECT_TRUE(budget.timed_out());
}
