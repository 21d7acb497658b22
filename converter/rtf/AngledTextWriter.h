// Writes a page's slanted text runs as turned text shapes: each run one
// line, centred where the PDF shows it, at its angle.
#pragma once

#include "RtfFormat.h"
#include "TextPage.h"

void writeAngledText(const TextPage& page, const RtfWriteFn& write, Palette& palette);
