// Pictures in the document: the page picture and the PDF's images, each a
// picture shape behind the text at its place on the page, holding a PNG or
// JPEG picture in hex.
#pragma once

#include "RtfFormat.h"
#include "placed_picture.h"

// Writes one picture shape. `z` stacks it among the page's shapes (\shpz):
// the page picture is 0, the images follow in the order painted.
void writePicture(const RtfWriteFn& write, const PlacedPicture& placed, int z);
