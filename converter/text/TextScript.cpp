#include "TextScript.h"

bool runsWithoutBlanks(TextChar c) {
    return (c >= 0x2E80 && c <= 0x2FDF) ||    // radicals
           (c >= 0x3000 && c <= 0x30FF) ||    // ideographic punctuation, kana
           (c >= 0x31F0 && c <= 0x31FF) ||    // small kana
           (c >= 0x3400 && c <= 0x4DBF) ||    // Han extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||    // Han
           (c >= 0xF900 && c <= 0xFAFF) ||    // compatibility ideographs
           (c >= 0xFE30 && c <= 0xFE4F) ||    // vertical forms of punctuation
           (c >= 0xFF01 && c <= 0xFF60) ||    // full-width forms
           (c >= 0x20000 && c <= 0x3FFFF);    // Han beyond the basic plane
}

bool isHangul(TextChar c) {
    return (c >= 0x1100 && c <= 0x11FF) ||    // jamo
           (c >= 0x3130 && c <= 0x318F) ||    // compatibility jamo
           (c >= 0xAC00 && c <= 0xD7AF);      // syllables
}
