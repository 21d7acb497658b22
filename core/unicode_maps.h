// Character maps (/ToUnicode) with entries for codes beyond their fonts.
// The PDF core sizes a font's map by the largest code that a bfchar entry
// names (up to 2^24 codes, 64 MB) and builds it again for every font object
// of every page: a page whose 30 fonts share one such map costs 2 GB and
// 18 s before any drawing starts, where no page budget can act. The codes
// cannot occur in the fonts' text (a simple font's codes are single bytes,
// an Identity-encoded composite font's two bytes), so those entries are
// dropped from the document once, before any page is drawn.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class PDFDoc;

namespace varnel {

// Rewrites, in memory, every /ToUnicode stream that maps a code beyond the
// fonts that use it; returns how many were rewritten. Maps shared with a
// composite font of another encoding (whose codes may be longer) are left
// as they are.
int trim_unicode_maps(PDFDoc& doc);

// The map's text without the bfchar entries whose code is above max_code,
// read as the core reads them; nothing when no entry is.
std::optional<std::string> trim_unicode_map(std::string_view cmap, unsigned long max_code);

}  // namespace varnel
