// Pages with more annotations than the PDF core takes. The core refuses a
// page whose /Annots array holds more than 10000 entries (it takes such an
// array for damage): the page then cannot be loaded at all, and its text
// would be lost with its links. Such arrays are cut to the core's limit, in
// memory, before any page is loaded; the page keeps its content and its
// first 10000 annotations, and says how many it lost.
#pragma once

class PDFDoc;

namespace varnel {

// The most annotations the core takes on one page.
inline constexpr int kMaxPageAnnots = 10000;

// Cuts every over-long annotation array of the page tree; returns how many
// pages were cut. Call it once, before any page is loaded.
int trim_page_annots(PDFDoc& doc);

// How many annotations trim_page_annots cut from page `page` (from 1); 0
// when none, or when the page cannot be loaded.
int page_annots_left_out(PDFDoc& doc, int page);

}  // namespace varnel
