// A page's rules and boxes as drawing shapes behind the text: lines and
// rectangles placed on the page, in the order they were painted, above the
// page picture.
#pragma once

#include <vector>

#include "RtfFormat.h"
#include "shape_records.h"

// Writes one shape group per record into the page's body paragraph, after
// the page picture.
void writeShapes(const RtfWriteFn& write, const std::vector<VectorShape>& shapes);
