// Clip regions in canvas pixels: unions of rectangles (y-x banded), made
// from rectangles or from polygons under the even-odd or nonzero rule.
#pragma once

#include <vector>

#include "BmpProc.h"

typedef struct _cairo_region cairo_region_t;

// Scan conversion shared by regions and the canvas. A pixel (x, y) belongs
// to the polygon when its top-left corner (x, y) lies inside it; a corner on
// a left/top boundary is inside, on a right/bottom boundary outside. The
// callback receives one span per call: row y, pixels [x0, x1). Only rows in
// [clip.top, clip.bottom) and columns in [clip.left, clip.right) are given.
struct BmpSpanSink {
    virtual void span(int y, int x0, int x1) = 0;
    virtual ~BmpSpanSink() = default;
};
void bmp_scan_polygon(const double* xs, const double* ys, int count, int rule,
                      const BmpRect& clip, BmpSpanSink& sink);

class BmpRegion {
public:
    BmpRegion();  // empty
    BmpRegion(int left, int top, int right, int bottom);
    // The interior of a polygon under rule (CBmpProc::kEvenOdd / kWinding),
    // limited to `bounds`.
    static BmpRegion polygon(const BmpPoint* points, int count, int rule, const BmpRect& bounds);
    // Same, for vertices with fractional coordinates.
    static BmpRegion polygon(const double* xs, const double* ys, int count, int rule,
                             const BmpRect& bounds);

    BmpRegion(const BmpRegion& other);
    BmpRegion& operator=(const BmpRegion& other);
    BmpRegion(BmpRegion&& other) noexcept;
    BmpRegion& operator=(BmpRegion&& other) noexcept;
    ~BmpRegion();

    void unite(const BmpRegion& other);
    void intersect(const BmpRegion& other);
    void intersect(const BmpRect& rect);

    bool empty() const;
    bool contains(int x, int y) const;
    bool contains_rect(const BmpRect& rect) const;  // wholly inside
    BmpRect extents() const;
    int rect_count() const;
    BmpRect rect_at(int i) const;
    bool operator==(const BmpRegion& other) const;

    cairo_region_t* handle() const { return region_; }

private:
    explicit BmpRegion(cairo_region_t* region) : region_(region) {}
    cairo_region_t* region_;
};
