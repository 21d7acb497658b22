/*
 * Finds the part of the canvas that holds something other than white and encodes just that part as
 * an opaque picture. pagePicture takes its bounds from paintedArea, reads those rows straight from
 * the canvas, and divides the bounds by the scale to place the result in points. A blank area and
 * a failed encoding both give no picture.
 */
#include "page_picture.h"

#include <algorithm>

namespace {
constexpr uint32_t kWhite = 0xFFFFFF;

// Compares the low 24 bits only, so a pixel's top byte can't make white look painted.
bool blankRow(const uint32_t* row, int from, int to) {
    for (int x = from; x < to; ++x)
        if ((row[x] & kWhite) != kWhite) return false;
    return true;
}
}  // namespace

BmpRect paintedArea(const CBmpProc& canvas, const BmpRect& within) {
    if (!canvas.valid()) return {0, 0, 0, 0};
    const int x0 = std::max(within.left, 0), x1 = std::min(within.right, canvas.width());
    const int y0 = std::max(within.top, 0), y1 = std::min(within.bottom, canvas.height());
    if (x0 >= x1 || y0 >= y1) return {0, 0, 0, 0};
    int top = y0;
    while (top < y1 && blankRow(canvas.NativeRow(top), x0, x1)) ++top;
    if (top == y1) return {0, 0, 0, 0};
    int bottom = y1;
    while (bottom > top && blankRow(canvas.NativeRow(bottom - 1), x0, x1)) --bottom;
    int left = x1, right = x0;
    // Each row is read only as far as it could widen the bounds found so far. Row top holds a
    // painted pixel, so left ends below right.
    for (int y = top; y < bottom; ++y) {
        const uint32_t* row = canvas.NativeRow(y);
        int x = x0;
        while (x < left && (row[x] & kWhite) == kWhite) ++x;
        left = std::min(left, x);
        int r = x1;
        while (r > right && (row[r - 1] & kWhite) == kWhite) --r;
        right = std::max(right, r);
    }
    return {left, top, right, bottom};
}

std::optional<PlacedPicture> pagePicture(const CBmpProc& canvas, const BmpRect& within, double pixelsPerPoint) {
    const BmpRect area = paintedArea(canvas, within);
    if (area.right <= area.left || area.bottom <= area.top || pixelsPerPoint <= 0) return std::nullopt;
    PlacedPicture placed;
    placed.picture = encodeWords(
        area.right - area.left, area.bottom - area.top,
        [&](int y, uint32_t* words) {
            const uint32_t* row = canvas.NativeRow(area.top + y) + area.left;
            for (int x = 0, n = area.right - area.left; x < n; ++x) words[x] = row[x] | 0xFF000000u;
        },
        false);
    if (placed.picture.bytes.empty()) return std::nullopt;
    // At 2 pixels per point, a left edge at pixel 100 becomes 50 points.
    placed.left = area.left / pixelsPerPoint;
    placed.top = area.top / pixelsPerPoint;
    placed.right = area.right / pixelsPerPoint;
    placed.bottom = area.bottom / pixelsPerPoint;
    return placed;
}
