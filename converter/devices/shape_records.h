// A page's rules and boxes as plain drawing records: the graphics device
// collects them instead of painting them into the page picture, the RTF
// writer turns them into line and rectangle shapes, and table detection
// reads them.
//
// Coordinates are points of the displayed page (crop box, page rotation
// applied): origin at the page's top left, y growing downwards. Colours
// are packed 0x00BBGGRR (red in the low byte), as the page canvas and RTF
// shape properties take them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

struct VectorShape {
    enum class Kind { rule, box };
    Kind kind = Kind::rule;
    // A rule runs from (x0, y0) to (x1, y1), horizontal or vertical; a box
    // spans x0..x1 and y0..y1 with x0 <= x1 and y0 <= y1.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The rule's line, or the box's outline when `stroked`; a rule is
    // always stroked. The line is centred on the geometry.
    bool stroked = true;
    uint32_t lineColour = 0;
    double lineWidth = 0;  // points; 0 asks for the thinnest line shown
    // The ends of a rule: butt (the line ends at its end points), round,
    // or square (extended by half the width), as in PDF.
    enum class Cap { butt, round, square };
    Cap cap = Cap::butt;
    // A box's fill.
    bool filled = false;
    uint32_t fillColour = 0;

    static VectorShape rule(double x0, double y0, double x1, double y1, double width, uint32_t colour,
                            Cap cap = Cap::butt);
    static VectorShape box(double left, double top, double right, double bottom);

    bool horizontal() const { return y0 == y1; }
    // The area the shape paints, lines' widths and caps included.
    void extent(double& left, double& top, double& right, double& bottom) const;
};

inline VectorShape VectorShape::rule(double x0, double y0, double x1, double y1, double width, uint32_t colour, Cap cap) {
    VectorShape s;
    s.kind = Kind::rule;
    // Left to right, top to bottom.
    if (x1 < x0 || y1 < y0) std::swap(x0, x1), std::swap(y0, y1);
    s.x0 = x0, s.y0 = y0, s.x1 = x1, s.y1 = y1;
    s.lineWidth = width;
    s.lineColour = colour;
    s.cap = cap;
    return s;
}

inline VectorShape VectorShape::box(double left, double top, double right, double bottom) {
    VectorShape s;
    s.kind = Kind::box;
    s.x0 = std::min(left, right), s.x1 = std::max(left, right);
    s.y0 = std::min(top, bottom), s.y1 = std::max(top, bottom);
    s.stroked = false;
    return s;
}

inline void VectorShape::extent(double& left, double& top, double& right, double& bottom) const {
    const double half = stroked ? lineWidth / 2 : 0;
    left = x0 - half, right = x1 + half, top = y0 - half, bottom = y1 + half;
    if (kind == Kind::rule && cap == Cap::butt) {
        // The line ends at its end points.
        if (horizontal())
            left = x0, right = x1;
        else
            top = y0, bottom = y1;
    }
}
