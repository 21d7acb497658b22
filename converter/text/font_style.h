// Bold, italic and fixed pitch of a PDF font: from what the font says of
// itself (descriptor flags, weight and italic angle; the embedded program's
// style and weight class) first, from the weight and style words of its
// name second.
#pragma once

#include <string>

class GfxFont;
class XRef;

// What a font says of its own style. Zero weights are unknown.
struct FontFacts {
    int flags = 0;             // descriptor flags (1 fixed pitch, 2 serif, 64 italic, 1 << 18 force bold)
    int weight = 0;            // descriptor FontWeight, 100..900
    double italicAngle = 0;    // descriptor ItalicAngle, degrees
    int programWeight = 0;     // embedded program's weight class (OS/2), 100..900
    bool programBold = false;  // embedded program's own bold style
    bool programItalic = false;
    bool programFixed = false;  // every glyph of the embedded program one width
};

inline constexpr int kFixedPitchFlag = 1;
inline constexpr int kSerifFlag = 2;
inline constexpr int kItalicFlag = 1 << 6;
inline constexpr int kForceBoldFlag = 1 << 18;

// Style words of a font name (case does not matter; a subset tag
// "ABCDEF+" is ignored): Bold, Semibold, Demi, Heavy, Black, URW's Medi
// (Medium is not bold), Italic, Oblique, Slanted, and TeX's series and
// shape letters (CMBX10, CMSSBX10, CMB10, CMTI10, CMSL10, CMMI10, CMTT10,
// and the same after the ec and sf prefixes).
bool nameSaysBold(const std::string& name);
bool nameSaysItalic(const std::string& name);
bool nameSaysFixed(const std::string& name);
// TeX's roman faces (cm, ec, sf but the sans, typewriter and symbol ones):
// serif, though their names say nothing a list of families knows.
bool nameSaysSerif(const std::string& name);
// Math symbol faces (CMSY, CMEX, MSAM, MSBM, Symbol): their italic angle is
// the slant of their few letters, their signs stand upright.
bool nameSaysSymbol(const std::string& name);

// Whether a name says anything of weight or style (Regular, Book, Light,
// Medium, Bold, Italic, ... after the family, or TeX's letters).
bool nameSaysStyle(const std::string& name);

// The font's style: any of the facts or the names (n1 the PDF's font name,
// n2 the embedded program's) saying so; the embedded program's own style
// and weight only when the names say nothing of the style (subsets carry
// style bits copied from anywhere). Weight 600 and above is bold; an
// italic flag or angle of 3 degrees or more is italic, except in a symbol
// face.
bool fontIsBold(const FontFacts& facts, const std::string& n1, const std::string& n2);
bool fontIsItalic(const FontFacts& facts, const std::string& n1, const std::string& n2);
// From the facts alone: the names choose the face row themselves.
bool fontIsFixedPitch(const FontFacts& facts);

// Reads the facts of a font of the document: its descriptor (or its
// descendant's, for a composite font) and its embedded program, if any.
// xref may be null: then only what the font object holds (flags, weight).
FontFacts readFontFacts(GfxFont& font, XRef* xref);
