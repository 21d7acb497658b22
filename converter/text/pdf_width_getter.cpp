#include "pdf_width_getter.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <tuple>

#include "TextScript.h"
#include "tk_trace.h"

namespace {

// Hebrew, Arabic, Syriac, Thaana, N'Ko and the Indic scripts, and Arabic
// presentation forms: letters that join or combine when set.
bool shapedScript(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0x0900 && c <= 0x0DFF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF);
}


// The resolution of the screen the text is measured for.
constexpr int kPixelsPerInch = 96;
// The face and em height used before any set_font, like a screen's default font.
constexpr const char* kDefaultFace = "sans-serif";
constexpr int kDefaultEmPixels = 16;
constexpr size_t kFaceNameMax = 31;

// Code page 1252 bytes 0x80..0x9F; the rest map to the same code point.
constexpr unsigned short kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

unsigned cp1252_to_unicode(unsigned char c) {
    return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c;
}

// The language a word processor asks the font system for when it looks for
// a face that has character c: the script's usual language, or nothing when
// the script does not decide the face.
const char* languageOf(char32_t c) {
    if (isHangul(c)) return "ko";
    if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF)) return "ja";
    if ((c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x9FFF) ||
        (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF))
        return "zh-cn";
    if (c >= 0x0590 && c <= 0x05FF) return "he";
    if ((c >= 0x0600 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return "ar";
    return nullptr;
}

struct FaceFile {
    std::string file;
    int index = 0;
    bool embolden = false;  // the font system simulates the bold weight
};

}  // namespace

struct pdf_width_getter::Impl {
    FT_Library library = nullptr;
    // Face requests already resolved by fontconfig: (name, bold, italic).
    std::map<std::tuple<std::string, bool, bool>, FaceFile> resolved;
    // Opened faces by (file, index).
    std::map<std::pair<std::string, int>, FT_Face> faces;
    // Pixel advances of the 256 code-page characters, per face and em height;
    // -1 until measured.
    std::map<std::pair<FT_Face, int>, std::array<int, 256>> advances;

    // Pixel advances of characters above U+00FF, per face and em height.
    std::map<std::tuple<FT_Face, int, char32_t>, int> wideAdvances;

    // Design advances in font units per face and character.
    std::map<std::pair<FT_Face, char32_t>, long> designAdvances;

    // Faces that stand in for a face without some character: per face,
    // style and block of 256 characters (one font system query each), the
    // face the font system picks for the block's first such character in
    // its script's language, as a word processor's glyph fallback does.
    std::map<std::tuple<FT_Face, bool, bool, char32_t>, FT_Face> fallbacks;

    // HarfBuzz fonts over the FreeType faces, at the face's design units.
    std::map<FT_Face, hb_font_t*> shapers;
    std::map<std::pair<FT_Face, std::u32string>, long> shapedAdvances;
    FT_Face face = nullptr;
    std::array<int, 256>* table = nullptr;
    int emPixels = 0;
    bool embolden = false;
    bool bold = false, italic = false;  // the style asked for with face

    ~Impl() {
        for (auto& [f, font] : shapers) hb_font_destroy(font);
        for (auto& [key, f] : faces) FT_Done_Face(f);
        if (library) FT_Done_FreeType(library);
    }

    FaceFile resolve(const std::string& name, bool bold, bool italic) {
        auto key = std::make_tuple(name, bold, italic);
        auto it = resolved.find(key);
        if (it != resolved.end()) return it->second;
        FaceFile result;
        FcPattern* pat = FcPatternCreate();
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res;
        FcPattern* match = FcFontMatch(nullptr, pat, &res);
        if (match) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                result.file = reinterpret_cast<const char*>(file);
            FcPatternGetInteger(match, FC_INDEX, 0, &result.index);
            FcBool emb = FcFalse;
            if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &emb) == FcResultMatch)
                result.embolden = emb == FcTrue;
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pat);
        resolved.emplace(key, result);
        return result;
    }

    FaceFile resolveFor(char32_t c, bool bold, bool italic) {
        FaceFile result;
        FcPattern* pat = FcPatternCreate();
        FcCharSet* set = FcCharSetCreate();
        FcCharSetAddChar(set, c);
        FcPatternAddCharSet(pat, FC_CHARSET, set);
        if (const char* lang = languageOf(c))
            FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
        FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res;
        if (FcPattern* match = FcFontMatch(nullptr, pat, &res)) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                result.file = reinterpret_cast<const char*>(file);
            FcPatternGetInteger(match, FC_INDEX, 0, &result.index);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pat);
        FcCharSetDestroy(set);
        return result;
    }

    // The face that sets c: f itself when it has the character, else the
    // stand-in for c's block (f again when no face has it).
    FT_Face faceFor(FT_Face f, char32_t c, bool bold, bool italic) {
        if (!f || c < 0x100 || FT_Get_Char_Index(f, c) != 0) return f;
        auto [it, added] = fallbacks.try_emplace(std::make_tuple(f, bold, italic, c >> 8), f);
        if (added) {
            FT_Face other = open(resolveFor(c, bold, italic));
            if (other && FT_Get_Char_Index(other, c) != 0) it->second = other;
        }
        return it->second;
    }

    FT_Face open(const FaceFile& ff) {
        if (ff.file.empty() || !library) return nullptr;
        auto key = std::make_pair(ff.file, ff.index);
        auto it = faces.find(key);
        if (it != faces.end()) return it->second;
        FT_Face f = nullptr;
        if (FT_New_Face(library, ff.file.c_str(), ff.index, &f) != 0) f = nullptr;
        if (f) FT_Select_Charmap(f, FT_ENCODING_UNICODE);
        faces.emplace(key, f);
        return f;
    }

    void select(const std::string& name, bool bold, bool italic, int em) {
        FaceFile ff = resolve(name, bold, italic);
        face = open(ff);
        embolden = ff.embolden && bold;
        this->bold = bold;
        this->italic = italic;
        emPixels = em < 1 ? 1 : em;
        table = nullptr;
        if (!face) return;
        auto [it, added] = advances.try_emplace(std::make_pair(face, emPixels));
        if (added) it->second.fill(-1);
        table = &it->second;
    }

    // Pixel advance of one Unicode character in the current face and size
    // (or the face that stands in for it).
    int measure(unsigned long unicode) {
        FT_Face f = faceFor(face, static_cast<char32_t>(unicode), bold, italic);
        // Sizes are shared by every table of the face: set them each time.
        if (FT_Set_Pixel_Sizes(f, 0, emPixels) != 0) return 0;
        FT_UInt glyph = FT_Get_Char_Index(f, unicode);
        if (FT_Load_Glyph(f, glyph, FT_LOAD_DEFAULT) != 0) return 0;
        return static_cast<int>((f->glyph->advance.x + 32) >> 6);
    }

    // Design advance of c in font units of f; a character f lacks is
    // measured in its stand-in and scaled to f's em.
    long designAdvance(FT_Face f, char32_t c, bool bold, bool italic) {
        auto [it, added] = designAdvances.try_emplace(std::make_pair(f, c), 0);
        if (added) {
            FT_Face g = faceFor(f, c, bold, italic);
            FT_UInt glyph = FT_Get_Char_Index(g, c);
            if (g->units_per_EM != 0 && FT_Load_Glyph(g, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0)
                it->second = g->glyph->advance.x * f->units_per_EM / g->units_per_EM;
        }
        return it->second;
    }

    // Width in design units of f of text shaped as a reader shapes it:
    // joined Arabic letters are much narrower than their forms alone,
    // marks take no room of their own.
    long shapedAdvance(FT_Face f, const std::u32string& text) {
        // A word is measured again and again while its line is laid out.
        auto [known, fresh] = shapedAdvances.try_emplace(std::make_pair(f, text), 0);
        if (!fresh) return known->second;
        auto [it, added] = shapers.try_emplace(f, nullptr);
        if (added) {
            hb_face_t* hbFace = hb_ft_face_create_referenced(f);
            it->second = hb_font_create(hbFace);
            hb_face_destroy(hbFace);
            hb_font_set_scale(it->second, static_cast<int>(f->units_per_EM), static_cast<int>(f->units_per_EM));
        }
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()), static_cast<int>(text.size()), 0,
                            static_cast<int>(text.size()));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(it->second, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        long units = 0;
        for (unsigned i = 0; i < count; ++i) units += pos[i].x_advance;
        hb_buffer_destroy(buffer);
        known->second = units;
        return units;
    }

    int advance(unsigned char c) {
        int& a = (*table)[c];
        if (a < 0) a = measure(cp1252_to_unicode(c));
        return a;
    }

    int advance(char32_t c) {
        if (c <= 0xFF) return advance(static_cast<unsigned char>(c));
        auto [it, added] = wideAdvances.try_emplace(std::make_tuple(face, emPixels, c), 0);
        if (added) it->second = measure(c);
        return it->second;
    }
};

pdf_width_getter::pdf_width_getter() : impl_(new Impl) {
    tk_trace(2, "pdf_width_getter::ctor");
    FcInit();
    if (FT_Init_FreeType(&impl_->library) != 0) impl_->library = nullptr;
    impl_->select(kDefaultFace, false, false, kDefaultEmPixels);
}

pdf_width_getter::~pdf_width_getter() { delete impl_; }

void pdf_width_getter::set_font(const std::string& faceName, float size, bool bold, bool italic) {
    tk_trace(2, "pdf_width_getter::set_font(%s, %g, %d, %d)", faceName.c_str(), size, bold, italic);
    float adjusted = size;
    if (size > 10.0f)
        adjusted = size * 1.1f;
    else if (size < 5.5f)
        adjusted = size * 0.9f;
    // The em height in whole pixels, truncated.
    // A font size out of any real range (infinite, NaN) must not reach
    // the conversion to int, which is undefined for it.
    const float emf = kPixelsPerInch * adjusted / 72.0f;
    const int em = emf == emf ? static_cast<int>(std::clamp(emf, -1.0e6f, 1.0e6f)) : 0;
    impl_->select(faceName.substr(0, kFaceNameMax), bold, italic, em < 0 ? -em : em);
}

double pdf_width_getter::set_width(const std::u32string& text, const std::string& faceName, double points, bool bold,
                                   bool italic) {
    if (text.empty() || !(points > 0) || !impl_->library) return 0.0;
    FT_Face f = impl_->open(impl_->resolve(faceName.substr(0, kFaceNameMax), bold, italic));
    if (!f || f->units_per_EM == 0) return 0.0;
    // Scripts whose letters change shape with their neighbours are set as
    // a shaped run, in the face that has the run's first such letter.
    for (char32_t c : text) {
        if (!shapedScript(c)) continue;
        FT_Face g = impl_->faceFor(f, c, bold, italic);
        if (!g || g->units_per_EM == 0 || FT_Get_Char_Index(g, c) == 0) break;
        return static_cast<double>(impl_->shapedAdvance(g, text)) * points / g->units_per_EM;
    }
    long units = 0;
    for (char32_t c : text) units += impl_->designAdvance(f, c <= 0xFF ? cp1252_to_unicode(c) : c, bold, italic);
    return static_cast<double>(units) * points / f->units_per_EM;
}

int pdf_width_getter::em_pixels() const { return impl_->emPixels; }

double pdf_width_getter::get_width(const std::string& text) {
    if (!impl_->table || text.empty()) return 0.0;
    long pixels = 0;
    for (unsigned char c : text) pixels += impl_->advance(c) + (impl_->embolden ? 1 : 0);
    return static_cast<double>(pixels) / kPixelsPerInch;
}

double pdf_width_getter::get_width(const std::u32string& text) {
    if (!impl_->table || text.empty()) return 0.0;
    long pixels = 0;
    for (char32_t c : text) pixels += impl_->advance(c) + (impl_->embolden ? 1 : 0);
    return static_cast<double>(pixels) / kPixelsPerInch;
}
