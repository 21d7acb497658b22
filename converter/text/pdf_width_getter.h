// Measures text in an installed font (FreeType + fontconfig), the way a
// screen of 96 pixels per inch would: widths come back in inches.
#pragma once

#include <string>

#include "tk_singl.h"

class pdf_width_getter : public tk_singleton<pdf_width_getter> {
public:
    pdf_width_getter();
    ~pdf_width_getter() override;

    void set_font(const std::string& faceName, float size, bool bold, bool italic);
    double get_width(const std::string& text);  // inches; bytes in code page 1252
    // Unicode characters: those above U+00FF are measured on their own
    // glyph, the rest as the code-page bytes of get_width(std::string).
    double get_width(const std::u32string& text);

    // Width in points of text set the way a word processor sets it at the
    // given size: the face's design advances, unhinted, without kerning.
    // Does not change the font chosen by set_font.
    double set_width(const std::u32string& text, const std::string& faceName, double points, bool bold,
                     bool italic);

    // The em height in pixels the current font was asked for.
    int em_pixels() const;

private:
    struct Impl;
    Impl* impl_;
};
