// The page picture: what was painted into the page canvas (everything that
// is neither text nor a shape nor an image of its own), cut to the part
// that is not white.
#pragma once

#include <optional>

#include "BmpProc.h"
#include "placed_picture.h"

// The smallest rectangle of the canvas holding every pixel that is not
// white, looked for inside `within` (nothing outside it was painted);
// empty (all zero) when there is none.
BmpRect paintedArea(const CBmpProc& canvas, const BmpRect& within);

// That rectangle as a picture, placed on the page: the canvas has
// `pixelsPerPoint` pixels per point. None when the canvas is all white.
std::optional<PlacedPicture> pagePicture(const CBmpProc& canvas, const BmpRect& within, double pixelsPerPoint);
