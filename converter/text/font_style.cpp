#include "font_style.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <mutex>
#include <regex>

#include <GfxFont.h>
#include <Object.h>
#include <XRef.h>

namespace {

// The name without a subset tag ("ABCDEF+").
std::string baseName(const std::string& name) {
    if (name.size() > 7 && name[6] == '+') {
        bool tag = true;
        for (int i = 0; i < 6; ++i) tag = tag && name[i] >= 'A' && name[i] <= 'Z';
        if (tag) return name.substr(7);
    }
    return name;
}

bool matches(const std::string& name, const std::regex& pattern) {
    return !name.empty() && std::regex_search(baseName(name), pattern);
}

const auto kFlags = std::regex::icase | std::regex::optimize;

}  // namespace

bool nameSaysBold(const std::string& name) {
    // "Black", "Heavy", "Demi" and URW's "Medi" (NimbusRomNo9L-Medi is its
    // bold) only after the family: BlackChancery is no weight. Medium
    // (500) and DemiLight (350) are not bold. "Chicago" is a bold face
    // throughout.
    static const std::regex words("bold|fett|chicago|[-,_ ].*(black|heavy|demi(?!light)|medi(?!um))", kFlags);
    // TeX's series letters: bx, b, sx (sans bold extended), mib (math
    // italic bold), bsy, ssdc (sans demibold condensed), bi.
    static const std::regex tex("^(cm|ec|sf)(ss|tt)?(bx|b|sx|mib|bsy|ssdc|bi)(ti|sl|o)?[0-9]", kFlags);
    return matches(name, words) || matches(name, tex);
}

bool nameSaysItalic(const std::string& name) {
    // "Ital" as the URW fonts abbreviate it ("-MediItal").
    static const std::regex words("ital|oblique|kursiv|inclined|slant", kFlags);
    // TeX's shapes: ti, sl, it, si, mi (math italic), i, o, u (unslanted
    // italic, still an italic's letters), sltt, itt.
    static const std::regex tex("^(cm|ec|sf)(bx|b|ss|ssbx|r|sx)?(ti|sl|it|si|mi|mib|i|o|u|sltt|itt|bi)[0-9]",
                                kFlags);
    return matches(name, words) || matches(name, tex);
}

bool nameSaysFixed(const std::string& name) {
    static const std::regex words("courier|mono|typewriter|consola", kFlags);
    static const std::regex tex("^(cm|ec|sf)(tt|sltt|itt|tcsc|it|st|tc)[0-9]", kFlags);
    return matches(name, words) || matches(name, tex);
}

bool nameSaysSerif(const std::string& name) {
    static const std::regex tex("^(cm|ec|sf)(?!ss|sx|tt|sltt|itt|sy|ex|tcsc|inch)[a-z]+[0-9]", kFlags);
    return matches(name, tex);
}

bool nameSaysSymbol(const std::string& name) {
    static const std::regex symbol("^cm(b?sy|ex)[0-9]|^ms[ab]m|symbol", kFlags);
    return matches(name, symbol);
}

bool nameSaysStyle(const std::string& name) {
    static const std::regex words(
        "[-,_ ].*(regu|roman|book|light|thin|medium|normal|plain|ital|oblique|bold|black|heavy|demi|medi|semi)",
        kFlags);
    return matches(name, words) || nameSaysBold(name) || nameSaysItalic(name);
}

namespace {
// The program's own style counts when the names say nothing of the style:
// subsetting tools copy a style bit from anywhere (NimbusSanL-Regu with the
// bold bit of its head table).
bool programSpeaks(const std::string& n1, const std::string& n2) { return !nameSaysStyle(n1) && !nameSaysStyle(n2); }
}  // namespace

bool fontIsBold(const FontFacts& facts, const std::string& n1, const std::string& n2) {
    const bool program = programSpeaks(n1, n2) && (facts.programWeight >= 600 || facts.programBold);
    return (facts.flags & kForceBoldFlag) || facts.weight >= 600 || program || nameSaysBold(n1) ||
           nameSaysBold(n2);
}

bool fontIsItalic(const FontFacts& facts, const std::string& n1, const std::string& n2) {
    // A symbol face's flag, angle and program give the slant of its few
    // letters.
    const bool symbol = nameSaysSymbol(n1) || nameSaysSymbol(n2);
    const bool slanted = ((facts.flags & kItalicFlag) || std::fabs(facts.italicAngle) >= 3) && !symbol;
    const bool program = programSpeaks(n1, n2) && facts.programItalic && !symbol;
    return slanted || program || nameSaysItalic(n1) || nameSaysItalic(n2);
}

bool fontIsFixedPitch(const FontFacts& facts) { return (facts.flags & kFixedPitchFlag) || facts.programFixed; }

namespace {

// The descriptor of a simple font, or of a composite font's descendant.
Object fontDescriptor(XRef* xref, const Ref& ref) {
    Object font = xref->fetch(ref);
    if (!font.isDict()) return Object();
    Object desc = font.dictLookup("FontDescriptor");
    if (desc.isDict()) return desc;
    Object kids = font.dictLookup("DescendantFonts");
    if (kids.isArray() && kids.arrayGetLength() > 0) {
        Object kid = kids.arrayGet(0);
        if (kid.isDict()) return kid.dictLookup("FontDescriptor");
    }
    return Object();
}

// The embedded program's own style, read with FreeType (Type 1, CFF,
// TrueType and OpenType alike).
void readProgram(GfxFont& font, XRef* xref, FontFacts& facts) {
    if (font.getType() == fontType3) return;
    Ref id;
    if (!font.getEmbeddedFontID(&id)) return;
    std::optional<std::vector<unsigned char>> data = font.readEmbFontFile(xref);
    if (!data || data->empty()) return;

    static std::mutex lock;
    static FT_Library library = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    if (library == nullptr && FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        return;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, data->data(), static_cast<FT_Long>(data->size()), 0, &face) != 0) return;
    facts.programBold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    facts.programItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    facts.programFixed = FT_IS_FIXED_WIDTH(face);
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        // Weight classes outside 100..900 are some producers' noise.
        if (os2->usWeightClass >= 100 && os2->usWeightClass <= 900) facts.programWeight = os2->usWeightClass;
    }
    FT_Done_Face(face);
}

}  // namespace

FontFacts readFontFacts(GfxFont& font, XRef* xref) {
    FontFacts facts;
    facts.flags = font.getFlags();
    if (font.getWeight() != GfxFont::WeightNotDefined) facts.weight = 100 * static_cast<int>(font.getWeight());
    if (xref == nullptr) return facts;
    if (font.getID()->num >= 0) {
        Object desc = fontDescriptor(xref, *font.getID());
        if (desc.isDict()) {
            Object angle = desc.dictLookup("ItalicAngle");
            if (angle.isNum() && std::isfinite(angle.getNum())) facts.italicAngle = angle.getNum();
        }
    }
    readProgram(font, xref, facts);
    return facts;
}
