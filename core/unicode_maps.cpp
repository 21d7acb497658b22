#include "unicode_maps.h"

#include <Object.h>
#include <Dict.h>
#include <PDFDoc.h>
#include <Stream.h>
#include <XRef.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace varnel {

namespace {

// A map is read whole before it is trimmed; the core reads it whole too.
constexpr size_t kMaxMapBytes = size_t(64) << 20;
// Objects looked at for fonts, at most (damaged cross-reference tables can
// claim billions).
constexpr int kMaxObjects = 4000000;
// Direct dictionaries within an object searched for fonts, levels deep.
constexpr int kMaxDepth = 6;
// A map that any code may use.
constexpr unsigned long kAnyCode = ULONG_MAX;

// A stream over text it owns, for as long as the document holds it.
struct OwnedText {
    std::string text;
};
class OwnedMemStream : private OwnedText, public BaseMemStream<const char> {
public:
    OwnedMemStream(std::string text, Object&& dict)
        : OwnedText{std::move(text)},
          BaseMemStream<const char>(this->text.data(), 0, static_cast<Goffset>(this->text.size()), std::move(dict)) {}
};

// The map's tokens, split as the core's PostScript tokenizer splits them.
struct Token {
    size_t begin, end;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0'; }
bool isSpecial(char c) { return std::strchr("()<>[]{}/%", c) != nullptr; }

std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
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

// A hex string token's value as the core computes it (wrapping at 32 bits);
// false when it is not one.
bool hexCode(std::string_view t, uint32_t& value) {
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

// The largest code the font's characters can have, kAnyCode for any, or
// nothing when the dictionary is no font with a map of its own.
std::optional<unsigned long> fontCodeLimit(Dict* d) {
    const Object subtype = d->lookup("Subtype");
    if (!subtype.isName()) return std::nullopt;
    if (subtype.isName("Type0")) {
        const Object encoding = d->lookup("Encoding");
        return encoding.isName("Identity-H") || encoding.isName("Identity-V") ? 0xFFFFul : kAnyCode;
    }
    if (subtype.isName("Type1") || subtype.isName("MMType1") || subtype.isName("TrueType") ||
        subtype.isName("Type3"))
        return 0xFFul;
    return std::nullopt;
}

void noteFonts(const Object& obj, std::map<Ref, unsigned long>& limits, int depth) {
    Dict* d = obj.isDict() ? obj.getDict() : obj.isStream() ? obj.getStream()->getDict() : nullptr;
    if (obj.isArray()) {
        if (depth < kMaxDepth)
            for (int i = 0; i < obj.arrayGetLength(); ++i) noteFonts(obj.getArray()->getNF(i), limits, depth + 1);
        return;
    }
    if (!d) return;
    const Object& map = d->lookupNF("ToUnicode");
    if (map.isRef() && !obj.isStream()) {
        if (std::optional<unsigned long> limit = fontCodeLimit(d)) {
            auto [it, fresh] = limits.emplace(map.getRef(), *limit);
            if (!fresh) it->second = std::max(it->second, *limit);
        }
    }
    if (depth < kMaxDepth)
        for (int i = 0; i < d->getLength(); ++i) noteFonts(d->getValNF(i), limits, depth + 1);
}

}  // namespace

std::optional<std::string> trim_unicode_map(std::string_view cmap, unsigned long max_code) {
    const std::vector<Token> tokens = tokenize(cmap);
    auto text = [&](size_t i) { return cmap.substr(tokens[i].begin, tokens[i].end - tokens[i].begin); };
    std::vector<std::pair<size_t, size_t>> drop;  // byte ranges of dropped entries
    // As the core reads a map: a block starts at "beginbfchar" or
    // "beginbfrange" met as the second of a pair of tokens; "usecmap" and
    // each block's end are followed by one token taken without a look.
    size_t i = 1;
    while (i < tokens.size()) {
        const std::string_view t = text(i++);
        if (t == "usecmap") {
            ++i;
        } else if (t == "beginbfchar") {
            while (i < tokens.size()) {
                if (text(i) == "endbfchar") {
                    ++i;
                    break;
                }
                if (i + 1 >= tokens.size() || text(i + 1) == "endbfchar") {
                    i += 2;
                    break;
                }
                uint32_t code;
                if (hexCode(text(i), code) && code > max_code && text(i + 1).size() >= 2 &&
                    text(i + 1).front() == '<' && text(i + 1).back() == '>')
                    drop.emplace_back(tokens[i].begin, tokens[i + 1].end);
                i += 2;
            }
            ++i;
        } else if (t == "beginbfrange") {
            // Entries of three tokens, the third maybe an array up to "]".
            while (i < tokens.size()) {
                if (text(i) == "endbfrange") {
                    ++i;
                    break;
                }
                if (i + 2 >= tokens.size() || text(i + 1) == "endbfrange" || text(i + 2) == "endbfrange") {
                    i = std::min(tokens.size(), i + 3);
                    break;
                }
                const bool array = text(i + 2) == "[";
                i += 3;
                if (array)
                    while (i < tokens.size() && text(i++) != "]") {
                    }
            }
            ++i;
        }
    }
    if (drop.empty()) return std::nullopt;
    std::string out;
    out.reserve(cmap.size());
    size_t at = 0;
    for (auto [b, e] : drop) {
        out.append(cmap.substr(at, b - at));
        at = e;
    }
    out.append(cmap.substr(at));
    return out;
}

int trim_unicode_maps(PDFDoc& doc) {
    XRef* xref = doc.getXRef();
    if (!xref) return 0;
    std::map<Ref, unsigned long> limits;
    const int count = std::min(xref->getNumObjects(), kMaxObjects);
    for (int num = 1; num < count; ++num) {
        XRefEntry* e = xref->getEntry(num, false);
        if (!e || e->type == xrefEntryFree) continue;
        const Object obj = xref->fetch(num, e->type == xrefEntryCompressed ? 0 : e->gen);
        noteFonts(obj, limits, 0);
    }

    int trimmed = 0;
    for (const auto& [ref, limit] : limits) {
        if (limit == kAnyCode) continue;
        Object obj = xref->fetch(ref);
        if (!obj.isStream()) continue;
        Stream* str = obj.getStream();
        str->reset();
        std::string text;
        unsigned char buf[4096];
        int got;
        while ((got = str->doGetChars(sizeof buf, buf)) > 0 && text.size() <= kMaxMapBytes)
            text.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(got));
        str->close();
        if (text.size() > kMaxMapBytes) continue;
        std::optional<std::string> kept = trim_unicode_map(text, limit);
        if (!kept) continue;
        auto* dict = new Dict(xref);
        dict->add("Length", Object(static_cast<int>(kept->size())));
        Object replacement(static_cast<Stream*>(new OwnedMemStream(std::move(*kept), Object(dict))));
        xref->setModifiedObject(&replacement, ref);
        ++trimmed;
    }
    return trimmed;
}

}  // namespace varnel
