/*
 * Keeps a page canvas of 32-bit pixels, paints lines, polygons and images into it, and writes it
 * out as a JPEG. Create must succeed before anything paints, and Clear must come before the next
 * Create; the pixel buffer survives Clear for reuse. Lines, polygons and images first go through
 * about_to_paint, which readies the rows and runs the hook, and only then touch pixels within the
 * clip. A whole white fill merely marks rows in whiteDue_, so pixel access must go through row()
 * or follow about_to_paint. Both image painters share the resampling weights of make_contribs.
 */
#include "BmpProc.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BmpRegion.h"
#include "jpeg_encoder.h"
#include "tk_excep.h"
#include "tk_trace.h"

namespace {

constexpr int kKindCreated = 5;

// 0x00BBGGRR (caller's packing) <-> 0x00RRGGBB (Cairo RGB24 word).
inline uint32_t to_native(uint32_t c) {
    // Swaps the outer bytes and drops the top one: 0x00112233 becomes 0x00332211. The swap is its
    // own inverse, so from_native does the same work the other way round.
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline uint32_t from_native(uint32_t p) {
    return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16);
}

bool allowed_bit_count(int b) {
    return b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32;
}

// Bytes in one source row, padded to a multiple of four. A 24-bit row of 5 pixels has 15 bytes of
// data: (120 + 31) / 32 = 4 words, so 16 bytes.
size_t row_size(int width, int bitCount) {
    return ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4;
}

// Rectangles are half-open: right and bottom lie just outside. Each empty result becomes {0, 0, 0,
// 0}, so loops over it run zero times and callers need no separate test for negative sizes.
BmpRect intersect(const BmpRect& a, const BmpRect& b) {
    BmpRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) return {0, 0, 0, 0};
    return r;
}
bool is_empty(const BmpRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// One 0x00RRGGBB pixel mixed toward a colour: a of 255 parts the colour.
inline uint32_t mix(uint32_t below, uint32_t px, int a) {
    // The two parts total 255 and the 127 rounds to nearest, so a = 255 gives exactly px and a = 0
    // exactly below. Black over white at a = 128 gives (255 * 127 + 127) / 255 = 127. The top byte
    // of the result is zero.
    const int b = 255 - a;
    const uint32_t r = (((below >> 16) & 0xFF) * b + ((px >> 16) & 0xFF) * a + 127) / 255;
    const uint32_t g = (((below >> 8) & 0xFF) * b + ((px >> 8) & 0xFF) * a + 127) / 255;
    const uint32_t bl = ((below & 0xFF) * b + (px & 0xFF) * a + 127) / 255;
    return (r << 16) | (g << 8) | bl;
}

// Mixes the colour into each pixel of a span. A pixel covered by two spans would be mixed twice
// and come out too strong, so the spans of one shape must not overlap.
class SpanBlender : public BmpSpanSink {
public:
    SpanBlender(uint32_t* base, int stride, uint32_t px, int alpha)
        : base_(base), stride_(stride), px_(px), alpha_(alpha) {}
    // Covers x0 up to but not including x1. Nothing is checked against the canvas here, so the
    // scan has to be bounded by it; the stride counts pixels, not bytes.
    void span(int y, int x0, int x1) override {
        uint32_t* p = base_ + static_cast<size_t>(y) * stride_;
        for (int x = x0; x < x1; ++x) p[x] = mix(p[x], px_, alpha_);
    }

private:
    uint32_t* base_;
    int stride_;
    uint32_t px_;
    int alpha_;
};

// The opaque counterpart of SpanBlender: it overwrites without reading, so painting a pixel twice
// does no harm.
class SpanFiller : public BmpSpanSink {
public:
    SpanFiller(uint32_t* base, int stride, uint32_t px) : base_(base), stride_(stride), px_(px) {}
    void span(int y, int x0, int x1) override {
        uint32_t* p = base_ + static_cast<size_t>(y) * stride_;
        std::fill(p + x0, p + x1, px_);
    }

private:
    uint32_t* base_;
    int stride_;
    uint32_t px_;
};

// Area-averaging resampling weights: destination pixel d takes the source
// pixels its footprint covers, each weighted by the part covered. Weights
// of one pixel add up to exactly kOne, so a uniform area keeps its value.
constexpr int kShift = 14;
constexpr int kOne = 1 << kShift;

// Weights for a run of destination pixels, indexed from the first one asked for, not from
// destination pixel 0. Entry i uses count[i] source pixels from start[i] on, with its weights at
// weight[offset[i]] onwards.
struct Contribs {
    std::vector<int> start, count;
    std::vector<int> offset;
    std::vector<int> weight;
};

// Handles destination pixels d0 to d1 - 1 only, so an image mostly off the canvas costs no more
// than its visible part. Going from 2 source pixels to 3, pixel 1 covers 0.67 to 1.33 and takes
// 8192 from each source pixel.
Contribs make_contribs(int srcN, int dstN, int d0, int d1) {
    Contribs c;
    const double scale = static_cast<double>(srcN) / dstN;
    for (int d = d0; d < d1; ++d) {
        double a = d * scale, b = (d + 1) * scale;
        // The clamps keep at least one source pixel in the footprint and stay inside the source
        // even when floating-point error pushes an edge past the end.
        int i0 = std::clamp(static_cast<int>(std::floor(a)), 0, srcN - 1);
        int i1 = std::clamp(static_cast<int>(std::ceil(b)), i0 + 1, srcN);
        c.start.push_back(i0);
        c.count.push_back(i1 - i0);
        c.offset.push_back(static_cast<int>(c.weight.size()));
        int sum = 0, best = 0, bestW = -1;
        for (int i = i0; i < i1; ++i) {
            double cover = std::min(b, i + 1.0) - std::max(a, static_cast<double>(i));
            int w = static_cast<int>(std::lround(std::max(0.0, cover) / scale * kOne));
            if (w > bestW) {
                bestW = w;
                best = i - i0;
            }
            sum += w;
            c.weight.push_back(w);
        }
        // Rounding can leave the sum off kOne; the heaviest weight absorbs the difference, where
        // it shows least. Three source pixels into one give 5461 each, 16383 in total, so the
        // first becomes 5462.
        c.weight[c.offset.back() + best] += kOne - sum;
    }
    return c;
}

}  // namespace

CBmpProc::CBmpProc() = default;

CBmpProc::~CBmpProc() {
    // The surface only borrows pixels_, so it has to go first; the member buffer is released after
    // this body has run.
    if (surface_) cairo_surface_destroy(surface_);
}

// One canvas shared by all callers, built on the first call and kept until the program ends.
// Whatever one caller leaves set on it, the next one finds.
CBmpProc& page_canvas() {
    static CBmpProc canvas;
    return canvas;
}

// Returns false, with the canvas still invalid, for a non-positive size or when the buffer or
// surface can't be made. Without initial pixels it writes none, and a reused buffer still holds
// the previous page, so the caller has to fill the canvas first.
bool CBmpProc::Create(int width, int height, int bitCount, const void* pixels) {
    tk_trace(2, "CBmpProc::Create(%d, %d, %d)", width, height, bitCount);
    if (width <= 0 || height <= 0) return false;
    TK_ASSERT(allowed_bit_count(bitCount));
    TK_ASSERT(!valid_);

    // An oversized canvas is cut down, not refused: the width is capped first, then the height so
    // that the area fits too. Callers should ask GetRect for the size they really got.
    const int w = std::min(width, kMaxSide);
    const int h = static_cast<int>(std::min<long long>(std::min(height, kMaxSide), kMaxPixels / w));
    const size_t need = static_cast<size_t>(w) * h;
    // Reuses the buffer unless it is too small or far too large. For 1,000,000 pixels a kept
    // buffer is dropped only when it holds more than 8,194,304.
    if (need > capacity_ || capacity_ > 4 * need + (1u << 22)) {
        // Freeing before allocating keeps the two buffers from existing together, and the zero
        // capacity makes the next Create try again if this allocation fails.
        pixels_.reset();
        capacity_ = 0;
        pixels_ = allocateHugePixels(need);
        if (!pixels_) return false;
        capacity_ = need;
    }
    // The stride of w * 4 bytes leaves no gap between rows, which matches the y * width_
    // addressing used elsewhere for this buffer.
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels_.get()), CAIRO_FORMAT_RGB24, w, h, w * 4);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    surface_ = s;
    width_ = w;
    height_ = h;
    bitCount_ = bitCount;
    kind_ = kKindCreated;
    valid_ = true;

    // Drops marks left by an earlier page; a stale one would whiten a row over the pixels copied
    // below.
    whiteDue_.assign(h, 0);
    // Initial pixels: bottom-up rows of the given depth (24 and 32 bits).
    if (pixels && (bitCount == 24 || bitCount == 32)) {
        const auto* src = static_cast<const unsigned char*>(pixels);
        // Uses the caller's width, not the capped w: source rows keep their full length even when
        // the canvas was cut.
        const size_t rs = row_size(width, bitCount);
        const int bpp = bitCount / 8;
        for (int y = 0; y < h; ++y) {
            // Canvas row 0 is the last row stored in the source. When the height was capped, the
            // top part of the image is the one kept.
            const unsigned char* s = src + rs * static_cast<size_t>(height - 1 - y);
            uint32_t* d = row(y);
            for (int x = 0; x < w; ++x, s += bpp) d[x] = (s[2] << 16) | (s[1] << 8) | s[0];
        }
    }
    return true;
}

// Makes the canvas invalid but keeps pixels_ and capacity_ for the next Create. A second call in a
// row is harmless. Clip, opacity and hook are left as they are.
void CBmpProc::Clear() {
    tk_trace(2, "CBmpProc::Clear");
    if (!valid_) {
        TK_ASSERT(kind_ == 0 && surface_ == nullptr);
        return;
    }
    TK_ASSERT(kind_ >= 1 && kind_ <= 5 && surface_ != nullptr);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    kind_ = 0;
    valid_ = false;
    width_ = height_ = bitCount_ = 0;
}

BmpRect CBmpProc::GetRect() const {
    if (!valid_) return {0, 0, 0, 0};
    return {0, 0, width_, height_};
}

// Returns the caller's 0x00BBGGRR packing. The mask drops the unused top byte of the Cairo word,
// which carries no colour.
uint32_t CBmpProc::GetPixel(int x, int y) const {
    TK_ASSERT(valid_ && x >= 0 && y >= 0 && x < width_ && y < height_);
    return from_native(row(y)[x] & 0xFFFFFFu);
}

// Carries out a postponed white fill for one row. It is const because reading a pixel can trigger
// it too, and it addresses the buffer directly instead of asking row() for a row that is still
// due.
void CBmpProc::whiten(int y) const {
    whiteDue_[y] = 0;
    uint32_t* p = pixels_.get() + static_cast<size_t>(y) * width_;
    std::fill(p, p + width_, 0xFFFFFFu);
}

// A null rect means the whole canvas. The rectangle is cut to the canvas, but clip and opacity
// play no part and the hook isn't run; paint_polygon relies on this when it passes rectangles
// already clipped.
bool CBmpProc::FillRect(uint32_t colour, const BmpRect* rect) {
    if (!valid_) return false;
    BmpRect r = rect ? intersect(*rect, GetRect()) : GetRect();
    const uint32_t px = to_native(colour);
    if (colour == 0xFFFFFFu && rect == nullptr) {
        // White whole: each row is made white when first used.
        std::fill(whiteDue_.begin(), whiteDue_.end(), 1);
        return true;
    }
    for (int y = r.top; y < r.bottom; ++y) std::fill(row(y) + r.left, row(y) + r.right, px);
    return true;
}

// Expects about_to_paint to have run for the shape's area: the direct path writes to pixels_
// without row(), and a row still due for whitening would later lose what was painted.
void CBmpProc::paint_polygon(const double* xs, const double* ys, int count, int rule,
                             uint32_t colour) {
    const BmpRect canvas = GetRect();
    const uint32_t px = to_native(colour);
    if (opacity_ == 0) return;
    // When the clip covers the whole canvas it can't cut anything off, so the shape is scanned
    // straight into the pixels without building a region.
    if (clip_ == nullptr || clip_->contains_rect(canvas)) {
        if (opacity_ < 255) {
            SpanBlender blender(pixels_.get(), width_, px, opacity_);
            bmp_scan_polygon(xs, ys, count, rule, canvas, blender);
            return;
        }
        SpanFiller filler(pixels_.get(), width_, px);
        bmp_scan_polygon(xs, ys, count, rule, canvas, filler);
        return;
    }
    const BmpRect bounds = intersect(canvas, clip_->extents());
    if (is_empty(bounds)) return;
    // Otherwise the shape becomes a region, limited to the clip's extents to keep it small, and is
    // then cut to the clip's exact form and painted rectangle by rectangle.
    BmpRegion area = BmpRegion::polygon(xs, ys, count, rule, bounds);
    area.intersect(*clip_);
    for (int i = 0, n = area.rect_count(); i < n; ++i) {
        const BmpRect r = area.rect_at(i);
        if (opacity_ < 255)
            blend_rect(colour, r);
        else
            FillRect(colour, &r);
    }
}

void CBmpProc::blend_rect(uint32_t colour, const BmpRect& rect) {
    const BmpRect r = intersect(rect, GetRect());
    const uint32_t px = to_native(colour);
    for (int y = r.top; y < r.bottom; ++y)
        for (uint32_t *p = row(y) + r.left, *e = row(y) + r.right; p < e; ++p) *p = mix(*p, px, opacity_);
}

// Runs once before each shape or image, with the area about to change, so the hook can still see
// or alter the canvas as it was. The area handed on may reach beyond the canvas.
void CBmpProc::about_to_paint(const BmpRect& area) {
    // Polygons are painted into the rows straight: they must be ready.
    const BmpRect rows = intersect(area, GetRect());
    for (int y = rows.top; y < rows.bottom; ++y) row(y);
    // Painting done by the hook comes back through here; inHook_ stops it from calling the hook
    // again without end.
    if (!beforePaint_ || inHook_) return;
    // Puts back clip and opacity on leaving the scope, also when the hook throws. The old values
    // are copied in before the lines below change them, so the hook paints unclipped and opaque.
    struct Restore {
        CBmpProc& c;
        const BmpRegion* clip;
        int opacity;
        ~Restore() { c.clip_ = clip, c.opacity_ = opacity, c.inHook_ = false; }
    } restore{*this, clip_, opacity_};
    inHook_ = true;
    clip_ = nullptr;
    opacity_ = 255;
    beforePaint_(*this, area);
}

void CBmpProc::SetOpacity(double opacity) {
    // Only NaN differs from itself. It counts as opaque here, since clamp would let it through and
    // converting it to int is undefined.
    if (!(opacity == opacity)) opacity = 1;
    // Stored as 0 to 255, rounded to nearest: 0.5 gives 127.5 + 0.5 = 128.
    opacity_ = static_cast<int>(std::clamp(opacity, 0.0, 1.0) * 255 + 0.5);
}

// Builds the rectangle around the segment from a to b, where n is half the line width at right
// angles to it. The corners go round the outline in order, so the sides don't cross.
void CBmpProc::paint_quad(double ax, double ay, double bx, double by, double nx, double ny,
                          uint32_t colour) {
    const double xs[4] = {ax + nx, bx + nx, bx - nx, ax - nx};
    const double ys[4] = {ay + ny, by + ny, by - ny, ay - ny};
    paint_polygon(xs, ys, 4, kWinding, colour);
}

void CBmpProc::DrawLines(int x0, int y0, int x1, int y1, int width, uint32_t colour, bool dashed) {
    if (!valid_) return;
    const double w = width < 1 ? 1.0 : width;
    const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    const double len = std::hypot(dx, dy);
    if (len == 0) return;  // flat ends: a zero-length segment covers nothing
    // Half the width rounded up to whole pixels or more: width 5 reaches 2.5 to each side and gets
    // 3. The hook sees one area for the whole line, even a dashed one.
    const int reach = static_cast<int>(w) / 2 + 1;
    about_to_paint({std::min(x0, x1) - reach, std::min(y0, y1) - reach, std::max(x0, x1) + reach,
                    std::max(y0, y1) + reach});
    const double ux = dx / len, uy = dy / len;
    // The unit direction turned by 90 degrees and scaled to half the width. The division by len is
    // sound because zero length has already returned.
    const double nx = -uy * w / 2, ny = ux * w / 2;
    if (!dashed) {
        paint_quad(x0, y0, x1, y1, nx, ny, colour);
        return;
    }
    // Fixed dash for wide lines: dashes three widths long, gaps one width.
    const double on = 3 * w, off = w;
    // The last dash is cut at the end point. With width 2 and length 20 the dashes are 0 to 6, 8
    // to 14 and 16 to 20.
    for (double t = 0; t < len; t += on + off) {
        const double t1 = std::min(t + on, len);
        paint_quad(x0 + ux * t, y0 + uy * t, x0 + ux * t1, y0 + uy * t1, nx, ny, colour);
    }
}

void CBmpProc::FillPolygon(const BmpPoint* points, int count, int rule, uint32_t colour) {
    if (!valid_ || points == nullptr || count < 1) return;
    std::vector<double> xs(count), ys(count);
    BmpRect area{points[0].x, points[0].y, points[0].x, points[0].y};
    for (int i = 0; i < count; ++i) {
        xs[i] = points[i].x;
        ys[i] = points[i].y;
        area.left = std::min(area.left, points[i].x), area.right = std::max(area.right, points[i].x);
        area.top = std::min(area.top, points[i].y), area.bottom = std::max(area.bottom, points[i].y);
    }
    // The bounds hold the largest coordinates themselves, so one is added to make the half-open
    // rectangle include them.
    about_to_paint({area.left, area.top, area.right + 1, area.bottom + 1});
    // Any rule other than kEvenOdd is treated as winding.
    paint_polygon(xs.data(), ys.data(), count, rule == kEvenOdd ? kEvenOdd : kWinding, colour);
}

// Scales a bottom-up image into the rectangle at (dx, dy) of size dw x dh: each needed source row
// is averaged across, then the rows are averaged down. Pixels that come out exactly white leave
// the canvas untouched, so the 0 bits of a mask act as transparent.
void CBmpProc::DrawImage(int bitCount, uint32_t maskColour, int width, int height,
                         const void* pixels, int dx, int dy, int dw, int dh) {
    if (!valid_ || pixels == nullptr || width <= 0 || height <= 0 || dw <= 0 || dh <= 0) return;
    if (bitCount != 1 && bitCount != 24 && bitCount != 32) return;

    BmpRect dest{dx, dy, dx + dw, dy + dh};
    BmpRect vis = intersect(dest, GetRect());
    if (clip_) vis = intersect(vis, clip_->extents());
    if (is_empty(vis)) return;
    about_to_paint(vis);
    const int vw = vis.right - vis.left, vh = vis.bottom - vis.top;

    const auto* src = static_cast<const unsigned char*>(pixels);
    const size_t rs = row_size(width, bitCount);
    // Colour table of 1-bit sources: 0 white, 1 the mask colour.
    const unsigned char table[2][3] = {
        {255, 255, 255},
        {static_cast<unsigned char>(maskColour & 0xFF),
         static_cast<unsigned char>((maskColour >> 8) & 0xFF),
         static_cast<unsigned char>((maskColour >> 16) & 0xFF)}};

    // The ranges count from the image's own left and top edges: with dx = -10 and vis.left = 0,
    // the first weight entry belongs to destination column 10.
    const Contribs cx = make_contribs(width, dw, vis.left - dx, vis.right - dx);
    const Contribs cy = make_contribs(height, dh, vis.top - dy, vis.bottom - dy);

    // Horizontal pass of one source row (top-down index), RGB out. Rows are
    // made when the vertical pass asks for them; the last two are kept, as
    // neighbouring destination rows share at most their boundary rows.
    std::vector<unsigned char> srcRow(static_cast<size_t>(width) * 3);
    std::vector<unsigned char> rowA(static_cast<size_t>(vw) * 3), rowB(rowA.size());
    int syA = -1, syB = -1;
    auto horizontal = [&](int sy) -> const unsigned char* {
        if (sy == syA) return rowA.data();
        if (sy == syB) return rowB.data();
        // After the swap rowA is the older row and may be overwritten. With rows 4 and 3 kept,
        // asking for 5 replaces 3 and leaves 5 and 4. A returned pointer is therefore good only
        // until later calls reuse its buffer.
        std::swap(rowA, rowB);
        std::swap(syA, syB);
        syA = sy;
        const unsigned char* s = src + rs * static_cast<size_t>(height - 1 - sy);
        unsigned char* o = srcRow.data();
        if (bitCount == 32) {
            for (int x = 0; x < width; ++x, s += 4, o += 3) {
                o[0] = s[2];
                o[1] = s[1];
                o[2] = s[0];
            }
        } else if (bitCount == 24) {
            for (int x = 0; x < width; ++x, s += 3, o += 3) {
                o[0] = s[2];
                o[1] = s[1];
                o[2] = s[0];
            }
        } else {
            for (int x = 0; x < width; ++x, o += 3) {
                // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 shifted
                // right by 5.
                const unsigned char* c = table[(s[x >> 3] >> (7 - (x & 7))) & 1];
                o[0] = c[0];
                o[1] = c[1];
                o[2] = c[2];
            }
        }
        unsigned char* h = rowA.data();
        for (int i = 0; i < vw; ++i) {
            const int* wt = cx.weight.data() + cx.offset[i];
            const unsigned char* p = srcRow.data() + cx.start[i] * 3;
            // Starting at half a unit makes the final shift round to nearest. A black mask
            // covering half a pixel gives (255 * 8192 + 8192) >> 14 = 128, so shrunken masks get
            // grey edges.
            int r = kOne / 2, g = kOne / 2, b = kOne / 2;
            for (int k = 0, n = cx.count[i]; k < n; ++k, p += 3) {
                r += wt[k] * p[0];
                g += wt[k] * p[1];
                b += wt[k] * p[2];
            }
            h[i * 3] = static_cast<unsigned char>(r >> kShift);
            h[i * 3 + 1] = static_cast<unsigned char>(g >> kShift);
            h[i * 3 + 2] = static_cast<unsigned char>(b >> kShift);
        }
        return h;
    };

    // Vertical pass, one destination row at a time, copied onto the canvas
    // inside the clip; exactly white stays out.
    std::vector<BmpRect> clipRects;
    // Cuts the clip's rectangles to the visible part once, so the row loop neither tests single
    // pixels against the clip nor needs a special case for an unclipped image.
    if (clip_ != nullptr && !clip_->contains_rect(vis)) {
        for (int i = 0, n = clip_->rect_count(); i < n; ++i) {
            const BmpRect r = intersect(clip_->rect_at(i), vis);
            if (!is_empty(r)) clipRects.push_back(r);
        }
        if (clipRects.empty()) return;
    } else {
        clipRects.push_back(vis);
    }
    std::vector<uint32_t> line(vw);
    std::vector<int> acc(static_cast<size_t>(vw) * 3);
    size_t firstRect = 0;  // rectangles come in rows of increasing y
    for (int j = 0; j < vh; ++j) {
        const int y = vis.top + j;
        while (firstRect < clipRects.size() && clipRects[firstRect].bottom <= y) ++firstRect;
        bool any = false;
        for (size_t k = firstRect; k < clipRects.size() && clipRects[k].top <= y; ++k)
            any = any || clipRects[k].bottom > y;
        // No part of the clip meets this row, so its source rows need not be read and averaged.
        if (!any) continue;
        std::fill(acc.begin(), acc.end(), kOne / 2);
        const int* wt = cy.weight.data() + cy.offset[j];
        for (int k = 0, n = cy.count[j]; k < n; ++k) {
            const int w = wt[k];
            if (w == 0) continue;
            const unsigned char* h = horizontal(cy.start[j] + k);
            for (int i = 0; i < vw * 3; ++i) acc[i] += w * h[i];
        }
        for (int i = 0; i < vw; ++i)
            line[i] = ((acc[i * 3] >> kShift) << 16) | ((acc[i * 3 + 1] >> kShift) << 8) |
                      (acc[i * 3 + 2] >> kShift);
        const uint32_t* s = line.data() - vis.left;
        uint32_t* d = row(y);
        for (size_t k = firstRect; k < clipRects.size() && clipRects[k].top <= y; ++k) {
            const BmpRect& r = clipRects[k];
            if (r.bottom <= y) continue;
            for (int x = r.left; x < r.right; ++x)
                if (s[x] != 0xFFFFFFu) d[x] = s[x];
        }
    }
}

// Unlike DrawImage, takes rows top-down without padding, four bytes a pixel with colour not
// premultiplied, and blends by alpha and opacity, so white is painted like any other colour.
void CBmpProc::DrawRgba(int width, int height, const unsigned char* rgba, int dx, int dy, int dw, int dh) {
    if (!valid_ || rgba == nullptr || width <= 0 || height <= 0 || dw <= 0 || dh <= 0 || opacity_ == 0) return;
    BmpRect vis = intersect(BmpRect{dx, dy, dx + dw, dy + dh}, GetRect());
    if (clip_) vis = intersect(vis, clip_->extents());
    if (is_empty(vis)) return;
    about_to_paint(vis);
    const int vw = vis.right - vis.left, vh = vis.bottom - vis.top;
    const Contribs cx = make_contribs(width, dw, vis.left - dx, vis.right - dx);
    const Contribs cy = make_contribs(height, dh, vis.top - dy, vis.bottom - dy);

    // Area averaging of premultiplied samples, so transparent pixels lend
    // their colour to no neighbour. Horizontal pass of one source row into
    // four channels (premultiplied red, green, blue; alpha), made on demand.
    std::vector<int> rowA(static_cast<size_t>(vw) * 4), rowB(rowA.size());
    int syA = -1, syB = -1;
    auto horizontal = [&](int sy) -> const int* {
        if (sy == syA) return rowA.data();
        if (sy == syB) return rowB.data();
        std::swap(rowA, rowB);
        std::swap(syA, syB);
        syA = sy;
        const unsigned char* s = rgba + static_cast<size_t>(sy) * width * 4;
        int* h = rowA.data();
        for (int i = 0; i < vw; ++i) {
            const int* wt = cx.weight.data() + cx.offset[i];
            const unsigned char* p = s + static_cast<size_t>(cx.start[i]) * 4;
            long long r = 0, g = 0, b = 0, a = 0;
            for (int k = 0, n = cx.count[i]; k < n; ++k, p += 4) {
                // Weighting colour by alpha is what premultiplies it. A fully transparent sample
                // adds nothing to any channel, whatever colour it stores.
                const long long wa = static_cast<long long>(wt[k]) * p[3];
                r += wa * p[0];
                g += wa * p[1];
                b += wa * p[2];
                a += wa;
            }
            // Premultiplied channels in 0..255*255, alpha in 0..255.
            h[i * 4] = static_cast<int>(r >> kShift);
            h[i * 4 + 1] = static_cast<int>(g >> kShift);
            h[i * 4 + 2] = static_cast<int>(b >> kShift);
            h[i * 4 + 3] = static_cast<int>(a >> kShift);
        }
        return h;
    };

    // The per-pixel clip test is needed only when the clip cuts into the visible rectangle.
    const bool clipEach = clip_ && !clip_->contains_rect(vis);
    std::vector<long long> acc(static_cast<size_t>(vw) * 4);
    for (int j = 0; j < vh; ++j) {
        const int y = vis.top + j;
        std::fill(acc.begin(), acc.end(), 0);
        const int* wt = cy.weight.data() + cy.offset[j];
        for (int k = 0, n = cy.count[j]; k < n; ++k) {
            if (wt[k] == 0) continue;
            const int* h = horizontal(cy.start[j] + k);
            for (int i = 0; i < vw * 4; ++i) acc[i] += static_cast<long long>(wt[k]) * h[i];
        }
        uint32_t* d = row(y);
        for (int i = 0; i < vw; ++i) {
            const int x = vis.left + i;
            if (clipEach && !clip_->contains(x, y)) continue;
            // Coverage 0..255*255 after the opacity.
            const long long a = (acc[i * 4 + 3] >> kShift) * opacity_;
            if (a <= 0) continue;
            const long long full = 255LL * 255;
            // The share of the canvas pixel that shows through. Red at alpha 128 and full opacity
            // has a = 32640 and inv = 32385; over white, red stays 255 while green and blue become
            // (32385 + 127) / 255 = 127.
            const long long inv = full - std::min(a, full);
            const uint32_t below = d[x];
            long long c[3];
            for (int ch = 0; ch < 3; ++ch) {
                const long long src = (acc[i * 4 + ch] >> kShift) * opacity_ / 255;  // 0..255*255
                const long long dst = (below >> (16 - 8 * ch)) & 0xFF;
                c[ch] = std::clamp<long long>((src + dst * inv / 255 + 127) / 255, 0, 255);
            }
            d[x] = static_cast<uint32_t>((c[0] << 16) | (c[1] << 8) | c[2]);
        }
    }
}

// Copies the part of rect on the canvas into tightly packed rows. With no canvas or no overlap the
// pixels stay empty, which FadeFrom and PutSnapshot take as nothing to do.
CBmpProc::Snapshot CBmpProc::TakeSnapshot(const BmpRect& rect) const {
    Snapshot snap;
    if (!valid_) return snap;
    snap.rect = intersect(rect, GetRect());
    if (is_empty(snap.rect)) return snap;
    const int w = snap.rect.right - snap.rect.left;
    snap.pixels.resize(static_cast<size_t>(w) * (snap.rect.bottom - snap.rect.top));
    for (int y = snap.rect.top; y < snap.rect.bottom; ++y)
        std::copy_n(row(y) + snap.rect.left, w, snap.pixels.data() + static_cast<size_t>(y - snap.rect.top) * w);
    return snap;
}

// Makes everything painted since the snapshot translucent as one group: paint at full strength,
// then fade. Overlapping shapes inside the group thus don't show through each other. White turned
// black at opacity 0.25 gives a = 64 and ends at 191.
void CBmpProc::FadeFrom(const Snapshot& before, double opacity) {
    if (!valid_ || before.pixels.empty()) return;
    const BmpRect r = intersect(before.rect, GetRect());
    if (is_empty(r)) return;
    const int a = static_cast<int>(std::clamp(opacity, 0.0, 1.0) * 255 + 0.5);
    const int w = before.rect.right - before.rect.left;
    for (int y = r.top; y < r.bottom; ++y) {
        // Shifted so that canvas x indexes the snapshot directly. For a snapshot at left 10, top
        // 20 and 5 wide, pixel (12, 21) is entry 5 - 10 + 12 = 7.
        const uint32_t* s = before.pixels.data() + static_cast<size_t>(y - before.rect.top) * w - before.rect.left;
        uint32_t* d = row(y);
        for (int x = r.left; x < r.right; ++x)
            if (d[x] != s[x]) d[x] = mix(s[x], d[x] & 0xFFFFFFu, a);
    }
}

// Undoes all painting inside the snapshot's rectangle, ignoring clip and opacity. The overlap is
// worked out again because the canvas may have changed size since.
void CBmpProc::PutSnapshot(const Snapshot& before) {
    if (!valid_ || before.pixels.empty()) return;
    const BmpRect r = intersect(before.rect, GetRect());
    if (is_empty(r)) return;
    const int w = before.rect.right - before.rect.left;
    for (int y = r.top; y < r.bottom; ++y) {
        const uint32_t* s = before.pixels.data() + static_cast<size_t>(y - before.rect.top) * w - before.rect.left;
        std::copy(s + r.left, s + r.right, row(y) + r.left);
    }
}

// A bitCount of 0 means the depth given to Create, so a 32-bit canvas is written only when 24 is
// asked for explicitly. The file is left open for the caller.
bool CBmpProc::SaveAsJpeg(FILE* file, int bitCount) {
    tk_trace(2, "CBmpProc::SaveAsJpeg(%d)", bitCount);
    if (!valid_ || file == nullptr) return false;
    TK_ASSERT(bitCount == 0 || allowed_bit_count(bitCount));
    // The encoder takes three samples a pixel: only a 24-bit read fits it.
    const int depth = bitCount == 0 ? bitCount_ : bitCount;
    if (depth != 24) return false;
    encodeJpegRows(
        width_, height_, 255, jpeg_image_kind::rgb,
        [this](int y, unsigned char* dst) {
            // Going through row() matters here: rows never painted since a whole white fill are
            // made white only now.
            const uint32_t* s = row(y);
            for (int x = 0; x < width_; ++x, dst += 3) {
                dst[0] = static_cast<unsigned char>(s[x] >> 16);
                dst[1] = static_cast<unsigned char>(s[x] >> 8);
                dst[2] = static_cast<unsigned char>(s[x]);
            }
        },
        file);
    // Later calls with bitCount 0 now use 24, even if the canvas was created with another depth.
    bitCount_ = depth;
    return true;
}
