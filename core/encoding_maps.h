// The embedded encodings (/Encoding CMap streams) of composite fonts, bounded
// before the PDF core reads them. The core keeps a map as a tree of 256-entry
// tables, one for every 256 codes that a cidrange entry spans: an entry over
// all 4-byte codes asks for 16 million tables (64 GB), and one that ends in
// the last 256 codes never ends at all. A /UseCMap entry that leads back to
// its own map makes the core recurse until the stack is gone.
//
// A font's CIDs run from 0 to 65535, so the codes of a cidrange entry past
// CID 65535 can name no glyph: entries are cut there, which loses nothing.
// Past a total of kMaxCodeTables tables of 3- and 4-byte codes the map's
// further entries of such codes are dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class PDFDoc;

namespace varnel {

// 256-code tables of 3- and 4-byte codes a map may ask for (4 KB each).
inline constexpr long kMaxCodeTables = 16384;

// Rewrites, in memory, the embedded encodings of the document's composite
// fonts that span too many codes, and drops /UseCMap entries that lead back
// to a map already on the way or more than a few levels deep. Returns how
// many maps lost entries that could name glyphs (a /UseCMap link, entries
// past the table limit), for the converters' warning; maps only cut at CID
// 65535 lose nothing and are not counted.
int bound_encoding_maps(PDFDoc& doc);

// The map's text with its cidrange and cidchar entries bounded as above;
// nothing when no entry needed it. lost, when given, is set when entries
// past the table limit were dropped.
std::optional<std::string> bound_encoding_map(std::string_view cmap, bool* lost = nullptr);

}  // namespace varnel
