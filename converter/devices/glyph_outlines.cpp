/*
 * Turns one glyph of an embedded CID font into contours of straight segments, measured in ems. A
 * request first checks the font, then takes its FreeType face from a cache keyed by the font's
 * reference, works out the glyph index and loads the glyph unscaled. FreeType then walks the
 * outline through four callbacks, which share a Walk and append points to the contours it points
 * to. Whatever fails on the way, the caller gets an empty list, just as for a glyph without an
 * outline.
 */
#include "glyph_outlines.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <poppler/GfxFont.h>
#include <poppler/GfxState.h>

#include <cmath>

namespace {

// Curves are cut into this many straight pieces: glyphs are drawn at text
// sizes, where more would not show.
constexpr int kCurvePieces = 8;

struct Walk {
    std::vector<GlyphOutlines::Contour>* contours;
    double scale;  // font units to ems
    // The pen position in font units. FreeType hands a curve callback only the control and end
    // points, so each callback must leave its end point here for the next curve to start from.
    FT_Vector at{0, 0};
};

GlyphOutlines::Point em(const Walk& w, const FT_Vector* v) { return {v->x * w.scale, v->y * w.scale}; }

int moveTo(const FT_Vector* to, void* user) {
    auto* w = static_cast<Walk*>(user);
    w->contours->emplace_back();
    w->contours->back().push_back(em(*w, to));
    w->at = *to;
    return 0;
}
int lineTo(const FT_Vector* to, void* user) {
    auto* w = static_cast<Walk*>(user);
    // A nonzero result stops the walk, and outline() then drops what was collected.
    if (w->contours->empty()) return 1;
    w->contours->back().push_back(em(*w, to));
    w->at = *to;
    return 0;
}
int conicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* w = static_cast<Walk*>(user);
    if (w->contours->empty()) return 1;
    const GlyphOutlines::Point p0 = em(*w, &w->at), p1 = em(*w, c), p2 = em(*w, to);
    // Starts at 1 because the curve's start point is already in the contour; the last step has t =
    // 1 and lands exactly on the end point. Halfway, at i = 4, the weights are 0.25, 0.5 and 0.25.
    for (int i = 1; i <= kCurvePieces; ++i) {
        const double t = static_cast<double>(i) / kCurvePieces, u = 1 - t;
        w->contours->back().push_back(
            {u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
    }
    w->at = *to;
    return 0;
}
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* w = static_cast<Walk*>(user);
    if (w->contours->empty()) return 1;
    const GlyphOutlines::Point p0 = em(*w, &w->at), p1 = em(*w, c1), p2 = em(*w, c2), p3 = em(*w, to);
    for (int i = 1; i <= kCurvePieces; ++i) {
        const double t = static_cast<double>(i) / kCurvePieces, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        w->contours->back().push_back(
            {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
    w->at = *to;
    return 0;
}

}  // namespace

struct GlyphOutlines::Impl {
    FT_Library library = nullptr;
    struct Font {
        std::vector<unsigned char> data;  // FreeType reads the face from it
        FT_Face face = nullptr;
    };
    // By the font dictionary's reference; a font that cannot be read is
    // remembered as one without a face.
    std::map<std::pair<int, int>, Font> fonts;

    ~Impl() {
        // Faces go before the library, since closing the library frees its remaining faces as
        // well. The font data outlives both, as members are destroyed after this body.
        for (auto& [ref, font] : fonts)
            if (font.face) FT_Done_Face(font.face);
        if (library) FT_Done_FreeType(library);
    }
    FT_Face faceOf(GfxFont& font, XRef* xref) {
        const Ref* id = font.getID();
        auto [it, added] = fonts.try_emplace({id->num, id->gen});
        if (!added) return it->second.face;
        std::optional<std::vector<unsigned char>> data = font.readEmbFontFile(xref);
        if (!data || data->empty() || !library) return nullptr;
        // Moved into the cache before the face is opened: FreeType keeps pointing into this buffer
        // and makes no copy.
        it->second.data = std::move(*data);
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, it->second.data.data(), static_cast<FT_Long>(it->second.data.size()), 0,
                               &face) != 0)
            return nullptr;
        it->second.face = face;
        return face;
    }
};

GlyphOutlines::GlyphOutlines() : impl(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl->library) != 0) impl->library = nullptr;
}

GlyphOutlines::~GlyphOutlines() = default;

std::vector<GlyphOutlines::Contour> GlyphOutlines::outline(GfxState* state, XRef* xref, CharCode cid) {
    std::vector<Contour> contours;
    const std::shared_ptr<GfxFont>& font = state ? state->getFont() : nullptr;
    if (!font || !xref || !font->isCIDFont() || font->getID()->num < 0) return contours;
    const GfxFontType type = font->getType();
    if (type != fontCIDType2 && type != fontCIDType2OT && type != fontCIDType0C && type != fontCIDType0COT)
        return contours;
    FT_Face face = impl->faceOf(*font, xref);
    if (!face || face->units_per_EM == 0) return contours;
    // A TrueType glyph is found through the font's CID-to-glyph map; a
    // CFF font's glyph by its CID, which FreeType maps itself.
    FT_UInt glyph = cid;
    if (type == fontCIDType2 || type == fontCIDType2OT) {
        const auto* cidFont = static_cast<const GfxCIDFont*>(font.get());
        const int* map = cidFont->getCIDToGID();
        // A CID past the end of the map stands for itself: with the map {0, 5, 9}, CID 1 gives
        // glyph 5 and CID 7 gives glyph 7.
        if (map && cid < cidFont->getCIDToGIDLen()) glyph = static_cast<FT_UInt>(map[cid]);
    }
    // CIDs may have gaps and exceed the glyph count, so for a CID-keyed face the decision is left
    // to FT_Load_Glyph.
    if (glyph >= static_cast<FT_UInt>(face->num_glyphs) && !FT_IS_CID_KEYED(face)) return contours;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return contours;
    // Coordinates are in font units because of FT_LOAD_NO_SCALE: at 2048 units per em, 1024
    // becomes 0.5.
    Walk walk{&contours, 1.0 / face->units_per_EM};
    const FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk) != 0) contours.clear();
    return contours;
}
