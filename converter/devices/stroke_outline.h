// The parts of a wide stroke that its segments alone leave out: the joins
// where segments meet and the caps at the ends of open subpaths, as the
// PDF's line join, line cap and miter limit shape them.
#pragma once

#include <vector>

#include "BmpProc.h"

struct StrokeStyle {
    int join = 0;  // 0 miter, 1 round, 2 bevel
    int cap = 0;   // 0 butt, 1 round, 2 projecting square
    double miterLimit = 10;
};

// Polygons in canvas pixels that fill the joins and caps of the polyline
// `points` (`count` of them) stroked `width` pixels wide. A closed one
// (closed in the PDF, its last point on its first) has a join there
// instead of caps.
std::vector<std::vector<BmpPoint>> strokeJoinsAndCaps(const BmpPoint* points, int count, bool closed,
                                                      double width, const StrokeStyle& style);
