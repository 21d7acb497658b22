#include "stroke_outline.h"

#include <algorithm>
#include <cmath>

namespace {

struct Vec {
    double x, y;
};

constexpr double kPi = 3.14159265358979323846;

BmpPoint at(const BmpPoint& p, double dx, double dy) {
    return {static_cast<int>(std::lround(p.x + dx)), static_cast<int>(std::lround(p.y + dy))};
}

Vec unit(const BmpPoint& a, const BmpPoint& b) {
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double len = std::hypot(dx, dy);
    return len > 0 ? Vec{dx / len, dy / len} : Vec{0, 0};
}

std::vector<BmpPoint> disc(const BmpPoint& p, double radius) {
    // Enough corners that the outline stays within a pixel of the circle.
    const int corners = std::clamp(static_cast<int>(std::ceil(kPi / std::acos(std::max(0.0, 1 - 0.5 / radius)))), 8, 64);
    std::vector<BmpPoint> out;
    for (int i = 0; i < corners; ++i) {
        const double a = 2 * kPi * i / corners;
        out.push_back(at(p, radius * std::cos(a), radius * std::sin(a)));
    }
    return out;
}

// The join at p between a segment arriving along u1 and one leaving along u2.
void addJoin(std::vector<std::vector<BmpPoint>>& out, const BmpPoint& p, Vec u1, Vec u2, double h,
             const StrokeStyle& style) {
    const double cross = u1.x * u2.y - u1.y * u2.x, dot = u1.x * u2.x + u1.y * u2.y;
    if (std::fabs(cross) < 1e-9 && dot > 0) return;  // straight on: the segments meet flush
    if (style.join == 1) {
        out.push_back(disc(p, h));
        return;
    }
    // The outer side of the turn.
    const double s = cross > 0 ? -1 : 1;
    const Vec n1{-u1.y * h * s, u1.x * h * s}, n2{-u2.y * h * s, u2.x * h * s};
    const BmpPoint a = at(p, n1.x, n1.y), b = at(p, n2.x, n2.y);
    // The miter's length over the line's width is 1 / sin(half the angle
    // between the segments); past the limit the corner is bevelled.
    const bool miter = style.join == 0 && dot > -1 + 1e-9 && std::sqrt(2 / (1 + dot)) <= style.miterLimit;
    if (miter) {
        const double k = 1 / (1 + dot);
        out.push_back({p, a, at(p, (n1.x + n2.x) * k, (n1.y + n2.y) * k), b});
    } else {
        out.push_back({p, a, b});
    }
}

void addCap(std::vector<std::vector<BmpPoint>>& out, const BmpPoint& p, Vec outward, double h, int cap) {
    if (cap == 1) {
        out.push_back(disc(p, h));
    } else if (cap == 2) {
        const Vec n{-outward.y * h, outward.x * h}, f{outward.x * h, outward.y * h};
        out.push_back({at(p, n.x, n.y), at(p, n.x + f.x, n.y + f.y), at(p, f.x - n.x, f.y - n.y), at(p, -n.x, -n.y)});
    }
}

}  // namespace

std::vector<std::vector<BmpPoint>> strokeJoinsAndCaps(const BmpPoint* points, int count, bool closed,
                                                      double width, const StrokeStyle& style) {
    std::vector<std::vector<BmpPoint>> out;
    // Points on top of each other make no segment: join the ones between.
    std::vector<BmpPoint> pts;
    for (int i = 0; i < count; ++i)
        if (pts.empty() || pts.back().x != points[i].x || pts.back().y != points[i].y) pts.push_back(points[i]);
    const double h = width / 2;
    if (pts.size() < 2 || h < 1) return out;
    const size_t n = pts.size();
    closed = closed && n > 2 && pts.front().x == pts.back().x && pts.front().y == pts.back().y;
    for (size_t i = 1; i + 1 < n; ++i) addJoin(out, pts[i], unit(pts[i - 1], pts[i]), unit(pts[i], pts[i + 1]), h, style);
    if (closed) {
        addJoin(out, pts[0], unit(pts[n - 2], pts[0]), unit(pts[0], pts[1]), h, style);
    } else {
        const Vec back = unit(pts[1], pts[0]), ahead = unit(pts[n - 2], pts[n - 1]);
        addCap(out, pts[0], back, h, style.cap);
        addCap(out, pts[n - 1], ahead, h, style.cap);
    }
    return out;
}
