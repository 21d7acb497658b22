/*
 * Turns polygons and rectangles into cairo regions and combines them. bmp_scan_polygon walks a
 * polygon row by row and passes its spans to a sink, rows ascending and spans left to right.
 * RectCollector is the sink used here: it relies on that order to stack equal rows into
 * rectangles, which BmpRegion::polygon then gives to cairo. A BmpRegion owns one cairo handle and
 * frees it in its destructor, and a failed copy or set operation is raised as an internal error.
 */
#include "BmpRegion.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "tk_excep.h"

namespace {

struct Edge {
    double x0, y0, x1, y1;  // as given, y0 != y1
    int first, last;        // rows [first, last) the edge crosses
    int dir;                // +1 downwards, -1 upwards
};

struct Crossing {
    double x;
    int dir;
    bool operator<(const Crossing& o) const { return x < o.x; }
};

inline int ceil_to_int(double v) {
    // Keeps absurd coordinates from overflowing the int conversion.
    v = std::clamp(v, -1.0e9, 1.0e9);
    return static_cast<int>(std::ceil(v));
}

// Collects spans into rectangles, merging rows whose spans are identical.
class RectCollector : public BmpSpanSink {
public:
    // A change of y closes the row before it, so the spans of one row must arrive together.
    void span(int y, int x0, int x1) override {
        if (y != rowY_) finish_row(y);
        row_.push_back({x0, x1});
    }
    // The last row has no successor to close it, so it is closed here before the pending band is
    // written out. The collector is spent afterwards.
    std::vector<cairo_rectangle_int_t> take() {
        finish_row(rowY_ + 2);  // force a break
        flush_pending();
        return std::move(out_);
    }

private:
    struct Span {
        int x0, x1;
        bool operator==(const Span&) const = default;
    };
    // Extends the pending band when the finished row lies directly below it with equal spans, else
    // starts a new band. Rows 3, 4 and 5 with span [2, 7) become one rectangle at (2, 3), 5 wide
    // and 3 high; a skipped row breaks the band.
    void finish_row(int nextY) {
        if (rowY_ != kNone && !row_.empty()) {
            if (rowY_ == pendingBottom_ && row_ == pendingSpans_) {
                ++pendingBottom_;
            } else {
                flush_pending();
                pendingSpans_ = row_;
                pendingTop_ = rowY_;
                pendingBottom_ = rowY_ + 1;
            }
        }
        row_.clear();
        rowY_ = nextY;
    }
    void flush_pending() {
        for (const Span& s : pendingSpans_)
            out_.push_back({s.x0, pendingTop_, s.x1 - s.x0, pendingBottom_ - pendingTop_});
        pendingSpans_.clear();
    }
    static constexpr int kNone = -2147483647;
    int rowY_ = kNone;
    std::vector<Span> row_, pendingSpans_;
    int pendingTop_ = 0, pendingBottom_ = kNone;
    std::vector<cairo_rectangle_int_t> out_;
};

// Cairo reports a failed allocation through the status of the region it returns, so a null test
// alone would not notice it.
cairo_region_t* checked(cairo_region_t* r) {
    TK_ASSERT(r != nullptr && cairo_region_status(r) == CAIRO_STATUS_SUCCESS);
    return r;
}

}  // namespace

void bmp_scan_polygon(const double* xs, const double* ys, int count, int rule,
                      const BmpRect& clip, BmpSpanSink& sink) {
    if (count < 2 || clip.left >= clip.right || clip.top >= clip.bottom) return;
    std::vector<Edge> edges;
    edges.reserve(count);
    for (int i = 0; i < count; ++i) {
        int j = i + 1 == count ? 0 : i + 1;
        double ya = ys[i], yb = ys[j];
        // A horizontal edge crosses no row and would divide by zero below. Non-finite coordinates
        // must go too, since the clamp in ceil_to_int lets NaN through.
        if (!(ya != yb) || !std::isfinite(ya) || !std::isfinite(yb) || !std::isfinite(xs[i]) ||
            !std::isfinite(xs[j]))
            continue;
        Edge e{xs[i], ya, xs[j], yb, 0, 0, ya < yb ? 1 : -1};
        // Rows are half-open: an edge from y 1.5 to 4 crosses rows 2 and 3, and one starting at 4
        // takes over there, so a shared vertex is not counted twice. Only the rows are clipped; x0
        // and y0 stay as given, so clipping does not shift the crossings.
        e.first = std::max(ceil_to_int(std::min(ya, yb)), clip.top);
        e.last = std::min(ceil_to_int(std::max(ya, yb)), clip.bottom);
        if (e.first < e.last) edges.push_back(e);
    }
    if (edges.empty()) return;
    std::sort(edges.begin(), edges.end(),
              [](const Edge& a, const Edge& b) { return a.first < b.first; });

    int yStart = edges.front().first, yEnd = yStart;
    for (const Edge& e : edges) yEnd = std::max(yEnd, e.last);

    // Points into edges, which must not grow or be reordered from here on.
    std::vector<const Edge*> active;
    std::vector<Crossing> cross;
    size_t next = 0;
    const bool evenOdd = rule == CBmpProc::kEvenOdd;
    for (int y = yStart; y < yEnd; ++y) {
        while (next < edges.size() && edges[next].first <= y) active.push_back(&edges[next++]);
        std::erase_if(active, [y](const Edge* e) { return e->last <= y; });
        if (active.empty()) {
            // Jumps over a gap without edges; the loop's increment then lands on the next edge's
            // first row.
            if (next < edges.size()) y = edges[next].first - 1;
            continue;
        }
        cross.clear();
        for (const Edge* e : active) {
            // Integer inputs give exact crossings where the true one is whole.
            double x = e->x0 + ((y - e->y0) * (e->x1 - e->x0)) / (e->y1 - e->y0);
            cross.push_back({x, e->dir});
        }
        std::sort(cross.begin(), cross.end());
        int wind = 0;
        int spanStart = 0;
        bool open = false;
        int pendingX0 = 0, pendingX1 = 0;
        bool havePending = false;
        for (const Crossing& c : cross) {
            // Even-odd counts crossings and tests the parity; any other rule value sums
            // directions, so two nested outlines running the same way leave no hole.
            wind += evenOdd ? 1 : c.dir;
            bool inside = evenOdd ? (wind & 1) != 0 : wind != 0;
            if (inside && !open) {
                open = true;
                // Rounding up at both ends applies the corner rule: crossings at 2.3 and 5.0 give
                // pixels 3 and 4, as [3, 5).
                spanStart = ceil_to_int(c.x);
            } else if (!inside && open) {
                open = false;
                int x0 = std::max(spanStart, clip.left);
                int x1 = std::min(ceil_to_int(c.x), clip.right);
                if (x0 >= x1) continue;
                // Touching spans are joined before they are sent: crossings at 1, 4, 4 and 8 give
                // [1, 8), not two spans. Thus equal coverage gives equal rows, which RectCollector
                // needs to merge them.
                if (havePending && x0 <= pendingX1) {
                    pendingX1 = std::max(pendingX1, x1);
                } else {
                    if (havePending) sink.span(y, pendingX0, pendingX1);
                    pendingX0 = x0;
                    pendingX1 = x1;
                    havePending = true;
                }
            }
        }
        if (havePending) sink.span(y, pendingX0, pendingX1);
    }
}

BmpRegion::BmpRegion() : region_(checked(cairo_region_create())) {}

BmpRegion::BmpRegion(int left, int top, int right, int bottom) {
    // An inverted rectangle is given zero size and so makes an empty region.
    cairo_rectangle_int_t r{left, top, std::max(0, right - left), std::max(0, bottom - top)};
    region_ = checked(cairo_region_create_rectangle(&r));
}

BmpRegion BmpRegion::polygon(const BmpPoint* points, int count, int rule, const BmpRect& bounds) {
    if (count < 1 || points == nullptr) return BmpRegion();
    std::vector<double> xs(count), ys(count);
    for (int i = 0; i < count; ++i) {
        xs[i] = points[i].x;
        ys[i] = points[i].y;
    }
    return polygon(xs.data(), ys.data(), count, rule, bounds);
}

BmpRegion BmpRegion::polygon(const double* xs, const double* ys, int count, int rule,
                             const BmpRect& bounds) {
    RectCollector collector;
    bmp_scan_polygon(xs, ys, count, rule, bounds, collector);
    std::vector<cairo_rectangle_int_t> rects = collector.take();
    if (rects.empty()) return BmpRegion();
    return BmpRegion(checked(cairo_region_create_rectangles(rects.data(), (int)rects.size())));
}

BmpRegion::BmpRegion(const BmpRegion& other) : region_(checked(cairo_region_copy(other.region_))) {}

BmpRegion& BmpRegion::operator=(const BmpRegion& other) {
    if (this != &other) {
        // Copied before the old handle is destroyed, so a failure that throws leaves this region
        // intact.
        cairo_region_t* copy = checked(cairo_region_copy(other.region_));
        cairo_region_destroy(region_);
        region_ = copy;
    }
    return *this;
}

BmpRegion::BmpRegion(BmpRegion&& other) noexcept : region_(other.region_) {
    // The source gets a fresh empty region, since its destructor and methods still need a handle.
    // The result is not passed to checked, as a throw from a noexcept constructor would end the
    // process.
    other.region_ = cairo_region_create();
}

BmpRegion& BmpRegion::operator=(BmpRegion&& other) noexcept {
    // The old handle moves to the other object, which frees it in its own destructor.
    std::swap(region_, other.region_);
    return *this;
}

BmpRegion::~BmpRegion() { cairo_region_destroy(region_); }

void BmpRegion::unite(const BmpRegion& other) {
    // The union itself runs inside the assertion, which is sound only because TK_ASSERT is
    // evaluated in every build.
    TK_ASSERT(cairo_region_union(region_, other.region_) == CAIRO_STATUS_SUCCESS);
}

void BmpRegion::intersect(const BmpRegion& other) {
    TK_ASSERT(cairo_region_intersect(region_, other.region_) == CAIRO_STATUS_SUCCESS);
}

void BmpRegion::intersect(const BmpRect& rect) {
    cairo_rectangle_int_t r{rect.left, rect.top, std::max(0, rect.right - rect.left),
                            std::max(0, rect.bottom - rect.top)};
    TK_ASSERT(cairo_region_intersect_rectangle(region_, &r) == CAIRO_STATUS_SUCCESS);
}

bool BmpRegion::empty() const { return cairo_region_is_empty(region_); }

bool BmpRegion::contains(int x, int y) const { return cairo_region_contains_point(region_, x, y); }

bool BmpRegion::contains_rect(const BmpRect& rect) const {
    // An empty rectangle has no pixel that could lie outside, so it counts as contained even in an
    // empty region.
    if (rect.left >= rect.right || rect.top >= rect.bottom) return true;
    cairo_rectangle_int_t r{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    return cairo_region_contains_rectangle(region_, &r) == CAIRO_REGION_OVERLAP_IN;
}

BmpRect BmpRegion::extents() const {
    cairo_rectangle_int_t r;
    cairo_region_get_extents(region_, &r);
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

int BmpRegion::rect_count() const { return cairo_region_num_rectangles(region_); }

BmpRect BmpRegion::rect_at(int i) const {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region_, i, &r);
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

bool BmpRegion::operator==(const BmpRegion& other) const {
    return cairo_region_equal(region_, other.region_);
}
