/*
 * Finds the encoding maps of composite fonts, shortens or removes code ranges that would need too
 * many tables, and cuts endless or overlong UseCMap chains. One pass over all objects collects
 * references to the maps; a second follows each map's chain, reads its text, bounds it and puts a
 * new stream in its place. The text is edited by splicing at token offsets, so bytes outside the
 * changed entries stay as they were. The set of finished maps is shared by all fonts, so a map
 * used by several is handled once.
 */
#include "encoding_maps.h"

#include <Object.h>
#include <Dict.h>
#include <PDFDoc.h>
#include <XRef.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "cmap_text.h"

namespace varnel {

namespace {

constexpr size_t kMaxMapBytes = size_t(64) << 20;
constexpr int kMaxObjects = 4000000;
constexpr int kMaxDepth = 6;
// /UseCMap levels followed; real maps use one.
constexpr int kMaxUseDepth = 8;
constexpr long kMaxCid = 65535;

struct Entry {
    size_t begin, end;  // the entry's bytes in the map
    std::string text;   // what stands there now
};

// Bytes of a code token "<0A0B0C0D>": its hex digits over two; 0 when the
// core would not read it as a code.
unsigned codeBytes(std::string_view t) {
    uint32_t v;
    // The example token has 10 characters, so it gives (10 - 2) / 2 = 4 bytes. An empty token or
    // an odd number of digits gives 0.
    if (!cmap_hex_code(t, v) || t.size() < 4 || t.size() % 2 != 0) return 0;
    return static_cast<unsigned>(t.size() - 2) / 2;
}

std::string hexCode(uint32_t value, unsigned bytes) {
    // Callers pass at most 4 bytes: 8 digits, two brackets and the terminator fit well within the
    // buffer. The zero padding keeps the code's byte length, which is part of its meaning.
    char out[16];
    std::snprintf(out, sizeof out, "<%0*X>", static_cast<int>(bytes * 2), value);
    return out;
}

// Walks only direct values and never fetches a reference: the caller visits each numbered object
// itself, so following references would repeat work and could loop. The depth limit bounds the
// recursion on nested arrays and dictionaries.
void noteEncodings(const Object& obj, std::set<Ref>& maps, int depth) {
    if (obj.isArray()) {
        if (depth < kMaxDepth)
            for (int i = 0; i < obj.arrayGetLength(); ++i) noteEncodings(obj.getArray()->getNF(i), maps, depth + 1);
        return;
    }
    if (!obj.isDict()) return;
    Dict* d = obj.getDict();
    if (d->lookupNF("Subtype").isName("Type0")) {
        const Object& encoding = d->lookupNF("Encoding");
        if (encoding.isRef()) maps.insert(encoding.getRef());
    }
    if (depth < kMaxDepth)
        for (int i = 0; i < d->getLength(); ++i) noteEncodings(d->getValNF(i), maps, depth + 1);
}

}  // namespace

std::optional<std::string> bound_encoding_map(std::string_view cmap, bool* lost) {
    const std::vector<CMapToken> tokens = tokenize_cmap(cmap);
    auto text = [&](size_t i) { return cmap.substr(tokens[i].begin, tokens[i].end - tokens[i].begin); };
    std::vector<Entry> changed;
    long tables = 0;
    // Tables of wide codes still allowed; false once the map used them up.
    auto take = [&](long count) {
        // A refused entry adds nothing to the total, so a later, smaller one may still fit.
        if (tables + count > kMaxCodeTables) {
            if (lost) *lost = true;
            return false;
        }
        tables += count;
        return true;
    };
    // As the core reads a map: a block starts at "begincidchar" or
    // "begincidrange" met as the second of a pair of tokens; each block's
    // end is followed by one token taken without a look.
    size_t i = 1;
    while (i < tokens.size()) {
        const std::string_view t = text(i++);
        if (t == "begincidchar") {
            while (i < tokens.size()) {
                if (text(i) == "endcidchar") {
                    ++i;
                    break;
                }
                // A block that ends in the middle of an entry has its end word consumed here as
                // part of that entry, so the walk stays in step with the core's.
                if (i + 1 >= tokens.size() || text(i + 1) == "endcidchar") {
                    i += 2;
                    break;
                }
                const unsigned bytes = codeBytes(text(i));
                // A single code needs one table at most. Codes of one or two bytes are not
                // charged.
                if (bytes >= 3 && !take(1)) changed.push_back({tokens[i].begin, tokens[i + 1].end, ""});
                i += 2;
            }
            ++i;
        } else if (t == "begincidrange") {
            while (i < tokens.size()) {
                if (text(i) == "endcidrange") {
                    ++i;
                    break;
                }
                if (i + 1 >= tokens.size() || text(i + 1) == "endcidrange") {
                    i += 2;
                    break;
                }
                if (i + 2 >= tokens.size() || text(i + 2) == "endcidrange") {
                    i += 3;
                    break;
                }
                const unsigned bytes = codeBytes(text(i));
                uint32_t start = 0, end = 0;
                // Entries whose two codes are malformed, differ in length or run backwards are
                // left in the text untouched.
                if (bytes > 0 && bytes <= 4 && codeBytes(text(i + 1)) == bytes && cmap_hex_code(text(i), start) &&
                    cmap_hex_code(text(i + 1), end) && start <= end) {
                    const long cid = std::atol(std::string(text(i + 2)).c_str());
                    uint64_t last = end;
                    // With start 0x10 and CID 65530, last becomes 0x10 + 5 = 0x15, the code that
                    // maps to CID 65535. The sum is done in 64 bits so that a high start cannot
                    // wrap.
                    if (cid >= 0 && cid <= kMaxCid) last = std::min<uint64_t>(last, uint64_t(start) + (kMaxCid - cid));
                    // The core's loop over the tables wraps past the last one.
                    if (bytes == 4) last = std::min<uint64_t>(last, 0xFFFFFEFFu);
                    // Counts the 256-code blocks touched, partly filled ones included. A range
                    // over all 4-byte codes from CID 0 is first cut to 0xFFFF, which gives 255 - 0
                    // + 1 = 256 tables.
                    const long count = long((last >> 8) - (start >> 8) + 1);
                    // The order of the tests matters: take comes last, so an entry dropped for
                    // another reason uses up no tables. A last below start arises when a 4-byte
                    // range begins in the final 256 codes.
                    const bool keep = last >= start && cid >= 0 && cid <= kMaxCid && (bytes < 3 || take(count));
                    if (!keep)
                        changed.push_back({tokens[i].begin, tokens[i + 2].end, ""});
                    else if (last != end)
                        changed.push_back({tokens[i + 1].begin, tokens[i + 1].end,
                                           hexCode(static_cast<uint32_t>(last), bytes)});
                }
                i += 3;
            }
            ++i;
        }
    }
    if (changed.empty()) return std::nullopt;
    std::string out;
    out.reserve(cmap.size());
    size_t at = 0;
    // The splice relies on the changes being in ascending order and not overlapping, which holds
    // because the walk above only moves forward.
    for (const Entry& e : changed) {
        out.append(cmap.substr(at, e.begin - at));
        out.append(e.text);
        at = e.end;
    }
    out.append(cmap.substr(at));
    return out;
}

int bound_encoding_maps(PDFDoc& doc) {
    XRef* xref = doc.getXRef();
    if (!xref) return 0;
    std::set<Ref> maps;
    const int count = std::min(xref->getNumObjects(), kMaxObjects);
    for (int num = 1; num < count; ++num) {
        XRefEntry* e = xref->getEntry(num, false);
        if (!e || e->type == xrefEntryFree) continue;
        // For an object inside an object stream, the entry's gen field holds its index there and
        // not a generation, which is 0 for such objects.
        const Object obj = xref->fetch(num, e->type == xrefEntryCompressed ? 0 : e->gen);
        noteEncodings(obj, maps, 0);
    }

    // Every map a font's encoding reaches through /UseCMap is bounded too.
    std::set<Ref> done;
    int changed = 0;
    for (const Ref& first : maps) {
        std::vector<Ref> chain;
        for (Ref ref = first;;) {
            if (done.count(ref)) break;
            chain.push_back(ref);
            done.insert(ref);
            Object obj = xref->fetch(ref);
            if (!obj.isStream()) break;
            Dict* dict = obj.getStream()->getDict();
            const Object& use = dict->lookupNF("UseCMap");
            // If A uses B and B uses A, the chain at B is A, B, so the link is removed from B and
            // A keeps its own.
            const bool cut_use = use.isRef() && (std::find(chain.begin(), chain.end(), use.getRef()) != chain.end() ||
                                                 int(chain.size()) >= kMaxUseDepth);
            std::optional<std::string> text = read_cmap_stream(obj, kMaxMapBytes);
            bool lost = false;
            std::optional<std::string> bounded = text ? bound_encoding_map(*text, &lost) : std::nullopt;
            if (cut_use || bounded) {
                if (!text) break;  // too long to read: the core's own limits apply
                // The edits go into a copy because use still points into the original dictionary,
                // which obj keeps alive, and is read again below to find the next map.
                Dict* copy = dict->copy(xref);
                if (cut_use) copy->remove("UseCMap");
                replace_cmap_stream(xref, ref, bounded ? std::move(*bounded) : std::move(*text), copy);
                if (cut_use || lost) ++changed;
            }
            if (cut_use || !use.isRef()) break;
            ref = use.getRef();
        }
    }
    return changed;
}

}  // namespace varnel
