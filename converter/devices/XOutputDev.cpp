/*
 * Turns the paths of a PDF page into pixels on the page canvas, or into vector shapes that are
 * held back until something is painted over them or the page ends. A stroke or fill is first
 * flattened by convertPath into member buffers that the next path overwrites. A single polygon is
 * then offered to the underline detector, a path that shapesOfPath recognises goes to
 * vectorShapes, and the rest is painted at once under the current clip. saveState and restoreState
 * carry the clip and mask flags, and transparency groups are kept on a stack of their own.
 * startPage resets all this state and must come before any painting, and endPage settles what is
 * still pending.
 */
#include "XOutputDev.h"

#include "PageRules.h"
#include "rule_collector.h"
#include "stroke_outline.h"

#include <poppler/GfxState.h>

#include <algorithm>
#include <cmath>

#include "pdf_uline_processor.h"
#include "tk_trace.h"
#include "numbers.h"
#include "wm_settings.h"

namespace {

// Work list of a curve flattening: at most six halvings.
constexpr int kMaxCurveSplits = 1 << 6;

// Device coordinate to pixel: add 0.5 and truncate toward zero. Absurd
// values are held back first so the conversion stays defined.
inline int round_px(double v) {
    // NaN is the one value that differs from itself; it becomes 0, because clamp would let it
    // through to an undefined conversion.
    if (!(v == v)) return 0;
    v = std::clamp(v, -1.0e9, 1.0e9);
    // Truncation makes this differ from true rounding below zero: 2.5 gives 3, but -2.7 becomes
    // -2.2 and then -2.
    return static_cast<int>(v + 0.5);
}


// Paints converted polygons as stroke() and doFill() paint them.
struct StrokeJob {
    // The polygons lie end to end in `points`, and `lengths` says how many points each one takes.
    // The job owns copies, so it can be painted after the device has reused its buffers for
    // another path.
    std::vector<BmpPoint> points;
    std::vector<int> lengths;
    std::vector<char> closed;
    int width;
    uint32_t colour;
    bool dashed;
    StrokeStyle style;
};

// Steps through the packed polygons with a running offset, so the lengths must add up to no more
// than the number of points. A polygon of one point draws no segment.
void strokePolygons(CBmpProc& canvas, const StrokeJob& job) {
    int offset = 0;
    // Joins painted twice over a half-transparent stroke would show darker
    // than its segments; the fixed dash pattern has no joins to show.
    const bool joins = !job.dashed && canvas.opacity() >= 1;
    for (size_t k = 0; k < job.lengths.size(); ++k) {
        // A polygon of len points has len - 1 segments; a closed subpath gets no extra one here,
        // its flag is only passed on to the joins.
        const int len = job.lengths[k];
        const BmpPoint* p = job.points.data() + offset;
        for (int j = 0; j + 1 < len; ++j)
            canvas.DrawLines(p[j].x, p[j].y, p[j + 1].x, p[j + 1].y, job.width, job.colour, job.dashed);
        if (joins)
            for (const std::vector<BmpPoint>& part :
                 strokeJoinsAndCaps(p, len, k < job.closed.size() && job.closed[k], job.width, job.style))
                canvas.FillPolygon(part.data(), static_cast<int>(part.size()), CBmpProc::kWinding, job.colour);
        offset += len;
    }
}

// With `outline` the edges are also drawn one pixel wide. doFill asks for that only when the path
// has a single subpath: in a compound polygon the edges that link the subpaths would become
// visible lines.
void fillPolygons(CBmpProc& canvas, const std::vector<BmpPoint>& points, const std::vector<int>& lengths, int rule,
                  uint32_t colour, bool outline) {
    int offset = 0;
    for (int len : lengths) {
        canvas.FillPolygon(points.data() + offset, len, rule, colour);
        if (outline)
            for (int j = offset; j + 1 < offset + len; ++j)
                canvas.DrawLines(points[j].x, points[j].y, points[j + 1].x, points[j + 1].y, 1, colour, false);
        offset += len;
    }
}

// Points closer than this (device points) are one; edges that move less
// than this across are straight along an axis.
constexpr double kAxisTolerance = 0.01;
// Subpaths of one fill checked pairwise for overlap, at most.
constexpr size_t kMaxFillRects = 500;
// Stroked outlines wider than this with round or bevelled joins lose
// their square corners: they stay pixels.
constexpr double kJoinsDontShow = 1.0;

struct DevPoint {
    double x, y;
};

// The comparison is strict and fails for NaN, so an undefined coordinate never counts as equal to
// another.
bool near(double a, double b) { return std::fabs(a - b) < kAxisTolerance; }

// An axis-aligned rectangle from four corners in drawing order.
bool asRectangle(const std::vector<DevPoint>& p, double& l, double& t, double& r, double& b) {
    // The four edges must alternate between horizontal and vertical, starting with either. Points
    // 0 and 2 are then opposite corners, whichever way round the path was drawn. The outputs have
    // a meaning only when the result is true; a rectangle without width or height is refused.
    if (p.size() != 4) return false;
    const bool hFirst = near(p[0].y, p[1].y) && near(p[1].x, p[2].x) && near(p[2].y, p[3].y) && near(p[3].x, p[0].x);
    const bool vFirst = near(p[0].x, p[1].x) && near(p[1].y, p[2].y) && near(p[2].x, p[3].x) && near(p[3].y, p[0].y);
    if (!hFirst && !vFirst) return false;
    l = std::min(p[0].x, p[2].x), r = std::max(p[0].x, p[2].x);
    t = std::min(p[0].y, p[2].y), b = std::max(p[0].y, p[2].y);
    return r - l >= kAxisTolerance && b - t >= kAxisTolerance;
}

VectorShape::Cap capOf(int pdfCap) {
    // PDF numbers its caps 0 butt, 1 round and 2 square; any other number is taken as butt.
    return pdfCap == 1 ? VectorShape::Cap::round : pdfCap == 2 ? VectorShape::Cap::square : VectorShape::Cap::butt;
}

// A filled rectangle this thin and this long is a rule.
constexpr double kRuleThickness = 2.0;
constexpr double kRuleLength = 3.0;  // times its thickness

// Attaches a clip for the length of a scope. The canvas is given the region's address, so the
// region must outlive the guard.
class ClipGuard {
public:
    ClipGuard(CBmpProc& canvas, const BmpRegion& clip) : canvas_(canvas) { canvas_.AttachClip(&clip); }
    ~ClipGuard() { canvas_.DetachClip(); }

private:
    CBmpProc& canvas_;
};

}  // namespace

// The destructor sets the opacity to 1 and not to what it was before, so these guards must not be
// nested.
OpacityGuard::OpacityGuard(CBmpProc& canvas, double opacity) : canvas_(canvas) { canvas_.SetOpacity(opacity); }
OpacityGuard::~OpacityGuard() { canvas_.SetOpacity(1); }

// Red goes into the lowest byte and blue into the third: bytes 0x11, 0x22 and 0x33 for red, green
// and blue give 0x332211.
uint32_t XOutputDev::packColour(const GfxRGB& rgb) {
    const uint32_t r = colourByte(colToDbl(rgb.r));
    const uint32_t g = colourByte(colToDbl(rgb.g));
    const uint32_t b = colourByte(colToDbl(rgb.b));
    return (b << 16) | (g << 8) | r;
}

// The clip starts as an empty region and gets its real size in startPage, once the canvas size is
// known.
XOutputDev::XOutputDev(double pixelsPerPointA)
    : pixelsPerPoint(pixelsPerPointA), currentClip(std::make_shared<BmpRegion>(0, 0, 0, 0)) {
    points.reserve(256);
    // Shapes painted into the canvas after all cover images below them.
    vectorShapes.onPaint = [this](const BmpRect& area) {
        imagePictures.painted(area);
        touch(area);
    };
}

// The hook that startPage sets on the canvas captures this object, so it has to be removed before
// the object goes.
XOutputDev::~XOutputDev() { page_canvas().SetBeforePaint({}); }

// Runs `paint` on the page canvas with the current clip attached, and does nothing while
// painting() is false. The guard detaches the clip again even if the painting throws.
template <class F>
void XOutputDev::withClip(F&& paint) {
    if (!painting()) return;
    CBmpProc& canvas = page_canvas();
    ClipGuard guard(canvas, *currentClip);
    paint(canvas);
}

void XOutputDev::beginTransparencyGroup(GfxState* state, const double* bbox, GfxColorSpace*, bool, bool,
                                        bool forSoftMask) {
    // The opacity is the fill opacity recorded by the latest saveState, not the one in the state
    // now; with nothing saved the group counts as opaque.
    Group group{forSoftMask, savedClips.empty() ? 1.0 : savedClips.back().fillOpacity, {}};
    if (forSoftMask) ++hiddenGroups;
    // Only a faded group keeps a copy of what is below it: opaque groups,
    // by far the most, cost nothing.
    if (!forSoftMask && painting() && group.opacity < 0.999 && bbox) {
        // All four corners are transformed, because under a rotation two opposite ones would not
        // give the bounding box. The box starts inside out so that the first corner sets every
        // side.
        double xMin = 1e9, yMin = 1e9, xMax = -1e9, yMax = -1e9;
        const double corners[4][2] = {{bbox[0], bbox[1]}, {bbox[2], bbox[1]}, {bbox[0], bbox[3]}, {bbox[2], bbox[3]}};
        for (const auto& c : corners) {
            double x, y;
            toCanvas(state, c[0], c[1], &x, &y);
            xMin = std::min(xMin, x), xMax = std::max(xMax, x);
            yMin = std::min(yMin, y), yMax = std::max(yMax, y);
        }
        // The margin takes in pixels that rounding would lose: x from 10.2 to 20.6 gives 9 to 23.
        // The box is then cut to the clip's extents.
        BmpRect area{round_px(xMin) - 1, round_px(yMin) - 1, round_px(xMax) + 2, round_px(yMax) + 2};
        const BmpRect clipBox = currentClip->extents();
        area.left = std::max(area.left, clipBox.left), area.top = std::max(area.top, clipBox.top);
        area.right = std::min(area.right, clipBox.right), area.bottom = std::min(area.bottom, clipBox.bottom);
        // When nothing of the group lies inside the clip, `below` stays empty and
        // paintTransparencyGroup has nothing to fade.
        if (area.left < area.right && area.top < area.bottom) {
            // Shapes held back under the group belong in what it fades to.
            vectorShapes.beforePaint(page_canvas(), area);
            group.below = page_canvas().TakeSnapshot(area);
        }
    }
    // Pushed for every group, opaque and hidden ones too, so that each endTransparencyGroup pops
    // its own entry.
    groups.push_back(std::move(group));
}

// Moves the innermost group into finishedGroup, where its snapshot waits for
// paintTransparencyGroup. An end without a begin is ignored, which also leaves hiddenGroups as it
// was.
void XOutputDev::endTransparencyGroup(GfxState*) {
    if (groups.empty()) return;
    finishedGroup = std::move(groups.back());
    groups.pop_back();
    if (finishedGroup.forSoftMask && hiddenGroups > 0) --hiddenGroups;
}

// The group's content is already on the canvas at full strength; blending it with the copy taken
// before it gives the group its opacity. Clearing finishedGroup afterwards keeps a second call
// from fading the same area again.
void XOutputDev::paintTransparencyGroup(GfxState*, const double*) {
    if (!finishedGroup.below.pixels.empty()) page_canvas().FadeFrom(finishedGroup.below, finishedGroup.opacity);
    finishedGroup = Group{false, 1.0, {}};
}

// Reads canvasWidth, canvasHeight and canvasScale, so these must be set for the new page before
// the call. State left over from a page that ended with unbalanced saves or groups is dropped
// here.
void XOutputDev::startPage(int pageNum, GfxState* state, XRef* xref) {
    tk_trace(2, "XOutputDev::startPage(%d)", pageNum);
    savedClips.clear();
    groups.clear();
    finishedGroup = Group{false, 1.0, {}};
    hiddenGroups = 0;
    shapesPaused = 0;
    curveFlatness = 0;
    maskFlip = false;
    softMasked = false;
    currentClip = std::make_shared<BmpRegion>(0, 0, canvasWidth, canvasHeight);
    vectorShapes.startPage(canvasScale);
    imagePictures.startPage();
    inFront.clear();
    textBoxes.clear();
    moreText = {0, 0, 0, 0};
    touched = {0, 0, 0, 0};
    // Direct painting has to respect what lies below it: held-back shapes in the area are settled
    // first to keep the page's painting order, then the images are told that they are covered
    // there.
    page_canvas().SetBeforePaint([this](CBmpProc& canvas, const BmpRect& area) {
        vectorShapes.beforePaint(canvas, area);
        imagePictures.painted(area);
        touch(area);
    });
}

// The order matters. A pending underline may still hand its shapes to vectorShapes, and shapes
// painted while finishing are reported to imagePictures through onPaint, so the images come last.
void XOutputDev::endPage() {
    if (pdf_uline_processor* uline = pdf_uline_processor::find()) uline->paint_pending();
    vectorShapes.finishPage(page_canvas());
    imagePictures.finishPage(page_canvas());
}

// Grows the box of painted pixels, with left >= right meaning that nothing is painted yet. On a
// 100 x 100 canvas, {10, 10, 20, 20} touched by {-5, 15, 12, 40} becomes {0, 10, 20, 40}.
void XOutputDev::touch(const BmpRect& area) {
    const BmpRect a{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, canvasWidth),
                    std::min(area.bottom, canvasHeight)};
    if (a.left >= a.right || a.top >= a.bottom) return;
    if (touched.left >= touched.right) {
        touched = a;
        return;
    }
    touched = {std::min(touched.left, a.left), std::min(touched.top, a.top), std::max(touched.right, a.right),
               std::max(touched.bottom, a.bottom)};
}

// `fadedToo` waives only the tests of blend mode and opacity. An open transparency group rules the
// painting out in either case, even an opaque one.
bool XOutputDev::paintsPlainly(GfxState* state, bool fadedToo) const {
    if (shapesPaused > 0 || softMasked || !painting() || !groups.empty()) return false;
    return fadedToo || (state->getBlendMode() == gfxBlendNormal && state->getFillOpacity() >= 0.999);
}

void XOutputDev::noteText(GfxState* state, double x, double y, double dx, double dy) {
    // Invisible text (over a scan) hides nothing.
    if (!painting() || state->getRender() == 3 || canvasWidth <= 0) return;
    const double size = state->getTransformedFontSize();
    double cx[2], cy[2];
    toCanvas(state, x, y, &cx[0], &cy[0]);
    toCanvas(state, x + dx, y + dy, &cx[1], &cy[1]);
    // The glyph's body: its advance, and most of its size above the
    // baseline (device y grows downwards).
    const double s = size * canvasScale;
    // Only the part on the canvas counts; text far off it (or NaN) is left out.
    const double left = std::max(std::min(cx[0], cx[1]), 0.0);
    const double right = std::min(std::max(cx[0], cx[1]), static_cast<double>(canvasWidth));
    // For a size of 10 points at scale 2, a level baseline at y = 100 gives a box from 84 to 104.
    const double top = std::max(std::min(cy[0], cy[1]) - 0.8 * s, 0.0);
    const double bottom = std::min(std::max(cy[0], cy[1]) + 0.2 * s, static_cast<double>(canvasHeight));
    // Written as a negation so that a NaN edge fails as well. After this test the edges lie within
    // the canvas and can be converted to int.
    if (!(left <= right && top <= bottom)) return;
    // The extra pixel on the right and at the bottom keeps the box from being empty, even for a
    // glyph without advance: x = 50 gives 50 to 51.
    const BmpRect box{static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top)),
                      static_cast<int>(std::ceil(right)) + 1, static_cast<int>(std::ceil(bottom)) + 1};
    // Past the limit all further text shares one growing box. It bounds memory, at the price that
    // overText may report text in the gaps between those glyphs.
    if (textBoxes.size() < kMaxTextBoxes) {
        textBoxes.push_back(box);
    } else if (moreText.right <= moreText.left) {
        moreText = box;
    } else {
        moreText = {std::min(moreText.left, box.left), std::min(moreText.top, box.top),
                    std::max(moreText.right, box.right), std::max(moreText.bottom, box.bottom)};
    }
}

bool XOutputDev::overText(const BmpRect& area) const {
    if (moreText.right > moreText.left && overlap(moreText, area)) return true;
    return std::any_of(textBoxes.begin(), textBoxes.end(), [&area](const BmpRect& b) { return overlap(b, area); });
}

void XOutputDev::settleShapesUnder(const BmpRect& area) { vectorShapes.beforePaint(page_canvas(), area); }

// Describes the whole path as rules and boxes in points, or returns an empty list, upon which the
// caller paints pixels. It is all or nothing: one subpath that does not fit rejects the path,
// since a mix would paint some parts twice or in the wrong order.
std::vector<VectorShape> XOutputDev::shapesOfPath(GfxState* state, bool fill) {
    std::vector<VectorShape> none;
    if (shapesPaused > 0 || softMasked || !painting() || !settings().drawPrimitives) return none;
    for (const Group& g : groups)
        if (g.forSoftMask || g.opacity < 0.999) return none;
    if (state->getBlendMode() != gfxBlendNormal) return none;
    if ((fill ? state->getFillOpacity() : state->getStrokeOpacity()) < 1) return none;
    if (fill && state->getFillColorSpace() && state->getFillColorSpace()->getMode() == csPattern) return none;
    double dashStart;
    if (!fill && !state->getLineDash(&dashStart).empty()) return none;
    const GfxPath* path = state->getPath();
    if (path == nullptr || path->getNumSubpaths() == 0) return none;
    // The overlap check below compares every pair, so 500 subpaths already mean up to 124750
    // comparisons.
    if (fill && static_cast<size_t>(path->getNumSubpaths()) > kMaxFillRects) return none;

    GfxRGB rgb;
    if (fill)
        state->getFillRGB(&rgb);
    else
        state->getStrokeRGB(&rgb);
    const uint32_t colour = packColour(rgb);
    // A line's thickness across its length, in device points: the width
    // is given in user space, which may be scaled unevenly.
    const double* m = state->getCTM();
    // With 0.0 as the first argument, max turns a NaN width into 0 as well as a negative one.
    const double w = std::max(0.0, state->getLineWidth());
    // A horizontal line is as thick as the pen's extent in y, a vertical one as its extent in x.
    // With the matrix [2 0 0 1 0 0] and a width of 3, acrossH is 3 and acrossV is 6.
    const double acrossH = w * std::hypot(m[1], m[3]), acrossV = w * std::hypot(m[0], m[2]);
    if (!(acrossH < 1e4 && acrossV < 1e4)) return none;

    std::vector<VectorShape> shapes;
    std::vector<DevPoint> p;
    for (int s = 0; s < path->getNumSubpaths(); ++s) {
        const GfxSubpath* sub = path->getSubpath(s);
        p.clear();
        for (int i = 0; i < sub->getNumPoints(); ++i) {
            if (sub->getCurve(i)) return none;
            DevPoint d;
            state->transform(sub->getX(i), sub->getY(i), &d.x, &d.y);
            if (!(std::fabs(d.x) < 1e6 && std::fabs(d.y) < 1e6)) return none;
            // Repeated points are dropped, so the number of points left tells a line from a
            // rectangle.
            if (!p.empty() && near(p.back().x, d.x) && near(p.back().y, d.y)) continue;
            p.push_back(d);
        }
        // A path that returns to its start explicitly has five points for a rectangle; the last is
        // taken off to leave the four corners.
        if (p.size() > 2 && near(p.back().x, p[0].x) && near(p.back().y, p[0].y)) p.pop_back();
        double l, t, r, b;
        if (fill) {
            // A lone point or line of a fill paints nothing worth a shape.
            if (p.size() < 3) continue;
            if (!asRectangle(p, l, t, r, b)) return none;
            VectorShape box = VectorShape::box(l, t, r, b);
            // A bar of 100 x 1.5 is a rule, as 100 is at least 3 x 1.5; it runs along the bar's
            // middle with a thickness of 1.5. A box of 4 x 2 is too short for that and stays a
            // filled rectangle.
            const double thin = std::min(r - l, b - t), length = std::max(r - l, b - t);
            if (thin <= kRuleThickness && length >= kRuleLength * thin) {
                if (r - l >= b - t)
                    box = VectorShape::rule(l, (t + b) / 2, r, (t + b) / 2, b - t, colour);
                else
                    box = VectorShape::rule((l + r) / 2, t, (l + r) / 2, b, r - l, colour);
            } else {
                box.filled = true;
                box.fillColour = colour;
            }
            shapes.push_back(box);
        } else if (p.size() == 2) {
            const bool h = near(p[0].y, p[1].y), v = near(p[0].x, p[1].x);
            if (!h && !v) return none;
            // The two ends may differ by less than the tolerance, so their mean is used. The
            // coordinate that does not apply is set to 0 and not read.
            const double y = h ? (p[0].y + p[1].y) / 2 : 0, x = v ? (p[0].x + p[1].x) / 2 : 0;
            shapes.push_back(h ? VectorShape::rule(p[0].x, y, p[1].x, y, acrossH, colour, capOf(state->getLineCap()))
                               : VectorShape::rule(x, p[0].y, x, p[1].y, acrossV, colour, capOf(state->getLineCap())));
        } else if (p.size() == 4 && sub->isClosed() && asRectangle(p, l, t, r, b)) {
            // Join 0 is the mitre, the only one that keeps the corners square; for thin lines the
            // difference is too small to matter.
            if (state->getLineJoin() != 0 && std::max(acrossH, acrossV) > kJoinsDontShow) return none;
            if (std::fabs(acrossH - acrossV) > 0.05 * std::max(acrossH, acrossV)) {
                // Scaled unevenly, its sides differ in width: four rules,
                // the horizontal ones long enough to fill the corners.
                const double ext = acrossV / 2;
                // With acrossV = 2 and sides at 10 and 50, the horizontal rules run from 9 to 51
                // and cover the ends of the vertical ones.
                shapes.push_back(VectorShape::rule(l - ext, t, r + ext, t, acrossH, colour));
                shapes.push_back(VectorShape::rule(r, t, r, b, acrossV, colour));
                shapes.push_back(VectorShape::rule(l - ext, b, r + ext, b, acrossH, colour));
                shapes.push_back(VectorShape::rule(l, t, l, b, acrossV, colour));
                continue;
            }
            VectorShape box = VectorShape::box(l, t, r, b);
            box.stroked = true;
            box.lineColour = colour;
            // Both thicknesses are within 5 percent of each other here, so one stands for all four
            // sides.
            box.lineWidth = acrossH;
            shapes.push_back(box);
        } else {
            return none;
        }
    }
    // Happens for a fill whose subpaths are all points or lines; the caller then paints it as
    // pixels.
    if (shapes.empty()) return none;

    // Overlapping rectangles of one fill paint by its rule, not one by one.
    if (fill)
        for (size_t i = 0; i < shapes.size(); ++i)
            for (size_t j = i + 1; j < shapes.size(); ++j) {
                double al, at, ar, ab, bl, bt, br, bb;
                shapes[i].extent(al, at, ar, ab);
                shapes[j].extent(bl, bt, br, bb);
                // Strict comparisons let neighbours share an edge: boxes from 0 to 10 and from 10
                // to 20 do not overlap.
                if (al < br && bl < ar && at < bb && bt < ab) return none;
            }

    // A clip that cuts into a shape keeps it in the picture. Half a pixel
    // of it is no cut.
    for (const VectorShape& shape : shapes) {
        double l, t, r, b;
        shape.extent(l, t, r, b);
        BmpRect area{round_px(l * canvasScale), round_px(t * canvasScale), round_px(r * canvasScale),
                     round_px(b * canvasScale)};
        // A hairline can round to no width at all; it is tested as one pixel, so that the clip
        // check has something to look at.
        if (area.right <= area.left) area.right = area.left + 1;
        if (area.bottom <= area.top) area.bottom = area.top + 1;
        if (area.left < 0 || area.top < 0 || area.right > canvasWidth || area.bottom > canvasHeight) return none;
        if (!currentClip->contains_rect(area)) return none;
    }
    return shapes;
}

// The state's transformation leads to page points; canvasScale then turns them into canvas pixels,
// not yet rounded.
void XOutputDev::toCanvas(GfxState* state, double x, double y, double* cx, double* cy) const {
    state->transform(x, y, cx, cy);
    *cx *= canvasScale;
    *cy *= canvasScale;
}

void XOutputDev::canvasCtm(GfxState* state, double m[6]) const {
    const double* ctm = state->getCTM();
    // The offsets are scaled along with the other four entries, so the result maps user space
    // straight to canvas pixels.
    for (int k = 0; k < 6; ++k) m[k] = ctm[k] * canvasScale;
}

void XOutputDev::saveState(GfxState* state) {
    tk_trace(2, "XOutputDev::saveState");
    // The clip is shared and not copied. That works because doClip replaces currentClip with a new
    // region and leaves the old one unchanged. The opacity is kept for beginTransparencyGroup, and
    // a null state counts as opaque.
    savedClips.push_back({currentClip, maskFlip, state ? state->getFillOpacity() : 1.0, softMasked});
}

void XOutputDev::restoreState(GfxState* state) {
    tk_trace(2, "XOutputDev::restoreState");
    if (savedClips.empty()) return;  // an unmatched restore keeps the clip
    if (state) curveFlatness = state->getFlatness();
    // The clip is moved out of the entry, so the entry must be popped only after the flags have
    // been read from it as well.
    currentClip = std::move(savedClips.back().clip);
    maskFlip = savedClips.back().maskFlip;
    softMasked = savedClips.back().softMasked;
    savedClips.pop_back();
}

void XOutputDev::updateAll(GfxState* state) { curveFlatness = state->getFlatness(); }

void XOutputDev::updateFlatness(GfxState* state) { curveFlatness = state->getFlatness(); }

void XOutputDev::updateCTM(GfxState* state, double m11, double m12, double m21, double m22,
                           double m31, double m32) {
    // Decided afresh from the arguments of each update, so a later one overwrites it; restoreState
    // brings the saved value back.
    maskFlip = m22 < 0 && m31 > 0;
}

// Appends line ends for a Bézier curve to `points`, halving it until each piece is flat. The start
// is not appended: convertPath has already put it there. Slot p holds the start and the two
// control points of a piece, and the piece ends at the start stored in slot next[p].
void XOutputDev::flattenCurve(double x0, double y0, double x1, double y1, double x2, double y2,
                              double x3, double y3) {
    double cx[kMaxCurveSplits + 1][3], cy[kMaxCurveSplits + 1][3];
    int next[kMaxCurveSplits + 1];
    // Distances are compared squared, with a tolerance of at least one pixel.
    double flat = static_cast<double>(curveFlatness) * curveFlatness;
    if (flat < 1) flat = 1;

    int p1 = 0, p2 = kMaxCurveSplits;
    cx[p1][0] = x0, cy[p1][0] = y0;
    cx[p1][1] = x1, cy[p1][1] = y1;
    cx[p1][2] = x2, cy[p1][2] = y2;
    cx[p2][0] = x3, cy[p2][0] = y3;
    next[p1] = p2;
    while (p1 < kMaxCurveSplits) {
        const double xl0 = cx[p1][0], yl0 = cy[p1][0];
        const double xx1 = cx[p1][1], yy1 = cy[p1][1];
        const double xx2 = cx[p1][2], yy2 = cy[p1][2];
        p2 = next[p1];
        const double xr3 = cx[p2][0], yr3 = cy[p2][0];
        const double mx = (xl0 + xr3) * 0.5, my = (yl0 + yr3) * 0.5;
        const double d1 = (xx1 - mx) * (xx1 - mx) + (yy1 - my) * (yy1 - my);
        const double d2 = (xx2 - mx) * (xx2 - mx) + (yy2 - my) * (yy2 - my);
        // A piece is flat when both control points lie within the tolerance of the chord's
        // midpoint. From (0,0) to (4,0) with controls (1,0) and (3,0) both distances are 1, so one
        // line is enough. Neighbouring slots have no room between them for another split, which
        // limits a curve to 64 lines.
        if (p2 - p1 == 1 || (d1 <= flat && d2 <= flat)) {
            points.push_back({round_px(xr3), round_px(yr3)});
            p1 = p2;
        } else {
            // De Casteljau's halving: repeated midpoints give the controls of both halves, and
            // (xr0, yr0) is the point on the curve where they meet.
            const double xl1 = (xl0 + xx1) * 0.5, yl1 = (yl0 + yy1) * 0.5;
            const double xh = (xx1 + xx2) * 0.5, yh = (yy1 + yy2) * 0.5;
            const double xl2 = (xl1 + xh) * 0.5, yl2 = (yl1 + yh) * 0.5;
            const double xr2 = (xx2 + xr3) * 0.5, yr2 = (yy2 + yr3) * 0.5;
            const double xr1 = (xh + xr2) * 0.5, yr1 = (yh + yr2) * 0.5;
            const double xr0 = (xl2 + xr1) * 0.5, yr0 = (yl2 + yr1) * 0.5;
            // The first split of 0 to 64 uses slot 32, the next one 16. As p1 stays where it is,
            // the left half is finished first and the points come out in drawing order.
            const int p3 = (p1 + p2) / 2;
            cx[p1][1] = xl1, cy[p1][1] = yl1;
            cx[p1][2] = xl2, cy[p1][2] = yl2;
            cx[p3][0] = xr0, cy[p3][0] = yr0;
            cx[p3][1] = xr1, cy[p3][1] = yr1;
            cx[p3][2] = xr2, cy[p3][2] = yr2;
            next[p1] = p3;
            next[p3] = p2;
        }
    }
}

// Fills the path buffers in canvas pixels. For strokes the result is the number of subpaths, for
// fills the number of compound polygons. In both modes polyLengths cuts `points` into consecutive
// runs, which is how the callers walk them. Without a path everything is left empty and the result
// is 0.
int XOutputDev::convertPath(GfxState* state, bool fillMode) {
    points.clear();
    polyLengths.clear();
    polyClosed.clear();
    boxes.clear();
    subLengths.clear();
    subStarts.clear();
    subpathCount = 0;
    const GfxPath* path = state->getPath();
    if (path == nullptr) return 0;
    const int nSub = path->getNumSubpaths();
    subpathCount = nSub;

    for (int s = 0; s < nSub; ++s) {
        const GfxSubpath* sub = path->getSubpath(s);
        const int n = sub->getNumPoints();
        const int start = static_cast<int>(points.size());
        auto dev = [&](int i, double& x, double& y) {
            toCanvas(state, sub->getX(i), sub->getY(i), &x, &y);
            x = round_px(x);
            y = round_px(y);
        };
        double x, y;
        if (n > 0) {
            dev(0, x, y);
            points.push_back({static_cast<int>(x), static_cast<int>(y)});
        }
        for (int i = 1; i < n;) {
            // A curve flag marks the first of two control points followed by the end point. If the
            // subpath stops short of that, the point is joined by a straight line instead of
            // reading past the end.
            if (sub->getCurve(i) && i + 2 < n) {
                double x0, y0, x1, y1, x2, y2, x3, y3;
                dev(i - 1, x0, y0);
                dev(i, x1, y1);
                dev(i + 1, x2, y2);
                dev(i + 2, x3, y3);
                flattenCurve(x0, y0, x1, y1, x2, y2, x3, y3);
                i += 3;
            } else {
                dev(i, x, y);
                points.push_back({static_cast<int>(x), static_cast<int>(y)});
                ++i;
            }
        }
        // Strokes keep their subpaths separate and open in the point list; closedness is only
        // noted, so that the joins can take account of it.
        if (!fillMode) {
            polyLengths.push_back(static_cast<int>(points.size()) - start);
            polyClosed.push_back(sub->isClosed() ? 1 : 0);
            continue;
        }
        Box box{0, 0, 0, 0};
        if (static_cast<int>(points.size()) > start) {
            box = {points[start].x, points[start].x, points[start].y, points[start].y};
            for (size_t k = start; k < points.size(); ++k) {
                box.xMin = std::min(box.xMin, points[k].x);
                box.xMax = std::max(box.xMax, points[k].x);
                box.yMin = std::min(box.yMin, points[k].y);
                box.yMax = std::max(box.yMax, points[k].y);
            }
            // A fill needs closed outlines, so the first point is repeated unless the path already
            // ends there.
            const BmpPoint first = points[start];
            if (points.back().x != first.x || points.back().y != first.y) points.push_back(first);
        }
        boxes.push_back(box);
        subStarts.push_back(start);
        subLengths.push_back(static_cast<int>(points.size()) - start);
        points.push_back({0, 0});  // joins this subpath back to its group's first point
    }

    // Far-off points are held to one canvas size beyond each side: for a width of 600, x stays
    // within -600 to 1200. The boxes keep their unclamped values.
    for (BmpPoint& p : points) {
        p.x = std::clamp(p.x, -canvasWidth, 2 * canvasWidth);
        p.y = std::clamp(p.y, -canvasHeight, 2 * canvasHeight);
    }
    if (!fillMode) return nSub;

    // Subpaths are chained into compound polygons: each member's extra point
    // returns to the group's first point, so the connecting edges cancel out
    // under both fill rules. A group ends only at a subpath whose box is
    // empty and overlaps no later subpath's box.
    auto overlaps = [this](int a, int b) {
        const Box &A = boxes[a], &B = boxes[b];
        return A.xMax > B.xMin && A.xMin < B.xMax && A.yMax > B.yMin && A.yMin < B.yMax;
    };
    int groups = 0;
    int i = 0;
    while (i < nSub) {
        const BmpPoint first = points[subStarts[i]];
        // The extra point counts towards the length: two rectangles of four corners take 5 + 1
        // points each, so their group has 12.
        int length = subLengths[i] + 1;
        points[subStarts[i] + subLengths[i]] = first;
        int k = i + 1;
        while (k < nSub) {
            int found = -1;
            // The search starts at k itself, so a subpath whose box has an area joins the group at
            // once. A level line has an empty box and joins only if a later box spans it; all
            // subpaths in between are then taken in too.
            for (int ii = k; ii < nSub; ++ii)
                if (overlaps(ii, k)) {
                    found = ii;
                    break;
                }
            if (found < 0) break;
            for (int j = k; j <= found; ++j) {
                length += subLengths[j] + 1;
                points[subStarts[j] + subLengths[j]] = first;
            }
            k = found + 1;
        }
        polyLengths.push_back(length);
        ++groups;
        i = k;
    }
    return groups;
}

// Tries three ways in turn: withheld as a possible underline, kept as vector shapes, or painted
// now. Rules are collected before that, whether or not drawing is switched on.
void XOutputDev::stroke(GfxState* state) {
    tk_trace(2, "XOutputDev::stroke");
    if (!painting()) return;
    if (rules != nullptr) collectPathRules(state, true, *rules);
    const int n = convertPath(state, false);
    if (n == 0) return;
    const int total = static_cast<int>(points.size());
    const double tw = state->getTransformedLineWidth() * canvasScale;
    // A negative width (from "-1e308 w") or NaN (an infinite matrix) would
    // make a plain conversion undefined.
    int width = clamp_to_int(std::min(tw, 1.0e6) + 0.5);
    // A line of width 0 is the thinnest the device can show, so it still gets one pixel.
    if (width <= 0) width = 1;
    double dashStart;
    const bool dashed = !state->getLineDash(&dashStart).empty();
    GfxRGB rgb;
    state->getStrokeRGB(&rgb);
    const uint32_t colour = packColour(rgb);
    const bool draw = settings().drawPrimitives;
    std::vector<VectorShape> shapes = shapesOfPath(state, false);

    if (n == 1 && offerAsUnderline(total, colour, 0, width, dashed, draw, shapes)) return;
    if (!draw) return;
    StrokeJob job{points, polyLengths, polyClosed, width, colour, dashed,
                  {state->getLineJoin(), state->getLineCap(), state->getMiterLimit()}};
    if (!shapes.empty()) {
        // The job moves into the closure because the path buffers may hold another path by the
        // time it runs. It needs neither clip nor opacity: shapesOfPath accepts only opaque
        // strokes that the clip leaves whole.
        vectorShapes.add(std::move(shapes), [job = std::move(job)](CBmpProc& c) { strokePolygons(c, job); });
        return;
    }
    withClip([&](CBmpProc& canvas) {
        OpacityGuard faded(canvas, state->getStrokeOpacity());
        strokePolygons(canvas, job);
    });
}

// Returns true when the detector has taken the path over, and the caller must then not paint it.
// `shapes` is moved from only in that case, so after false the caller can still use it.
bool XOutputDev::offerAsUnderline(int total, uint32_t colour, int fill, int width, bool dashed, bool draw,
                                  std::vector<VectorShape>& shapes) {
    pdf_uline_processor* uline = pdf_uline_processor::find();
    if (!uline) return false;
    // The detector compares the path with the text, in points.
    if (canvasScale != 1.0) {
        // At scale 2 an x of 201 becomes 100.5 and rounds to 101. Only the detector sees these
        // points; the drawing below keeps the canvas pixels.
        std::vector<BmpPoint> inPoints(points.begin(), points.begin() + total);
        for (BmpPoint& p : inPoints)
            p = {round_px(p.x / canvasScale), round_px(p.y / canvasScale)};
        if (!uline->set_points(total, inPoints.data())) return false;
    } else if (!uline->set_points(total, points.data())) {
        return false;
    }
    // A flat single path is withheld: it becomes an underline of the text
    // just seen, or is painted later. With drawing off only its place counts.
    std::unique_ptr<uline_drawing> d;
    if (draw) {
        d = std::make_unique<uline_drawing>();
        d->colour = colour;
        d->points.assign(points.begin(), points.begin() + polyLengths[0]);
        d->count = polyLengths[0];
        d->fill = fill;
        d->width = width;
        d->dashed = dashed;
        if (!shapes.empty()) {
            // With shapes present the drawing also gets vectorShapes as its sink, so a path that
            // turns out to be no underline can still become a shape.
            d->shapes = std::move(shapes);
            d->sink = &vectorShapes;
        }
    }
    uline->process_line(std::move(d));
    return true;
}

void XOutputDev::fill(GfxState* state) { doFill(state, CBmpProc::kWinding); }

void XOutputDev::eoFill(GfxState* state) { doFill(state, CBmpProc::kEvenOdd); }

// Takes the same route as stroke, with the polygons closed and chained for filling by `rule`.
void XOutputDev::doFill(GfxState* state, int rule) {
    tk_trace(2, "XOutputDev::fill(rule=%d)", rule);
    if (!painting()) return;
    if (rules != nullptr) collectPathRules(state, false, *rules);
    const int n = convertPath(state, true);
    if (n == 0) return;
    const int total = static_cast<int>(points.size());
    GfxRGB rgb;
    state->getFillRGB(&rgb);
    const uint32_t colour = packColour(rgb);
    const bool draw = settings().drawPrimitives;

    std::vector<VectorShape> shapes = shapesOfPath(state, true);

    // One polygon here may still consist of several subpaths, since convertPath chains them
    // together.
    if (n == 1 && offerAsUnderline(total, colour, rule == CBmpProc::kWinding ? 1 : 0, 1, false, draw, shapes))
        return;
    if (!draw) return;
    // The outline would paint the edge twice: a see-through fill goes without.
    const bool outline = subpathCount == 1 && state->getFillOpacity() >= 1;
    if (!shapes.empty()) {
        // Points and lengths are copied for the same reason as in stroke: the buffers are refilled
        // by the next path or clip.
        vectorShapes.add(std::move(shapes), [pts = points, lens = polyLengths, rule, colour, outline](CBmpProc& c) {
            fillPolygons(c, pts, lens, rule, colour, outline);
        });
        return;
    }
    withClip([&](CBmpProc& canvas) {
        OpacityGuard faded(canvas, state->getFillOpacity());
        fillPolygons(canvas, points, polyLengths, rule, colour, outline);
    });
}

void XOutputDev::clip(GfxState* state) { doClip(state, CBmpProc::kWinding); }

void XOutputDev::eoClip(GfxState* state) { doClip(state, CBmpProc::kEvenOdd); }

// Narrows the current clip to the path. With drawing switched off the clip stays as it is. A path
// without points yields an empty area, after which nothing shows until a restore.
void XOutputDev::doClip(GfxState* state, int rule) {
    tk_trace(2, "XOutputDev::clip(rule=%d)", rule);
    if (!settings().drawPrimitives) return;
    convertPath(state, true);
    const BmpRect bounds{0, 0, canvasWidth, canvasHeight};
    BmpRegion area;
    int offset = 0;
    for (int len : polyLengths) {
        // The compound polygons are united, so a point inside any one of them stays visible.
        area.unite(BmpRegion::polygon(points.data() + offset, len, rule, bounds));
        offset += len;
    }
    // Works on a copy, because entries in savedClips may share the present region and must get it
    // back unchanged.
    auto clipped = std::make_shared<BmpRegion>(*currentClip);
    clipped->intersect(area);
    currentClip = std::move(clipped);
}
