#include "RtfFormat.h"

#include <algorithm>
#include <cmath>

#include "numbers.h"
#include "tk_trace.h"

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

std::string rtfFontId(int row) {
    std::string text = kRtfFontTable[std::clamp(row, 0, kFontTableRows - 1)];
    return text.size() > 2 ? text.substr(2, 3) : std::string();
}

TagWord::TagWord(const TextWord& word, int colourIndexA)
    : colourIndex(colourIndexA),
      fontId(rtfFontId(word.fontRow)),
      bold(word.bold),
      italic(word.italic),
      halfPoints(halfPointsOf(word)) {}

int halfPointsOf(const TextWord& word) { return clamp_to_int(std::round(effectiveSize(word) * word.sizeScale * 2)); }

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
        if (word->subscript && shift > 0) scratch += "\\dn" + std::to_string(shift);
        if (word->superscript && shift > 0) scratch += "\\up" + std::to_string(shift);
        if (!scratch.empty()) out = scratch + " ";
        if (rtfFontId(word->fontRow) != tag.fontId) out += "\\" + rtfFontId(word->fontRow) + " ";
        int h = halfPointsOf(*word);
        if (h != tag.halfPoints) out += "\\fs" + std::to_string(h) + " ";
        if (colourIndex != tag.colourIndex) out += "\\cf" + std::to_string(colourIndex) + " ";
    } else {
        if (tag.bold) scratch += "\\b";
        if (tag.italic) scratch += "\\i";
        if (!scratch.empty()) out = scratch + " ";
        if (!tag.fontId.empty()) out += "\\" + tag.fontId + " ";
        if (tag.halfPoints != 0) out += "\\fs" + std::to_string(tag.halfPoints) + " ";
        out += "\\cf" + std::to_string(tag.colourIndex) + " ";
        // Pair kerning off: the writer places words from widths without it.
        out += "\\kerning0 ";
    }
    return out;
}
