/*
 * Reduces painted rectangles and lines to two lists: rules, each a level or upright centre line
 * with a width, and boxes, the filled areas too thick to be rules. Corners may come in any order.
 */
#include "PageRules.h"

#include <algorithm>
#include <cmath>

void PageRules::addFilledRect(double x0, double y0, double x1, double y1, uint32_t colour) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    const double w = x1 - x0, h = y1 - y0;
    // The fill's thickness becomes the rule's width, at least 0.25, so a fill without height still
    // shows. A fill no thicker than kThinRule both ways and exactly square is dropped.
    if (h <= kThinRule && w > h) {
        const double y = (y0 + y1) / 2;
        rules.push_back({x0, y, x1, y, std::max(h, 0.25), colour});
    } else if (w <= kThinRule && h > w) {
        const double x = (x0 + x1) / 2;
        rules.push_back({x, y0, x, y1, std::max(w, 0.25), colour});
    } else if (w > kThinRule && h > kThinRule) {
        boxes.push_back({x0, y0, x1, y1, colour});
    }
}

void PageRules::addStrokedRect(double x0, double y0, double x1, double y1, double width, uint32_t colour) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    rules.push_back({x0, y0, x1, y0, width, colour});
    rules.push_back({x0, y1, x1, y1, width, colour});
    rules.push_back({x0, y0, x0, y1, width, colour});
    rules.push_back({x1, y0, x1, y1, width, colour});
}

void PageRules::addStrokedLine(double x0, double y0, double x1, double y1, double width, uint32_t colour) {
    // Ends less than 1 apart are levelled to their mean: y 100 and 100.6 give 100.3. Slanted
    // lines, and those shorter than 1 both ways, are left out.
    if (std::fabs(y0 - y1) < 1 && std::fabs(x0 - x1) >= 1) {
        const double y = (y0 + y1) / 2;
        rules.push_back({std::min(x0, x1), y, std::max(x0, x1), y, width, colour});
    } else if (std::fabs(x0 - x1) < 1 && std::fabs(y0 - y1) >= 1) {
        const double x = (x0 + x1) / 2;
        rules.push_back({x, std::min(y0, y1), x, std::max(y0, y1), width, colour});
    }
}
