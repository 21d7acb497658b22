// Tiling patterns whose cells are drawn one at a time. The PDF core fills a
// shape with a tiling pattern by drawing the pattern's cell once for every
// step that meets the shape, with no look at the page's time: cells half a
// point apart over a page are millions of cell drawings, and patterns whose
// cells fill with other patterns multiply their counts level by level.
// Both converters' devices take these fills over and draw the cells here,
// each fill within the page's budget of cells and time.
#pragma once

class Gfx;
class GfxState;
class GfxTilingPattern;
class page_budget;

namespace varnel {

// Draws the cells x0..x1-1 by y0..y1-1 of the pattern, as the core would
// (mat: the pattern space to user space at cell (0, 0)). A fill whose cells
// would take the page over its cell limit is left out whole and noted in
// the budget; drawing stops where the page runs out of time.
void draw_pattern_cells(Gfx& gfx, GfxTilingPattern& pattern, const double* mat, int x0, int y0, int x1, int y1,
                        double xStep, double yStep, page_budget& budget);

}  // namespace varnel
