#include "unicode_maps.h"

#include "cmap_text.h"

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
    const std::vector<CMapToken> tokens = tokenize_cmap(cmap);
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
                if (cmap_hex_code(text(i), code) && code > max_code && text(i + 1).size() >= 2 &&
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
        std::optional<std::string> text = read_cmap_stream(obj, kMaxMapBytes);
        if (!text) continue;
        std::optional<std::string> kept = trim_unicode_map(*text, limit);
        if (!kept) continue;
        replace_cmap_stream(xref, ref, std::move(*kept), nullptr);
        ++trimmed;
    }
    return trimmed;
}

}  // namespace varnel
