// Ruled tables of a page found from its rules and filled boxes: rules that
// meet make a grid, the grid's lines give rows and columns, a missing rule
// between two cells joins them, a box under a cell shades it. Plain
// functions over PageRules, so that tests drive them without the PDF core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "PageRules.h"

struct CellBorder {
    bool present = false;
    double width = 0;     // points
    uint32_t colour = 0;  // 0x00BBGGRR
};

struct TableCell {
    // On the first cell of a merged area: how many rows and columns it covers.
    int rowSpan = 1, colSpan = 1;
    // Inside another cell's merged area (not its first cell).
    bool covered = false;
    int ownerRow = 0, ownerCol = 0;  // the merged area's first cell
    bool shaded = false;
    uint32_t shade = 0;  // 0x00BBGGRR
    CellBorder top, bottom, left, right;
};

struct FoundTable {
    std::vector<double> xs, ys;   // column and row lines, ascending
    std::vector<TableCell> cells; // rows() * cols(), row by row
    int rows() const { return static_cast<int>(ys.size()) - 1; }
    int cols() const { return static_cast<int>(xs.size()) - 1; }
    TableCell& at(int r, int c) { return cells[static_cast<size_t>(r * cols() + c)]; }
    const TableCell& at(int r, int c) const { return cells[static_cast<size_t>(r * cols() + c)]; }
    bool contains(double x, double y) const { return x >= xs.front() && x <= xs.back() && y >= ys.front() && y <= ys.back(); }
    // The merged area's first cell holding point (x, y); false outside.
    bool cellAt(double x, double y, int& row, int& col) const;
    // Tables drawn inside this one's cells, each with the cell holding it.
    std::vector<FoundTable> inner;
    int hostRow = -1, hostCol = -1;
};

// Coordinates closer than this (points) are one grid line.
inline constexpr double kGridSnap = 3.0;

// The tables of a page, top to bottom: grids of at least two rows and two
// columns. A grid lying inside one cell of another table is that table's
// inner table; one nested deeper is left out (its text stays in the cell
// holding it).
std::vector<FoundTable> findTables(const PageRules& page);
