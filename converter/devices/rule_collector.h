// Straight rules and rectangles of a path the PDF strokes or fills, in
// device points (y down), for the table finder.
#pragma once

class GfxState;
struct PageRules;

// Adds the state's current path: rectangles as boxes or their edges,
// horizontal and vertical lines of a stroke as rules; curves and slanted
// lines are left out.
void collectPathRules(GfxState* state, bool stroked, PageRules& rules);
