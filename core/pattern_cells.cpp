/*
 * Draws one tiling fill cell by cell, after asking the budget for all its cells at once, so that
 * the cell limit refuses a fill before its first cell.
 */
#include "pattern_cells.h"

#include <Gfx.h>
#include <GfxState.h>

#include <cstdio>
#include <string>

#include "page_budget.h"

namespace varnel {

void draw_pattern_cells(Gfx& gfx, GfxTilingPattern& pattern, const double* mat, int x0, int y0, int x1, int y1,
                        double xStep, double yStep, page_budget& budget) {
    if (x1 <= x0 || y1 <= y0) return;
    // Widened to double first: the int differences or their product could overflow.
    const double cells = (double(x1) - x0) * (double(y1) - y0);
    if (!budget.spend_cells(cells)) {
        // Noted only while the page goes on; a spent budget has its own reason to report.
        if (!budget.spent()) {
            char what[64];
            std::snprintf(what, sizeof what, "a tiling pattern of %.0f cells", cells);
            budget.leave_out(what);
        }
        return;
    }
    double m[6] = {mat[0], mat[1], mat[2], mat[3], mat[4], mat[5]};
    for (int yi = y0; yi < y1; ++yi) {
        for (int xi = x0; xi < x1; ++xi) {
            if (budget.out_of_time()) return;
            const double x = xi * xStep, y = yi * yStep;
            // Moves the origin by whole steps: with mat a plain scale of 2 and xStep 10, cell 3
            // lands at 60 + mat[4].
            m[4] = x * mat[0] + y * mat[2] + mat[4];
            m[5] = x * mat[1] + y * mat[3] + mat[5];
            gfx.drawForm(pattern.getContentStream(), pattern.getResDict(), m, pattern.getBBox());
        }
    }
}

}  // namespace varnel
