/*
 * Decides whether text can be displayed by asking fontconfig, one character at a time, if an
 * installed face covers it; showableText rejects unusable codes before any lookup.
 */
#include "face_coverage.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <unordered_map>

bool installedFaceShows(char32_t c) {
    // Answers last as long as the process and are shared by all threads, so the lock is held
    // through the fontconfig query too.
    static std::mutex lock;
    static std::unordered_map<char32_t, bool> known;
    std::lock_guard<std::mutex> guard(lock);
    const auto hit = known.find(c);
    if (hit != known.end()) return hit->second;

    bool shown = false;
    FcCharSet* set = FcCharSetCreate();
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, nullptr);
    // A listed face must contain the whole set, here the single character c.
    if (set && pattern && fields && FcCharSetAddChar(set, c) && FcPatternAddCharSet(pattern, FC_CHARSET, set)) {
        FcFontSet* fonts = FcFontList(nullptr, pattern, fields);
        shown = fonts && fonts->nfont > 0;
        if (fonts) FcFontSetDestroy(fonts);
    }
    if (fields) FcObjectSetDestroy(fields);
    if (pattern) FcPatternDestroy(pattern);
    // The pattern holds its own reference to the set, so ours is released separately.
    if (set) FcCharSetDestroy(set);
    known.emplace(c, shown);
    return shown;
}

bool showableText(const Unicode* u, int uLen) {
    if (u == nullptr || uLen <= 0) return false;
    for (int i = 0; i < uLen; ++i) {
        const Unicode c = u[i];
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFD || (c >= 0xE000 && c <= 0xF8FF) || c > 0x10FFFF)
            return false;
        // Blanks and joiners need no glyph of their own.
        if (c == 0x20 || c == 0xA0 || (c >= 0x200B && c <= 0x200F)) continue;
        if (!installedFaceShows(c)) return false;
    }
    // Blanks alone also end here: a lone U+0020 gives true without a lookup.
    return true;
}
