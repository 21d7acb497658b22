// What the page's drawing offers the table finder: straight rules and
// filled boxes, in page points with y growing downwards. The graphics
// device fills it while the page is drawn; anything else that knows the
// page's lines and boxes can fill it the same way.
#pragma once

#include <cstdint>
#include <vector>

struct PageRule {
    double x0, y0, x1, y1;  // end points; x0 == x1 or y0 == y1 for the table finder
    double width = 1;       // stroke width in points
    uint32_t colour = 0;    // 0x00BBGGRR
    bool horizontal() const { return y0 == y1; }
};

struct PageBox {
    double x0, y0, x1, y1;  // x0 < x1, y0 < y1
    uint32_t fill = 0;      // 0x00BBGGRR
};

struct PageRules {
    std::vector<PageRule> rules;
    std::vector<PageBox> boxes;  // filled boxes thicker than a rule
    void clear() {
        rules.clear();
        boxes.clear();
    }
    // A filled rectangle: a thin one is a rule along its long side, a thick
    // one a box (a cell's shading).
    void addFilledRect(double x0, double y0, double x1, double y1, uint32_t colour);
    // A stroked rectangle: its four edges.
    void addStrokedRect(double x0, double y0, double x1, double y1, double width, uint32_t colour);
    // A stroked straight line; only horizontal and vertical ones are kept.
    void addStrokedLine(double x0, double y0, double x1, double y1, double width, uint32_t colour);
};

// A filled rectangle this thin (points) is drawn as a rule.
inline constexpr double kThinRule = 3.0;
