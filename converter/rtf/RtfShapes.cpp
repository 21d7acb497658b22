#include "RtfShapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "numbers.h"

namespace {

int nearestTwips(double points) { return clamp_to_int(std::round(points * 20)); }

// Line widths are EMUs: 12700 a point.
int emus(double points) { return clamp_to_int(std::round(points * 12700)); }

// The widest line readers draw, in points.
constexpr double kWidestLine = 1584;

void property(std::string& out, const char* name, long long value) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "{\\sp{\\sn %s}{\\sv %lld}}", name, value);
    out += buf;
}

// Opens a shape at its box in points: behind the text (fBehindDocument,
// \shpfblwtxt1), not pushing text aside (\shpwr3), placed from the page's
// corner, given twice for older and newer readers as for the page picture.
void open(std::string& out, double left, double top, double right, double bottom, int z, int type) {
    char head[320];
    std::snprintf(head, sizeof head,
                  "{\\shp{\\*\\shpinst\\shpleft%d\\shptop%d\\shpright%d\\shpbottom%d\n"
                  "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz%d\n",
                  nearestTwips(left), nearestTwips(top), nearestTwips(right), nearestTwips(bottom), z);
    out += head;
    property(out, "shapeType", type);
    property(out, "fBehindDocument", 1);
    property(out, "posrelh", 1);
    property(out, "posrelv", 1);
}

void line(std::string& out, double x0, double y0, double x1, double y1, double width, uint32_t colour,
          VectorShape::Cap cap, int z) {
    open(out, x0, y0, x1, y1, z, 20);
    property(out, "lineColor", colour & 0xFFFFFF);
    property(out, "lineWidth", emus(width));
    if (cap != VectorShape::Cap::butt) property(out, "lineEndCapStyle", cap == VectorShape::Cap::round ? 0 : 1);
    out += "}}\n";
}

}  // namespace

// \shpz counts up from `below` (the page picture's 0, or the last of the
// pictures of the page's images), so a later shape lies above an
// earlier one. A line's box is its two end points, and its width is centred
// on them, as a stroke's in the PDF.
//
// A plain fill is written as a line as wide as the box is thick, running
// through its middle with flat ends: it covers the same area, and readers
// open lines several times faster than rectangles. Boxes with an outline,
// and fills thicker than the widest line, are rectangles.
int writeShapes(const RtfWriteFn& write, const std::vector<VectorShape>& shapes, int below) {
    int z = below;
    std::string out;
    for (const VectorShape& s : shapes) {
        out.clear();
        const double w = s.x1 - s.x0, h = s.y1 - s.y0;
        if (s.kind == VectorShape::Kind::rule) {
            line(out, s.x0, s.y0, s.x1, s.y1, s.lineWidth, s.lineColour, s.cap, ++z);
        } else if (s.filled && !s.stroked && std::min(w, h) <= kWidestLine) {
            if (w >= h)
                line(out, s.x0, s.y0 + h / 2, s.x1, s.y0 + h / 2, h, s.fillColour, VectorShape::Cap::butt, ++z);
            else
                line(out, s.x0 + w / 2, s.y0, s.x0 + w / 2, s.y1, w, s.fillColour, VectorShape::Cap::butt, ++z);
        } else {
            open(out, s.x0, s.y0, s.x1, s.y1, ++z, 1);
            if (s.stroked) {
                property(out, "lineColor", s.lineColour & 0xFFFFFF);
                property(out, "lineWidth", emus(s.lineWidth));
            } else {
                property(out, "fLine", 0);
            }
            if (s.filled)
                property(out, "fillColor", s.fillColour & 0xFFFFFF);
            else
                property(out, "fFilled", 0);
            out += "}}\n";
        }
        write(out.data(), out.size());
    }
    return z;
}
