/*
 * Splits character map text into tokens that are only byte offsets, turns hex tokens into numbers,
 * and moves the text out of a document stream and back into one. A caller reads the stream,
 * tokenizes the text, builds an edited text from the offsets and hands that over as the
 * replacement. The offsets mean nothing without the exact text they came from, so it must outlive
 * their use.
 */
#include "cmap_text.h"

#include <Object.h>
#include <Dict.h>
#include <Stream.h>
#include <XRef.h>

#include <algorithm>
#include <cstring>

namespace varnel {

namespace {

// A stream over text it owns, for as long as the document holds it.
struct OwnedText {
    std::string text;
};
// OwnedText has to stay the first base: bases are built in order, and the stream base takes a
// pointer into the text, which must already be in its final place. The constructor writes
// this->text because the parameter of that name has been moved from by then.
class OwnedMemStream : private OwnedText, public BaseMemStream<const char> {
public:
    OwnedMemStream(std::string text, Object&& dict)
        : OwnedText{std::move(text)},
          BaseMemStream<const char>(this->text.data(), 0, static_cast<Goffset>(this->text.size()), std::move(dict)) {}
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0'; }
bool isSpecial(char c) { return std::strchr("()<>[]{}/%", c) != nullptr; }

}  // namespace

std::vector<CMapToken> tokenize_cmap(std::string_view s) {
    std::vector<CMapToken> out;
    size_t i = 0, n = s.size();
    while (i < n) {
        char c = s[i];
        if (isSpace(c)) {
            ++i;
        } else if (c == '%') {
            while (i < n && s[i] != '\n' && s[i] != '\r') ++i;
        } else if (c == '(') {
            const size_t b = i++;
            for (int depth = 1; i < n && depth > 0; ++i) {
                if (s[i] == '\\') ++i;
                else if (s[i] == '(') ++depth;
                else if (s[i] == ')') --depth;
            }
            // A backslash as the last byte moves i one past the end, so the token's end is held to
            // n.
            out.push_back({b, std::min(i, n)});
        } else if (c == '<') {
            const size_t b = i++;
            while (i < n && s[i] != '>') ++i;
            if (i < n) ++i;
            out.push_back({b, i});
        } else if (c == '[' || c == ']' || c == '{' || c == '}' || c == ')' || c == '>') {
            out.push_back({i, i + 1});
            ++i;
        } else {
            const size_t b = i++;
            while (i < n && !isSpace(s[i]) && !isSpecial(s[i])) ++i;
            out.push_back({b, i});
        }
    }
    return out;
}

bool cmap_hex_code(std::string_view t, uint32_t& value) {
    // The core's token buffer holds 255 characters: a longer token is cut
    // and is no hex string for it.
    if (t.size() < 2 || t.size() > 255 || t.front() != '<' || t.back() != '>') return false;
    uint32_t v = 0;
    for (char c : t.substr(1, t.size() - 2)) {
        int x;
        if (c >= '0' && c <= '9') x = c - '0';
        else if (c >= 'a' && c <= 'f') x = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') x = c - 'A' + 10;
        else return false;
        v = (v << 4) + static_cast<uint32_t>(x);
    }
    value = v;
    return true;
}

std::optional<std::string> read_cmap_stream(Object& obj, size_t max_bytes) {
    if (!obj.isStream()) return std::nullopt;
    Stream* str = obj.getStream();
    str->reset();
    std::string text;
    unsigned char buf[4096];
    int got;
    // The text may pass the limit by up to one buffer before the loop stops; that excess is what
    // tells a too long stream from one of exactly max_bytes.
    while ((got = str->doGetChars(sizeof buf, buf)) > 0 && text.size() <= max_bytes)
        text.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(got));
    str->close();
    if (text.size() > max_bytes) return std::nullopt;
    return text;
}

void replace_cmap_stream(XRef* xref, const Ref& ref, std::string text, Dict* dict) {
    if (!dict) dict = new Dict(xref);
    dict->set("Length", Object(static_cast<int>(text.size())));
    // The new text is already decoded, so the old filter entries must go or it would be decoded
    // again.
    dict->remove("Filter");
    dict->remove("DecodeParms");
    Object replacement(static_cast<Stream*>(new OwnedMemStream(std::move(text), Object(dict))));
    xref->setModifiedObject(&replacement, ref);
}

}  // namespace varnel
