// The page picture in the document: a full-page picture shape behind the
// text holding a JPEG picture in hex.
#pragma once

#include <cstdio>

#include "RtfFormat.h"

// Writes the picture group of the JPEG stream in jpeg (read from its start).
// W x H: the picture's pixels; pageW x pageH: the page in points, the size
// it is shown at. They differ only for a page shrunk to fit the canvas.
void writePicture(const RtfWriteFn& write, FILE* jpeg, int W, int H, int pageW, int pageH);
