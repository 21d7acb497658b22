/*
 * Passes the straight subpaths of the current path to a `PageRules`, in transformed coordinates. A
 * fill contributes only axis-parallel rectangles; a stroke contributes a whole rectangle when its
 * outline is closed, and single segments otherwise. A subpath with even one curve in it is skipped
 * whole.
 */
#include "rule_collector.h"

#include <poppler/GfxState.h>

#include <cmath>
#include <vector>

#include "PageRules.h"
#include "XOutputDev.h"

namespace {

struct Pt {
    double x, y;
};

// Four corners of an axis-parallel rectangle (a fifth point back at the
// start allowed); false for anything else.
bool asRectangle(std::vector<Pt> p, double& x0, double& y0, double& x1, double& y1) {
    if (p.size() == 5 && std::fabs(p[4].x - p[0].x) < 0.5 && std::fabs(p[4].y - p[0].y) < 0.5) p.pop_back();
    if (p.size() != 4) return false;
    for (int i = 0; i < 4; ++i) {
        const Pt& a = p[i];
        const Pt& b = p[(i + 1) % 4];
        // Each side must be level or upright to within 0.5; the result is then the box around the
        // corners, so a slight skew is evened out.
        if (std::fabs(a.x - b.x) > 0.5 && std::fabs(a.y - b.y) > 0.5) return false;
    }
    x0 = x1 = p[0].x, y0 = y1 = p[0].y;
    for (const Pt& q : p) x0 = std::fmin(x0, q.x), x1 = std::fmax(x1, q.x), y0 = std::fmin(y0, q.y), y1 = std::fmax(y1, q.y);
    return true;
}

}  // namespace

void collectPathRules(GfxState* state, bool stroked, PageRules& rules) {
    const GfxPath* path = state->getPath();
    if (path == nullptr) return;
    GfxRGB rgb;
    if (stroked) state->getStrokeRGB(&rgb);
    else state->getFillRGB(&rgb);
    const uint32_t colour = XOutputDev::packColour(rgb);
    // A line of width 0 is recorded as 0.25 wide.
    const double width = std::fmax(0.25, std::fabs(state->getTransformedLineWidth()));
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
        const GfxSubpath* sub = path->getSubpath(i);
        std::vector<Pt> pts;
        bool curved = false;
        for (int j = 0; j < sub->getNumPoints(); ++j) {
            if (sub->getCurve(j)) curved = true;
            Pt p;
            state->transform(sub->getX(j), sub->getY(j), &p.x, &p.y);
            pts.push_back(p);
        }
        if (curved || pts.size() < 2) continue;
        double x0, y0, x1, y1;
        const bool rect = asRectangle(pts, x0, y0, x1, y1);
        if (!stroked) {
            if (rect) rules.addFilledRect(x0, y0, x1, y1, colour);
            continue;
        }
        // Four open points, such as a U shape, pass as a rectangle but have only three stroked
        // sides, so they fall through to the segments below.
        if (rect && (sub->isClosed() || pts.size() == 5)) {
            rules.addStrokedRect(x0, y0, x1, y1, width, colour);
            continue;
        }
        for (size_t j = 1; j < pts.size(); ++j)
            rules.addStrokedLine(pts[j - 1].x, pts[j - 1].y, pts[j].x, pts[j].y, width, colour);
        if (sub->isClosed()) rules.addStrokedLine(pts.back().x, pts.back().y, pts[0].x, pts[0].y, width, colour);
    }
}
