// A picture of the page with its place: the page picture, or one image of
// the PDF, written as a picture shape behind the text (or in front of it).
#pragma once

#include "picture_encoder.h"

struct PlacedPicture {
    EncodedPicture picture;
    // The box it is shown in: points of the displayed page, from its top
    // left corner, y growing downwards.
    double left = 0, top = 0, right = 0, bottom = 0;
    // Drawn half-transparent over text the page already had: it lies in
    // front of the text, which shows through it.
    bool inFront = false;
};
