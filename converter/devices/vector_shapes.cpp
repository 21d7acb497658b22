#include "vector_shapes.h"

#include <algorithm>
#include <cmath>

namespace {

// Canvas pixels around a shape that its painting may touch: rounding of
// points and widths to whole pixels, and the smoothing of edges.
constexpr int kPixelMargin = 2;
// Rules closer than this (points) lie on one line, or touch.
constexpr double kSame = 0.01;
// Rules this much apart in width (a fraction of the wider) are one width:
// the same border scaled a little differently cell by cell.
constexpr double kWidthSpread = 0.15;
// The widest gap between two rules that other rules may fill (points).
constexpr double kLargestGap = 3.0;
// How far back a rule looks for one to join.
constexpr size_t kJoinReach = 2000;

// Sets a flag for the life of a scope.
struct Raised {
    explicit Raised(bool& f) : flag(f) { flag = true; }
    ~Raised() { flag = false; }
    bool& flag;
};

BmpRect pixels(const VectorShape& s, double scale) {
    double l, t, r, b;
    s.extent(l, t, r, b);
    auto px = [](double v) { return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9)); };
    return {px(std::floor(l * scale)) - kPixelMargin, px(std::floor(t * scale)) - kPixelMargin,
            px(std::ceil(r * scale)) + kPixelMargin, px(std::ceil(b * scale)) + kPixelMargin};
}

bool overlapInPoints(const VectorShape& a, const VectorShape& b) {
    double al, at, ar, ab, bl, bt, br, bb;
    a.extent(al, at, ar, ab);
    b.extent(bl, bt, br, bb);
    return al < br && bl < ar && at < bb && bt < ab;
}

}  // namespace

void VectorShapes::startPage(double canvasScale) {
    held.clear();
    finished.clear();
    scale = canvasScale;
    paintedCount = 0;
}

void VectorShapes::add(std::vector<VectorShape> shapes, Painter paint) {
    if (shapes.empty()) return;
    Held h;
    h.area = pixels(shapes[0], scale);
    for (const VectorShape& s : shapes) {
        const BmpRect r = pixels(s, scale);
        h.area = {std::min(h.area.left, r.left), std::min(h.area.top, r.top), std::max(h.area.right, r.right),
                  std::max(h.area.bottom, r.bottom)};
    }
    h.shapes = std::move(shapes);
    h.paint = std::make_shared<Painter>(std::move(paint));
    held.push_back(std::move(h));
}

void VectorShapes::paintHeld(CBmpProc& canvas, Held& h) {
    if (h.inCanvas) return;
    h.inCanvas = true;
    paintedCount += h.shapes.size();
    if (*h.paint) (*h.paint)(canvas);
    if (onPaint) onPaint(h.area);
}

void VectorShapes::beforePaint(CBmpProc& canvas, const BmpRect& area) {
    // The shapes painted here must not set off another round.
    if (painting) return;
    Raised busy(painting);
    const size_t n = held.size();
    std::vector<char> marked(n, 0);
    bool any = false;
    for (size_t k = 0; k < n; ++k) {
        if (held[k].inCanvas || !overlap(held[k].area, area)) continue;
        for (const VectorShape& s : held[k].shapes)
            if (overlap(pixels(s, scale), area)) {
                marked[k] = 1, any = true;
                break;
            }
    }
    if (!any) return;
    // What lies under a shape that goes into the canvas must go there
    // first, or it would end up on top of it.
    auto covers = [this](const Held& below, const Held& above) {
        if (!overlap(below.area, above.area)) return false;
        for (const VectorShape& a : below.shapes)
            for (const VectorShape& b : above.shapes)
                if (overlap(pixels(a, scale), pixels(b, scale))) return true;
        return false;
    };
    for (size_t k = n; k-- > 0;) {
        if (!marked[k]) continue;
        for (size_t j = 0; j < k; ++j)
            if (!marked[j] && !held[j].inCanvas && covers(held[j], held[k])) marked[j] = 1;
    }
    for (size_t k = 0; k < n; ++k)
        if (marked[k]) paintHeld(canvas, held[k]);
}

namespace {

// Rules on one line, of one colour, width and cap.
bool onOneLine(const VectorShape& a, const VectorShape& b) {
    return a.kind == VectorShape::Kind::rule && b.kind == VectorShape::Kind::rule &&
           a.horizontal() == b.horizontal() && a.lineColour == b.lineColour && a.cap == b.cap &&
           std::fabs(a.lineWidth - b.lineWidth) <= std::max(kSame, kWidthSpread * std::max(a.lineWidth, b.lineWidth)) &&
           (a.horizontal() ? std::fabs(a.y0 - b.y0) < kSame : std::fabs(a.x0 - b.x0) < kSame);
}

// How far apart two rules on one line are (below 0 when they overlap).
double gapBetween(const VectorShape& a, const VectorShape& b) {
    return a.horizontal() ? std::max(a.x0, b.x0) - std::min(a.x1, b.x1) : std::max(a.y0, b.y0) - std::min(a.y1, b.y1);
}

// Whether rules of the same colour across the line paint all of the gap
// between a and b, as the rules of a table's rows do where its column rules
// were drawn row by row: joined over the gap, the line looks the same.
bool gapIsPainted(const VectorShape& a, const VectorShape& b, const std::vector<VectorShape>& shapes,
                  const std::vector<char>& gone) {
    const bool h = a.horizontal();
    const double half = std::max(a.lineWidth, b.lineWidth) / 2;
    const double c = h ? a.y0 : a.x0;
    double from = h ? std::min(a.x1, b.x1) : std::min(a.y1, b.y1);
    const double to = h ? std::max(a.x0, b.x0) : std::max(a.y0, b.y0);
    std::vector<std::pair<double, double>> spans;
    for (size_t k = 0; k < shapes.size(); ++k) {
        const VectorShape& s = shapes[k];
        if (gone[k] || s.kind != VectorShape::Kind::rule || s.horizontal() == h || s.lineColour != a.lineColour)
            continue;
        double l, t, r, bt;
        s.extent(l, t, r, bt);
        const double across0 = h ? t : l, across1 = h ? bt : r;  // across a's line
        const double along0 = h ? l : t, along1 = h ? r : bt;
        if (across0 <= c - half + kSame && across1 >= c + half - kSame && along1 > from && along0 < to)
            spans.emplace_back(along0, along1);
    }
    std::sort(spans.begin(), spans.end());
    for (const auto& [s0, s1] : spans) {
        if (s0 > from + kSame) return false;
        from = std::max(from, s1);
        if (from >= to - kSame) return true;
    }
    return from >= to - kSame;
}

bool plainFill(const VectorShape& s) { return s.kind == VectorShape::Kind::box && s.filled && !s.stroked; }

bool sameBand(const VectorShape& a, const VectorShape& b) {
    if (!plainFill(a) || !plainFill(b) || a.fillColour != b.fillColour) return false;
    const bool row = std::fabs(a.y0 - b.y0) < kSame && std::fabs(a.y1 - b.y1) < kSame && a.x0 <= b.x1 + kSame &&
                     b.x0 <= a.x1 + kSame;
    const bool column = std::fabs(a.x0 - b.x0) < kSame && std::fabs(a.x1 - b.x1) < kSame &&
                        a.y0 <= b.y1 + kSame && b.y0 <= a.y1 + kSame;
    return row || column;
}

// The one colour a rule or plain fill paints.
bool oneColour(const VectorShape& s, uint32_t& colour) {
    if (s.kind == VectorShape::Kind::rule) return colour = s.lineColour, true;
    if (plainFill(s)) return colour = s.fillColour, true;
    return false;
}

// Whether `between`, painted between two pieces that are to be one shape,
// keeps `moved` from passing it. One colour painted over itself looks the
// same in either order; so does an overlap no wider than half a line along
// an edge, such as a cell's border over the next cell's fill, which the
// next cell's own border paints again.
bool keepsApart(const VectorShape& between, const VectorShape& moved) {
    uint32_t c1, c2;
    if (oneColour(between, c1) && oneColour(moved, c2) && c1 == c2) return false;
    double al, at, ar, ab, bl, bt, br, bb;
    between.extent(al, at, ar, ab);
    moved.extent(bl, bt, br, bb);
    const double w = std::min(ar, br) - std::max(al, bl), h = std::min(ab, bb) - std::max(at, bt);
    if (w <= 0 || h <= 0) return false;
    const double sliver = std::max(between.stroked ? between.lineWidth : 0, moved.stroked ? moved.lineWidth : 0) / 2;
    return std::min(w, h) > sliver + kSame;
}

void extend(VectorShape& into, const VectorShape& from) {
    into.lineWidth = std::max(into.lineWidth, from.lineWidth);
    into.x0 = std::min(into.x0, from.x0), into.x1 = std::max(into.x1, from.x1);
    into.y0 = std::min(into.y0, from.y0), into.y1 = std::max(into.y1, from.y1);
}

}  // namespace

std::vector<VectorShape> VectorShapes::outlinesAsRules(const std::vector<VectorShape>& shapes) {
    std::vector<VectorShape> out;
    out.reserve(shapes.size());
    for (const VectorShape& s : shapes) {
        if (s.kind != VectorShape::Kind::box || !s.stroked) {
            out.push_back(s);
            continue;
        }
        if (s.filled) {
            VectorShape fill = VectorShape::box(s.x0, s.y0, s.x1, s.y1);
            fill.filled = true;
            fill.fillColour = s.fillColour;
            out.push_back(fill);
        }
        // Square corners, as a stroked rectangle's mitred joins make them.
        const double w = s.lineWidth, ext = w / 2;
        out.push_back(VectorShape::rule(s.x0 - ext, s.y0, s.x1 + ext, s.y0, w, s.lineColour));
        out.push_back(VectorShape::rule(s.x1, s.y0, s.x1, s.y1, w, s.lineColour));
        out.push_back(VectorShape::rule(s.x0 - ext, s.y1, s.x1 + ext, s.y1, w, s.lineColour));
        out.push_back(VectorShape::rule(s.x0, s.y0, s.x0, s.y1, w, s.lineColour));
    }
    return out;
}

// Rules join forward (the joined rule is painted where the later piece
// was: rules lie over the fills they border), fills backward (where the
// earlier piece was: under the rules drawn on them).
std::vector<VectorShape> VectorShapes::joinShapes(std::vector<VectorShape> shapes) {
    const size_t n = shapes.size();
    std::vector<char> gone(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (shapes[i].kind != VectorShape::Kind::rule) continue;
        const size_t stop = std::min(n, i + 1 + kJoinReach);
        for (size_t j = i + 1; j < stop; ++j) {
            if (gone[j]) continue;
            if (onOneLine(shapes[i], shapes[j])) {
                const double gap = gapBetween(shapes[i], shapes[j]);
                if (gap <= kSame || (gap <= kLargestGap && gapIsPainted(shapes[i], shapes[j], shapes, gone))) {
                    extend(shapes[j], shapes[i]);
                    gone[i] = 1;
                    break;
                }
            }
            if (keepsApart(shapes[j], shapes[i])) break;
        }
    }
    for (size_t j = 1; j < n; ++j) {
        if (gone[j] || !plainFill(shapes[j])) continue;
        const size_t stop = j > kJoinReach ? j - kJoinReach : 0;
        for (size_t i = j; i-- > stop;) {
            if (gone[i]) continue;
            if (sameBand(shapes[i], shapes[j])) {
                extend(shapes[i], shapes[j]);
                gone[j] = 1;
                break;
            }
            if (keepsApart(shapes[i], shapes[j])) break;
        }
    }
    std::vector<VectorShape> out;
    out.reserve(n);
    for (size_t k = 0; k < n; ++k)
        if (!gone[k]) out.push_back(shapes[k]);
    return out;
}

void VectorShapes::finishPage(CBmpProc& canvas) {
    Raised busy(painting);
    std::vector<VectorShape> all;
    for (const Held& h : held)
        if (!h.inCanvas) all.insert(all.end(), h.shapes.begin(), h.shapes.end());
    finished = joinShapes(outlinesAsRules(all));
    if (finished.size() > kMaxPerPage) {
        finished.clear();
        for (Held& h : held) paintHeld(canvas, h);
    }
    held.clear();
}
