// A page's rules and boxes as drawing shapes behind the text: lines and
// rectangles placed on the page, in the order they were painted, above the
// page's pictures.
#pragma once

#include <vector>

#include "RtfFormat.h"
#include "shape_records.h"

// Writes one shape group per record into the page's body paragraph, after
// the page's pictures, stacked above \shpz `below`; returns the last \shpz.
int writeShapes(const RtfWriteFn& write, const std::vector<VectorShape>& shapes, int below = 0);
