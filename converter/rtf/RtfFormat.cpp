/*
 * Turns word formatting and colours into RTF control text for the page writer and the document
 * header. A colour is reduced to 8-bit components and gets a fixed index in the palette; the table
 * that gives those indices meaning is built from the same list once the pages are written. A
 * TagWord holds the formatting in force, and getTagWord spells it out in full or gives only what a
 * word changes against it. Text leaves through the write callback, with its length and without a
 * terminating null.
 */
#include "RtfFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <cstdarg>
#include <string>

#include "numbers.h"
#include "tk_trace.h"

// Words refer to a font by its position here, not by its \f number: row 0 is f11 and row 1 is f10.
// Each row must open with "{\f" and two digits, because rtfFontId cuts the id out by position.
const char* const kRtfFontTable[kFontTableRows] = {
    "{\\f11\\fswiss\\fcharset0 Arial Narrow;}",
    "{\\f10\\fswiss\\fcharset0 Arial;}",
    "{\\f12\\fswiss\\fcharset0 Franklin Gothic;}",
    "{\\f12\\fswiss\\fcharset0 Verdana;}",
    "{\\f20\\froman\\fcharset0 Times New Roman;}",
    "{\\f21\\froman\\fcharset0 Garamond;}",
    "{\\f22\\froman\\fcharset0 Palatino Linotype;}",
    "{\\f30\\fmodern\\fcharset0 Courier New;}",
    "{\\f31\\fmodern\\fcharset0 Lucida Console;}",
    "{\\f40\\ftech\\fcharset2 Symbol;}",
    "{\\f50\\fscript\\fcharset0 Minion;}",
    "{\\f60 Haettenschweiler;}",
};

const char* const kRtfEastAsianFontRow = "{\\f64\\fnil\\fcharset134 Droid Sans Fallback;}";
const char* const kRtfKoreanFontRow = "{\\f65\\fnil\\fcharset129 NanumGothic;}";

// Takes the three characters after "{\", so row 4 gives "f20", without its backslash. A row out of
// range falls to the nearest end of the table.
std::string rtfFontId(int row) {
    std::string text = kRtfFontTable[std::clamp(row, 0, kFontTableRows - 1)];
    return text.size() > 2 ? text.substr(2, 3) : std::string();
}

namespace {
// NaN and infinities become 0 before the clamp; 0.5 gives 127.5, rounded to 128.
int component(double c) { return static_cast<int>(std::lround(std::clamp(std::isfinite(c) ? c : 0.0, 0.0, 1.0) * 255)); }
}  // namespace

// Colours equal after rounding to 8 bits share an entry. The first colour that is not black gets
// 1, and an index once given stays valid because entries are only appended.
int Palette::indexOf(double red, double green, double blue) {
    const PaletteEntry colour{component(red), component(green), component(blue)};
    if (colour == PaletteEntry{0, 0, 0}) return 0;
    const uint32_t key = static_cast<uint32_t>(colour.red << 16 | colour.green << 8 | colour.blue);
    auto [it, added] = index.try_emplace(key, static_cast<int>(list.size()) + 1);
    if (added) list.push_back(colour);
    return it->second;
}

// The lone semicolon after \colortbl is the empty entry 0, which indexOf returns for black;
// list[0] therefore becomes colour 1.
std::string Palette::table() const {
    std::string out = "{\\colortbl;";
    char entry[48];
    for (const PaletteEntry& p : list) {
        std::snprintf(entry, sizeof entry, "\\red%d\\green%d\\blue%d;", p.red, p.green, p.blue);
        out += entry;
    }
    return out + "}";
}

TagWord::TagWord(const TextWord& word, int colourIndexA)
    : colourIndex(colourIndexA),
      fontId(rtfFontId(word.fontRow)),
      bold(word.bold),
      italic(word.italic),
      halfPoints(halfPointsOf(word)),
      charScale(charScaleOf(word)) {}

int charScaleOf(const TextWord& word) {
    if (word.font == nullptr || word.rot != 0) return 100;
    const double scale = std::fabs(word.font->horizScaling) * 100;
    // Differences under two percent count as unscaled: 1.015 gives 100, 0.85 gives 85. The sign of
    // the scaling is dropped.
    if (!std::isfinite(scale) || std::fabs(scale - 100) < 2) return 100;
    // The range word processors take.
    return std::clamp(clamp_to_int(std::lround(scale)), 1, 600);
}

// A size of 10.3 points with sizeScale 1 gives 20.6, written as 21, that is 10.5 points.
int halfPointsOf(const TextWord& word) { return clamp_to_int(std::round(effectiveSize(word) * word.sizeScale * 2)); }

// With a word, returns only the changes from tag to word: from bold 24 to plain 20, all else
// equal, it gives "\b0 \fs20 ". Without one, it returns the whole of tag and ignores colourIndex.
// The space after each run of control words ends it, so that following text is not read as part of
// it.
std::string getTagWord(const TagWord& tag, const TextWord* word, int colourIndex) {
    tk_trace(2, "TagWord::getTagWord");
    std::string out;
    std::string scratch;
    if (word) {
        if (tag.bold && !word->bold) scratch += "\\b0";
        if (!tag.bold && word->bold) scratch += "\\b";
        if (tag.italic && !word->italic) scratch += "\\i0";
        if (!tag.italic && word->italic) scratch += "\\i";
        // Moved as far as the PDF moves it, in half-points; a word on its
        // line's baseline stays there.
        const int shift = std::clamp(word->shiftHalfPoints, 0, 999);
        // TagWord records no shift, so this is written for every shifted word, whatever came
        // before.
        if (word->subscript && shift > 0) scratch += "\\dn" + std::to_string(shift);
        if (word->superscript && shift > 0) scratch += "\\up" + std::to_string(shift);
        if (!scratch.empty()) out = scratch + " ";
        if (rtfFontId(word->fontRow) != tag.fontId) out += "\\" + rtfFontId(word->fontRow) + " ";
        int h = halfPointsOf(*word);
        if (h != tag.halfPoints) out += "\\fs" + std::to_string(h) + " ";
        if (colourIndex != tag.colourIndex) out += "\\cf" + std::to_string(colourIndex) + " ";
        const int scale = charScaleOf(*word);
        if (scale != tag.charScale) out += "\\charscalex" + std::to_string(scale) + " ";
    } else {
        if (tag.bold) scratch += "\\b";
        if (tag.italic) scratch += "\\i";
        if (!scratch.empty()) out = scratch + " ";
        if (!tag.fontId.empty()) out += "\\" + tag.fontId + " ";
        if (tag.halfPoints != 0) out += "\\fs" + std::to_string(tag.halfPoints) + " ";
        // Written even for 0, so the text does not inherit a colour already in force.
        out += "\\cf" + std::to_string(tag.colourIndex) + " ";
        if (tag.charScale != 100) out += "\\charscalex" + std::to_string(tag.charScale) + " ";
        // Pair kerning off: the writer places words from widths without it.
        out += "\\kerning0 ";
    }
    return out;
}

void put(const RtfWriteFn& write, const char* text) { write(text, std::char_traits<char>::length(text)); }
void put(const RtfWriteFn& write, const std::string& text) { write(text.data(), text.size()); }

void putf(const RtfWriteFn& write, const char* format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    // The count excludes the terminating null, so 511 characters still fit and 512 take the longer
    // path.
    if (static_cast<size_t>(n) < sizeof buf) {
        write(buf, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    // The first vsnprintf used up the argument list, so it must be started again.
    va_start(ap, format);
    std::vsnprintf(big.data(), big.size(), format, ap);
    va_end(ap);
    write(big.data(), static_cast<size_t>(n));
}
