// Table finding from a page's rules and boxes: grids, merged cells,
// shading, and the drawings that must not become tables.
#include <gtest/gtest.h>

#include <vector>

#include "PageRules.h"
#include "TableFinder.h"

namespace {

// A grid of stroked lines over the given column and row lines, leaving
// out the vertical pieces listed in `noV` ({row, line index}) and the
// horizontal ones in `noH` ({line index, column}).
PageRules ruledGrid(const std::vector<double>& xs, const std::vector<double>& ys,
                    const std::vector<std::pair<int, int>>& noV = {}, const std::vector<std::pair<int, int>>& noH = {}) {
    PageRules page;
    auto skipped = [](const std::vector<std::pair<int, int>>& list, int a, int b) {
        for (const auto& p : list)
            if (p.first == a && p.second == b) return true;
        return false;
    };
    for (size_t r = 0; r + 1 < ys.size(); ++r)
        for (size_t i = 0; i < xs.size(); ++i)
            if (!skipped(noV, static_cast<int>(r), static_cast<int>(i)))
                page.addStrokedLine(xs[i], ys[r], xs[i], ys[r + 1], 0.5, 0x0000FF);
    for (size_t i = 0; i < ys.size(); ++i)
        for (size_t c = 0; c + 1 < xs.size(); ++c)
            if (!skipped(noH, static_cast<int>(i), static_cast<int>(c)))
                page.addStrokedLine(xs[c], ys[i], xs[c + 1], ys[i], 0.5, 0x0000FF);
    return page;
}

TEST(TableFinder, RuledGridGivesRowsColumnsAndBorders) {
    const PageRules page = ruledGrid({100, 200, 300, 400}, {100, 120, 140, 160});
    const std::vector<FoundTable> tables = findTables(page);
    ASSERT_EQ(tables.size(), 1u);
    const FoundTable& t = tables[0];
    EXPECT_EQ(t.rows(), 3);
    EXPECT_EQ(t.cols(), 3);
    EXPECT_DOUBLE_EQ(t.xs.front(), 100);
    EXPECT_DOUBLE_EQ(t.ys.back(), 160);
    for (const TableCell& c : t.cells) {
        EXPECT_FALSE(c.covered);
        EXPECT_EQ(c.rowSpan * c.colSpan, 1);
        for (const CellBorder* b : {&c.top, &c.bottom, &c.left, &c.right}) {
            EXPECT_TRUE(b->present);
            EXPECT_DOUBLE_EQ(b->width, 0.5);
            EXPECT_EQ(b->colour, 0x0000FFu);
        }
    }
    int row = -1, col = -1;
    ASSERT_TRUE(t.cellAt(250, 150, row, col));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 1);
    EXPECT_FALSE(t.cellAt(450, 150, row, col));
}

// Rectangles stroked per cell (every inner edge drawn twice) and thin filled
// rectangles as rules give the same grid as single lines.
TEST(TableFinder, CellRectanglesAndThinFillsAreRules) {
    PageRules stroked, filled;
    for (double x : {100.0, 200.0})
        for (double y : {100.0, 130.0}) {
            stroked.addStrokedRect(x, y, x + 100, y + 30, 1, 0);
            filled.addFilledRect(x, y - 0.5, x + 100, y + 0.5, 0);        // top
            filled.addFilledRect(x - 0.5, y, x + 0.5, y + 30, 0);         // left
        }
    filled.addFilledRect(100, 159.5, 300, 160.5, 0);  // bottom
    filled.addFilledRect(299.5, 100, 300.5, 160, 0);  // right
    for (const PageRules* page : {&stroked, &filled}) {
        const std::vector<FoundTable> tables = findTables(*page);
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(tables[0].rows(), 2);
        EXPECT_EQ(tables[0].cols(), 2);
        EXPECT_TRUE(tables[0].at(1, 1).right.present);
        EXPECT_TRUE(filled.boxes.empty());
    }
}

TEST(TableFinder, MissingRulesMergeCells) {
    // 3 × 3: the line between the first two cells of row 0 is missing (a
    // cell over two columns), and the line under (1, 2) (a cell over two rows).
    const PageRules page = ruledGrid({100, 200, 300, 400}, {100, 120, 140, 160}, {{0, 1}}, {{2, 2}});
    const std::vector<FoundTable> tables = findTables(page);
    ASSERT_EQ(tables.size(), 1u);
    const FoundTable& t = tables[0];
    ASSERT_EQ(t.rows(), 3);
    ASSERT_EQ(t.cols(), 3);
    EXPECT_EQ(t.at(0, 0).colSpan, 2);
    EXPECT_EQ(t.at(0, 0).rowSpan, 1);
    EXPECT_TRUE(t.at(0, 1).covered);
    EXPECT_EQ(t.at(1, 2).rowSpan, 2);
    EXPECT_TRUE(t.at(2, 2).covered);
    EXPECT_EQ(t.at(2, 2).ownerRow, 1);
    int row, col;
    ASSERT_TRUE(t.cellAt(250, 110, row, col));  // inside the covered cell
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
}

TEST(TableFinder, GridOfShadedBoxesIsATableWithoutBorders) {
    PageRules page;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            page.addFilledRect(100 + 80 * c, 100 + 20 * r, 180 + 80 * c, 120 + 20 * r, r == 0 ? 0x808080 : 0xE0E0E0);
    const std::vector<FoundTable> tables = findTables(page);
    ASSERT_EQ(tables.size(), 1u);
    const FoundTable& t = tables[0];
    EXPECT_EQ(t.rows(), 3);
    EXPECT_EQ(t.cols(), 2);
    EXPECT_TRUE(t.at(0, 1).shaded);
    EXPECT_EQ(t.at(0, 1).shade, 0x808080u);
    EXPECT_EQ(t.at(2, 0).shade, 0xE0E0E0u);
    EXPECT_FALSE(t.at(1, 1).top.present);
}

TEST(TableFinder, BoxesUnderRuledCellsShadeThem) {
    PageRules page = ruledGrid({100, 200, 300}, {100, 120, 140});
    page.addFilledRect(100, 100, 300, 120, 0xC0C0C0);  // header row
    const std::vector<FoundTable> tables = findTables(page);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_TRUE(tables[0].at(0, 0).shaded);
    EXPECT_TRUE(tables[0].at(0, 1).shaded);
    EXPECT_FALSE(tables[0].at(1, 0).shaded);
}

// Drawings that are no tables: each case must find none.
TEST(TableFinder, DrawingsThatAreNoTables) {
    struct Case {
        const char* name;
        PageRules page;
    };
    std::vector<Case> cases;
    {
        Case c{"rules under a heading and over a footer", {}};
        c.page.addStrokedLine(72, 100, 540, 100, 1, 0);
        c.page.addStrokedLine(72, 700, 540, 700, 1, 0);
        cases.push_back(c);
    }
    {
        Case c{"one framed box", {}};
        c.page.addStrokedRect(72, 100, 300, 200, 1, 0);
        cases.push_back(c);
    }
    {
        Case c{"rules without verticals (open table)", {}};
        for (double y : {100.0, 115.0, 130.0, 145.0}) c.page.addStrokedLine(72, y, 300, y, 0.5, 0);
        cases.push_back(c);
    }
    {
        // Highlighted text running over two lines, and a second highlight
        // on the second line: the boxes touch but do not tile a grid.
        Case c{"highlights of text", {}};
        c.page.addFilledRect(200, 100, 400, 112, 0x00FFFF);
        c.page.addFilledRect(100, 112, 220, 124, 0x00FFFF);
        c.page.addFilledRect(260, 112, 330, 124, 0x00FF00);
        cases.push_back(c);
    }
    {
        Case c{"white boxes in a grid", {}};
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 2; ++col)
                c.page.addFilledRect(100 + 50 * col, 100 + 20 * r, 150 + 50 * col, 120 + 20 * r, 0xFFFFFF);
        cases.push_back(c);
    }
    for (const Case& c : cases) EXPECT_TRUE(findTables(c.page).empty()) << c.name;
}

TEST(TableFinder, GridInsideACellIsThatCellsInnerTable) {
    // Outer 2 x 2 grid; a 2 x 2 grid inside its second row's first cell,
    // and a third grid inside that one, which stays text of the cell.
    PageRules page = ruledGrid({100, 300, 500}, {100, 200, 300});
    for (const PageRules& g : {ruledGrid({120, 200, 280}, {210, 250, 290}), ruledGrid({130, 150, 170}, {220, 230, 240})})
        page.rules.insert(page.rules.end(), g.rules.begin(), g.rules.end());
    const std::vector<FoundTable> tables = findTables(page);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].cols(), 2);
    EXPECT_DOUBLE_EQ(tables[0].xs.back(), 500);
    ASSERT_EQ(tables[0].inner.size(), 1u);
    const FoundTable& inner = tables[0].inner[0];
    EXPECT_EQ(inner.hostRow, 1);
    EXPECT_EQ(inner.hostCol, 0);
    EXPECT_EQ(inner.rows(), 2);
    EXPECT_EQ(inner.cols(), 2);
    EXPECT_DOUBLE_EQ(inner.xs.front(), 120);
}

TEST(TableFinder, TablesComeTopToBottom) {
    PageRules page = ruledGrid({100, 200, 300}, {400, 420, 440});
    const PageRules upper = ruledGrid({100, 150, 200}, {100, 120, 140});
    page.rules.insert(page.rules.end(), upper.rules.begin(), upper.rules.end());
    const std::vector<FoundTable> tables = findTables(page);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_DOUBLE_EQ(tables[0].ys.front(), 100);
    EXPECT_DOUBLE_EQ(tables[1].ys.front(), 400);
}

}  // namespace
