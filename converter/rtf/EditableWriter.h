// Writes one page's text for editing: each block a frame of its column's
// width holding paragraphs that wrap by themselves, and each ruled table a
// table of the document's flow at its place on the page.
#pragma once

#include "PageRules.h"
#include "RtfFormat.h"
#include "TextPage.h"

// Writes the page's tables and text, after TextPage::buildLayout. Words
// inside a table go into its cells, the others into the frames.
void writeEditablePageText(const TextPage& page, const PageRules& rules, const RtfWriteFn& write,
                           Palette& palette);
