/*
 * Decides whether a flat path becomes an underline mark or stays a drawing. `set_points` records
 * the path's geometry, `process_line` then compares it with the text run gathered by
 * `set_text_xy`, and a path that does not match is withheld in `pending_`. Only one drawing is
 * withheld at a time, so a new line first paints the previous one. Run or line fields that are all
 * zero mean that none is held.
 */
#include "pdf_uline_processor.h"

#include <algorithm>
#include <cmath>

#include "tk_trace.h"

namespace {
// Coordinates are taken to lie between 0 and this many pixels.
constexpr int kFar = 10000;
// A path lower than this many pixels is a line.
constexpr int kFlatHeight = 4;
// How far a line may lie from the text's base line and still underline it.
constexpr double kBand = 2.5;
}  // namespace

pdf_uline_processor::pdf_uline_processor() { tk_trace(2, "pdf_uline_processor::ctor"); }

pdf_uline_processor::~pdf_uline_processor() { pending_.reset(); }

bool pdf_uline_processor::set_points(int count, const BmpPoint* points) {
    tk_trace(2, "pdf_uline_processor::set_points(%d)", count);
    int left = kFar, right = 0, top = 0, bottom = kFar;
    for (int i = 0; i < count; ++i) {
        left = std::min(left, points[i].x);
        right = std::max(right, points[i].x);
        top = std::max(top, points[i].y);
        bottom = std::min(bottom, points[i].y);
    }
    // Points with y from 100 to 103 pass and give a line at 101.5; 100 to 104 is refused and
    // leaves the state as it was.
    if (top - bottom >= kFlatHeight) return false;
    set_line(left, right, (bottom + top) / 2.0);
    return true;
}

void pdf_uline_processor::set_line(double x0, double x1, double y) {
    write_line();
    lxMin_ = std::min(x0, x1);
    lxMax_ = std::max(x0, x1);
    ly_ = y;
}

bool pdf_uline_processor::is_duplicated() const {
    if (lxMin_ == 0 && lxMax_ == 0 && ly_ == 0) return false;
    for (const Underline& u : underlines_) {
        if (ly_ - kBand < u.y && u.y < ly_ + kBand && lxMin_ - 1 < u.xMin && u.xMin < lxMin_ + 1 &&
            lxMax_ - 1 < u.xMax && u.xMax < lxMax_ + 1)
            return true;
    }
    return false;
}

bool pdf_uline_processor::process_as_underline() {
    if (txMin_ == 0 && txMax_ == 0 && ty_ == 0) return false;
    if (lxMin_ == 0 && lxMax_ == 0 && ly_ == 0) return false;
    if (ly_ < ty_ - kBand || ly_ > ty_ + kBand) return false;
    // The mark takes the text's y, not the line's, so that `is_underline` can match base lines to
    // within 0.1. A line at 101.5 under text at 100 is 1.5 away and gives a mark at 100.
    underlines_.push_back({lxMin_, lxMax_, ty_});
    return true;
}

void pdf_uline_processor::process_line(std::unique_ptr<uline_drawing> drawing) {
    tk_trace(2, "pdf_uline_processor::process_line");
    if (is_duplicated()) return;
    if (!process_as_underline()) set_undo_info(std::move(drawing));
    txMin_ = txMax_ = ty_ = 0;
}

void pdf_uline_processor::set_text_xy(double x0, double x1, double y) {
    const double m = std::min(x0, x1);
    // A piece continues the run when its left end meets the run's right end: after 10 to 50, one
    // from 50.05 to 80 at the same y extends the run to 80. Otherwise a line still held is tried
    // against the finished run, then forgotten so that it cannot mark the new one.
    if (!(std::fabs(ty_ - y) < 1 && std::fabs(m - txMax_) < 0.1)) {
        if (process_as_underline()) set_undo_info(nullptr);
        lxMin_ = lxMax_ = ly_ = 0;
        txMin_ = m;
        ty_ = y;
    }
    txMax_ = std::max(x0, x1);
}

void pdf_uline_processor::set_undo_info(std::unique_ptr<uline_drawing> drawing) {
    pending_ = std::move(drawing);
}

namespace {
void paint(CBmpProc& canvas, const uline_drawing& d) {
    const int n = std::min<int>(d.count, static_cast<int>(d.points.size()));
    for (int i = 0; i + 1 < n; ++i)
        canvas.DrawLines(d.points[i].x, d.points[i].y, d.points[i + 1].x, d.points[i + 1].y, d.width, d.colour,
                         d.dashed);
    if (d.fill) canvas.FillPolygon(d.points.data(), n, CBmpProc::kEvenOdd, d.colour);
}
}  // namespace

void pdf_uline_processor::write_line() {
    if (!pending_) return;
    // Shared ownership lets the callback keep the drawing after this function has returned.
    std::shared_ptr<uline_drawing> d = std::move(pending_);
    if (d->sink && !d->shapes.empty()) {
        d->sink->add(std::move(d->shapes), [d](CBmpProc& canvas) { paint(canvas, *d); });
        return;
    }
    CBmpProc& canvas = page_canvas();
    // Drawn as it would have been, but without the clip of its time.
    canvas.DetachClip();
    paint(canvas, *d);
}

bool pdf_uline_processor::is_underline(double x, double y) const {
    for (const Underline& u : underlines_)
        if (std::fabs(y - u.y) < 0.1 && u.xMin - 0.01 <= x && x <= u.xMax + 0.01) return true;
    return false;
}

void pdf_uline_processor::flush() {
    tk_trace(2, "pdf_uline_processor::flush");
    write_line();
    underlines_.clear();
}
