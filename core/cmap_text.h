// The text of a character map stream as the PDF core reads it: its tokens,
// its hexadecimal codes, and the stream's replacement in memory once a
// map has been rewritten.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Dict;
class Object;
class XRef;
struct Ref;

namespace varnel {

struct CMapToken {
    size_t begin, end;
};

// The map's tokens, split as the core's PostScript tokenizer splits them.
std::vector<CMapToken> tokenize_cmap(std::string_view text);

// A hex string token's value as the core computes it (wrapping at 32 bits);
// false when it is not one.
bool cmap_hex_code(std::string_view token, uint32_t& value);

// The stream's decoded text, or nothing when it is no stream or longer
// than max_bytes.
std::optional<std::string> read_cmap_stream(Object& stream, size_t max_bytes);

// Puts a stream holding text in place of object ref, for as long as the
// document lives. dict: the new stream's dictionary entries besides
// /Length (the caller's, taken over), or null for none.
void replace_cmap_stream(XRef* xref, const Ref& ref, std::string text, Dict* dict);

}  // namespace varnel
