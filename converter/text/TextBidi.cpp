/*
 * Classifies characters by fixed code ranges and works out the order in which a line's characters
 * are read. readingIndices does the work: it cuts the text into clusters of a character and its
 * marks, counts the letters of each direction, then reverses either the whole line or just its
 * right-to-left runs. readingOrder picks the characters by those indices, so the two results
 * agree.
 */
#include "TextBidi.h"

#include <algorithm>

bool isCombiningMark(TextChar c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0591 && c <= 0x05BD) || c == 0x05BF || c == 0x05C1 ||
           c == 0x05C2 || c == 0x05C4 || c == 0x05C5 || c == 0x05C7 || (c >= 0x0610 && c <= 0x061A) ||
           (c >= 0x064B && c <= 0x065F) || c == 0x0670 || (c >= 0x06D6 && c <= 0x06DC) ||
           (c >= 0x06DF && c <= 0x06E4) || c == 0x06E7 || c == 0x06E8 || (c >= 0x06EA && c <= 0x06ED) ||
           (c >= 0xFE20 && c <= 0xFE2F);
}

namespace {

}  // namespace

bool isLeftToRight(TextChar c) {
    if (c >= '0' && c <= '9') return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    if (c >= 0x00C0 && c <= 0x058F) return c != 0x00D7 && c != 0x00F7;
    if (c >= 0x0900 && c <= 0x1FFF) return true;
    if (c >= 0x3040 && c <= 0xD7FF) return true;
    return false;
}

namespace {

enum Kind { kLeft, kRight, kNeutral };

struct Cluster {
    size_t begin, end;  // a letter and the marks behind it
    Kind kind;
};

// Reverses every maximal run of clusters that begins and ends with the
// given kind and holds only that kind and neutrals between.
void reverseRuns(std::vector<Cluster>& clusters, Kind kind) {
    size_t i = 0;
    while (i < clusters.size()) {
        if (clusters[i].kind != kind) {
            ++i;
            continue;
        }
        size_t last = i;
        // The run ends at the first cluster of the opposite kind. Neutrals are included only when
        // another cluster of the wanted kind follows, so a space or comma at the end of a run
        // stays where it is.
        for (size_t j = i + 1; j < clusters.size() && clusters[j].kind != (kind == kLeft ? kRight : kLeft); ++j)
            if (clusters[j].kind == kind) last = j;
        std::reverse(clusters.begin() + i, clusters.begin() + last + 1);
        i = last + 1;
    }
}

}  // namespace

bool isRightToLeft(TextChar c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

std::vector<TextChar> readingOrder(const std::vector<TextChar>& text, bool& rtl) {
    std::vector<TextChar> out;
    out.reserve(text.size());
    for (size_t i : readingIndices(text, rtl)) out.push_back(text[i]);
    return out;
}

std::vector<size_t> readingIndices(const std::vector<TextChar>& text, bool& rtl) {
    std::vector<Cluster> clusters;
    size_t left = 0, right = 0;
    for (size_t i = 0; i < text.size();) {
        size_t end = i + 1;
        while (end < text.size() && isCombiningMark(text[end])) ++end;
        Kind kind = isRightToLeft(text[i]) && !isCombiningMark(text[i]) ? kRight : isLeftToRight(text[i]) ? kLeft : kNeutral;
        // Digits keep their order but do not make a line left-to-right.
        left += kind == kLeft && !(text[i] >= '0' && text[i] <= '9');
        right += kind == kRight;
        clusters.push_back({i, end, kind});
        i = end;
    }
    // A tie counts as left-to-right, and so does a line of digits or neutrals alone.
    rtl = right > left;
    std::vector<size_t> out;
    out.reserve(text.size());
    if (right == 0) {
        for (size_t i = 0; i < text.size(); ++i) out.push_back(i);
        return out;
    }
    // With A and B standing for Hebrew letters, page order "12 BA" is first reversed whole to "AB
    // 21". The digit run is then turned back, which gives "AB 12".
    if (rtl) {
        std::reverse(clusters.begin(), clusters.end());
        reverseRuns(clusters, kLeft);
    } else {
        reverseRuns(clusters, kRight);
    }
    for (const Cluster& c : clusters)
        for (size_t i = c.begin; i < c.end; ++i) out.push_back(i);
    return out;
}
