/*
 * Splits a page's drawing calls between the Splash bitmap and a list of glyph outlines. drawChar
 * numbers each character the budget admits, then either hands it to Splash or builds an outline
 * that keepGlyph clips, colours and stores. Later paint calls report the device area they touch,
 * and kept glyphs that such an area overlaps substantially have their numbers put in covered_.
 * Those are the numbers setForceRaster accepts, so a second drawing of the page can send these
 * characters to the bitmap, provided both passes number them alike. startPage resets the page's
 * state, while the em outlines and font names stay for later pages.
 */
#include "page_device.h"

#include "image_limits.h"
#include "pattern_cells.h"

#include <GfxFont.h>
#include <GfxState.h>
#include <Object.h>
#include <Stream.h>
#include <splash/Splash.h>
#include <splash/SplashBitmap.h>
#include <splash/SplashClip.h>
#include <splash/SplashFont.h>
#include <splash/SplashPath.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <memory>

namespace pdf2swf {

namespace {

SplashColor kWhite = {0xFF, 0xFF, 0xFF, 0};

// The clamp covers components outside 0..1. A component of 0.5 gives 127.5, which rounds to 128.
uint8_t toByte(GfxColorComp c)
{
    return static_cast<uint8_t>(std::clamp(std::lround(colToDbl(c) * 255.0), 0L, 255L));
}

// The text matrix a Splash font was made for (font size, horizontal scaling
// and width adjustments of substituted fonts included): glyph paths are that
// matrix applied to the em-square outline.
struct FontMatrixAccess : SplashFont {
    // The pointer to member is named through the derived class to reach a protected field, but its
    // type belongs to SplashFont. It therefore works on any SplashFont, with no cast and no
    // FontMatrixAccess object.
    static const SplashCoord *textMatrix(SplashFont *f) { return f->*(&FontMatrixAccess::textMat); }
};

// The caller sets `first` to true before the first point. Without it the default box at 0,0 would
// pull the origin into each result; it also tells the caller afterwards whether there was any
// point at all.
void growBox(DevBox &b, double x, double y, bool &first)
{
    if (first) { b = {x, y, x, y}; first = false; return; }
    b.x0 = std::min(b.x0, x); b.y0 = std::min(b.y0, y);
    b.x1 = std::max(b.x1, x); b.y1 = std::max(b.y1, y);
}

} // namespace

// Rows are padded to 4 bytes and stored top down: 5 RGB pixels take 15 bytes and occupy 16.
PageDevice::PageDevice() : SplashOutputDev(splashModeRGB8, 4, false, kWhite, true)
{
    setFontAntialias(true);
    setVectorAntialias(true);
}

namespace {
// Images of absurd size (a few bytes could claim hours of the rasteriser's
// work) are left out: core's image_limits.h.
using varnel::absurdImage;

// Dash periods along the path beyond any drawing's need.
constexpr double kMaxDashes = 1e5;

// Pixel rows a path's edges may cross, summed over its edges. The
// rasteriser keeps every crossing of a path at once (four per row with
// anti-aliasing): a path of 60,000 page-high edges needs gigabytes.
constexpr double kMaxPathRows = 4e6;

// Adds up the vertical travel of the edges in device pixels. A rectangle 100 pixels wide and 200
// high counts 400: two upright edges of 200, and nothing for the level ones. Curves are measured
// along their control points.
double pathRows(GfxState *state)
{
    const double *m = state->getCTM();
    const GfxPath *path = state->getPath();
    double rows = 0;
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
        const GfxSubpath *sub = path->getSubpath(i);
        double prev = 0;
        for (int j = 0; j < sub->getNumPoints(); ++j) {
            // Only the y row of the CTM is needed, since sideways travel crosses no pixel rows.
            const double y = m[1] * sub->getX(j) + m[3] * sub->getY(j) + m[5];
            // The first point of a subpath ends no edge, so the jump from the previous subpath is
            // not counted.
            if (j > 0) rows += std::fabs(y - prev);
            prev = y;
        }
    }
    return rows;
}

// Repeats of one pattern tile the rasteriser may blit; a fill of more cells
// is drawn cell by cell, within the page's cell limit.
constexpr double kMaxRepeatedTiles = double(1 << 22);

// Compares the path's length with the length of one dash period, both in device pixels. With
// dashes 3 and 2 and a CTM scale of 2 the period is 10, so a path 2,000,000 pixels long has
// 200,000 periods and is over the limit.
bool tooManyDashes(GfxState *state)
{
    double start;
    const std::vector<double> &dash = state->getLineDash(&start);
    if (dash.empty()) return false;
    double period = 0;
    for (double d : dash) period += std::fabs(d);
    const double *m = state->getCTM();
    // The square root of the determinant is the CTM's mean scale, one figure that also serves for
    // rotated or unevenly scaled matrices.
    period *= std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
    double length = 0;
    const GfxPath *path = state->getPath();
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
        const GfxSubpath *sub = path->getSubpath(i);
        for (int j = 1; j < sub->getNumPoints(); ++j) {
            double x0, y0, x1, y1;
            state->transform(sub->getX(j - 1), sub->getY(j - 1), &x0, &y0);
            state->transform(sub->getX(j), sub->getY(j), &x1, &y1);
            length += std::hypot(x1 - x0, y1 - y0);
        }
    }
    // Has to come before the comparison below: a NaN would make it false and let the path pass as
    // harmless.
    if (!std::isfinite(length) || !std::isfinite(period)) return true;
    // The period is zero when all dashes are zero or the CTM is singular; testing it first also
    // keeps the division from running on zero.
    return period <= 0 || length / period > kMaxDashes;
}

// The part of a stream image that a crop keeps, as a stream of its own.
class CroppedStream {
public:
    // The order matters: sizeFor sets the size that cropSamples is given, and the bytes must be in
    // place before MemStream gets their address.
    CroppedStream(Stream *str, int w, int h, int nComps, int nBits, const ImageCrop &crop, XRef *xref)
    {
        crop.sizeFor(w, h, width, height);
        data_ = cropSamples(str, w, h, nComps, nBits, crop, width, height);
        stream_ = std::make_unique<MemStream>(data_.data(), 0, data_.size(), Object(new Dict(xref)));
    }
    Stream *stream() { return stream_.get(); }
    // Size in samples of the kept part. Draw calls must pair stream() with these, not with the
    // size of the full image.
    int width = 0, height = 0;

private:
    // MemStream reads these bytes in place and does not own them. Being declared before stream_,
    // they are destroyed after it.
    std::vector<char> data_;
    std::unique_ptr<MemStream> stream_;
};

// Draws with another matrix for the lifetime of the object.
class MatrixSwap {
public:
    // The old matrix must be copied out before setCTM overwrites it; the destructor puts it back
    // on every way out of the scope.
    MatrixSwap(GfxState *state, const double *m) : state_(state)
    {
        std::copy(state->getCTM(), state->getCTM() + 6, saved_);
        state->setCTM(m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    ~MatrixSwap() { state_->setCTM(saved_[0], saved_[1], saved_[2], saved_[3], saved_[4], saved_[5]); }
    // A copy would restore the matrix a second time, possibly over a newer one.
    MatrixSwap(const MatrixSwap &) = delete;
    MatrixSwap &operator=(const MatrixSwap &) = delete;

private:
    GfxState *state_;
    double saved_[6];
};
} // namespace

// The character count restarts here because the numbers in forceRaster_ count from the start of a
// page. forceRaster_ itself is left alone, so the caller has to replace it before drawing a
// different page.
void PageDevice::startPage(int pageNum, GfxState *state, XRef *xref)
{
    glyphs_.clear();
    covered_.clear();
    seq_ = 0;
    group_ = 0;
    fontDirty_ = true;
    groupDepth_ = softMaskDepth_ = patternDepth_ = 0;
    stateDepth_ = 0;
    xref_ = xref;
    SplashOutputDev::startPage(pageNum, state, xref);
}

// Nesting deeper than any real drawing needs: the rasteriser copies its whole
// state (clip included) per level, a gigabyte for 200000 nested q. Levels past
// the cap share the state of the last one kept.
constexpr int kMaxStateDepth = 4096;

void PageDevice::saveState(GfxState *state)
{
    // Counts levels past the cap too, so that restoreState can pair them. Of 5000 nested saves,
    // 4096 reach Splash and 904 are only counted.
    if (++stateDepth_ <= kMaxStateDepth) SplashOutputDev::saveState(state);
}

void PageDevice::restoreState(GfxState *state)
{
    // Compares the depth before lowering it. At 4097 the restore belongs to a save that was only
    // counted, so it is swallowed; at 4096 it goes to Splash. With no save open the counter stays
    // at 0 and the call is passed on.
    if (stateDepth_ > 0 && stateDepth_-- > kMaxStateDepth) return;
    SplashOutputDev::restoreState(state);
}

void PageDevice::updateAll(GfxState *state)
{
    // Only marks the font as stale; drawChar looks it up when the next outline needs it.
    fontDirty_ = true;
    SplashOutputDev::updateAll(state);
}

void PageDevice::updateFont(GfxState *state)
{
    fontDirty_ = true;
    SplashOutputDev::updateFont(state);
}

void PageDevice::beginTextObject(GfxState *state)
{
    // Takes a new number only if the current group holds a kept glyph. Text objects that are empty
    // or went wholly to the bitmap thus leave no gaps, and only the last group can be without
    // glyphs.
    if (!glyphs_.empty() && glyphs_.back().group == group_) ++group_;
    SplashOutputDev::beginTextObject(state);
}

bool PageDevice::keepAsOutline(GfxState *state) const
{
    // Only plain fills map onto SWF shapes; everything composited, clipped
    // into or stroked goes through the rasteriser.
    if (state->getRender() != 0) return false;
    // Inside a group, a soft mask or a pattern tile the result is composited later, and an outline
    // would bypass that step.
    if (groupDepth_ || softMaskDepth_ || patternDepth_) return false;
    if (state->getBlendMode() != gfxBlendNormal) return false;
    GfxColorSpace *cs = state->getFillColorSpace();
    // keepGlyph stores a single RGB colour, which a pattern fill does not have.
    if (!cs || cs->getMode() == csPattern) return false;
    return true;
}

void PageDevice::drawChar(GfxState *state, double x, double y, double dx, double dy, double originX, double originY, CharCode code, int nBytes, const Unicode *u, int uLen)
{
    if (!budget_->spend_glyph()) return;
    // The number is taken before the choice between bitmap and outline, so it does not depend on
    // forceRaster_. Moving it below an early return would make the two passes number the same
    // character differently.
    int seq = seq_++;
    if (!keepAsOutline(state) || forceRaster_.count(seq)) {
        SplashOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
        return;
    }
    if (state->getFillColorSpace()->isNonMarking()) return;
    // The outline route does not go through the base class's drawChar, so the font has to be
    // brought up to date here before getCurrentFont is asked.
    if (fontDirty_) {
        doUpdateFont(state);
        fontDirty_ = false;
    }
    SplashFont *font = getCurrentFont();
    if (!font) return;
    // Glyph paths are in user space relative to the glyph origin (the font's
    // text matrix and size applied, not the CTM).
    const double ux = x - originX, uy = y - originY;
    const SplashCoord *tm = FontMatrixAccess::textMatrix(font);
    const double det = tm[0] * tm[3] - tm[1] * tm[2];
    const GfxFont *gfxFont = state->getFont().get();
    // An em outline is shared only for a font with a usable object number and a text matrix that
    // can be inverted, because toEm divides by the determinant. Other glyphs keep just their
    // device outline.
    const bool fromFont = gfxFont && gfxFont->getID()->num >= 0 && std::abs(det) > 1e-9;
    std::tuple<int, int, unsigned> key{fromFont ? gfxFont->getID()->num : -1, fromFont ? gfxFont->getID()->gen : -1, static_cast<unsigned>(code)};
    auto known = fromFont ? em_.find(key) : em_.end();
    if (known != em_.end()) {
        // Seen before: place the stored outline instead of asking the font again.
        GlyphOutline g;
        g.seq = seq;
        g.group = group_;
        g.fromFont = true;
        g.fontGlyph = key;
        // Must run before the box is built, which uses the origin and matrix set here.
        setPlacement(state, tm, ux, uy, g);
        bool first = true;
        const DevBox &e = known->second.box;
        // All four corners are needed, since under rotation any of them can be the extreme one.
        // The box encloses the transformed em box, so it can be somewhat larger than the outline
        // itself.
        for (auto [ex, ey] : {std::pair{e.x0, e.y0}, {e.x1, e.y0}, {e.x0, e.y1}, {e.x1, e.y1}})
            growBox(g.box, g.ox + g.m[0] * ex + g.m[2] * ey, g.oy + g.m[1] * ex + g.m[3] * ey, first);
        keepGlyph(state, std::move(g), x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
        return;
    }
    // The caller owns the returned path. Blank glyphs return before em_ is touched, so they are
    // asked for anew each time.
    std::unique_ptr<SplashPath> path(font->getGlyphPath(static_cast<int>(code)));
    if (!path || path->getLength() == 0) return; // blank glyph such as a space

    EmGlyph *em = nullptr;
    if (fromFont) {
        // From here on a non-null `em` means that the loop also records the em outline. The entry
        // is made before any clip test, so it remains even if this occurrence is clipped away.
        em = &em_[key];
        if (!fontNames_.count({std::get<0>(key), std::get<1>(key)}))
            fontNames_[{std::get<0>(key), std::get<1>(key)}] = gfxFont->getName() ? *gfxFont->getName() : std::string("font");
    }
    // em = inverse(text matrix) * path point
    auto toEm = [&](double px, double py, double &ex, double &ey) {
        // With a text matrix of 12, 0, 0, 12 the determinant is 144, and the point (6, 3) becomes
        // (0.5, 0.25). Size and slant of the text drop out, which is why one outline serves all
        // sizes.
        ex = (tm[3] * px - tm[2] * py) / det;
        ey = (-tm[1] * px + tm[0] * py) / det;
    };
    bool emFirst = true;

    GlyphOutline g;
    g.seq = seq;
    g.group = group_;
    bool first = true;
    int n = path->getLength();
    for (int i = 0; i < n;) {
        double px, py;
        unsigned char f;
        path->getPoint(i, &px, &py, &f);
        // The transform below overwrites px and py, while toEm needs the point as the font gave
        // it.
        const double rx = px, ry = py;
        state->transform(ux + px, uy + py, &px, &py);
        if (em) {
            double ex, ey;
            unsigned char fk;
            // A curve takes three points: two controls and its end. If fewer than three are left,
            // the point is treated as a line instead of reading past the path.
            if ((f & splashPathCurve) && i + 2 < n) {
                GlyphOutline::Step s{GlyphOutline::Op::Cubic, {}, {}};
                for (int k = 0; k < 3; ++k) {
                    double qx, qy;
                    path->getPoint(i + k, &qx, &qy, &fk);
                    toEm(qx, qy, s.x[k], s.y[k]);
                    growBox(em->box, s.x[k], s.y[k], emFirst);
                }
                em->steps.push_back(s);
            } else {
                toEm(rx, ry, ex, ey);
                em->steps.push_back({(f & splashPathFirst) ? GlyphOutline::Op::Move : GlyphOutline::Op::Line, {ex}, {ey}});
                growBox(em->box, ex, ey, emFirst);
            }
        }
        if (f & splashPathFirst) {
            g.steps.push_back({GlyphOutline::Op::Move, {px}, {py}});
            growBox(g.box, px, py, first);
            ++i;
        } else if ((f & splashPathCurve) && i + 2 < n) {
            GlyphOutline::Step s{GlyphOutline::Op::Cubic, {}, {}};
            for (int k = 0; k < 3; ++k) {
                unsigned char fk;
                path->getPoint(i + k, &s.x[k], &s.y[k], &fk);
                state->transform(ux + s.x[k], uy + s.y[k], &s.x[k], &s.y[k]);
                growBox(g.box, s.x[k], s.y[k], first);
                // The flags of the curve's end point take over, so that the test for the contour's
                // last point below sees them.
                f = fk;
            }
            g.steps.push_back(s);
            i += 3;
        } else {
            g.steps.push_back({GlyphOutline::Op::Line, {px}, {py}});
            growBox(g.box, px, py, first);
            ++i;
        }
        // Both lists get the Close, keeping the em outline step for step in line with the device
        // one.
        if (f & splashPathLast) {
            g.steps.push_back({GlyphOutline::Op::Close, {}, {}});
            if (em) em->steps.push_back({GlyphOutline::Op::Close, {}, {}});
        }
    }
    // The first occurrence carries both its device steps and its placement; later ones, placed
    // from em_, have no steps.
    if (fromFont) {
        g.fromFont = true;
        g.fontGlyph = key;
        setPlacement(state, tm, ux, uy, g);
    }
    keepGlyph(state, std::move(g), x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
}

void PageDevice::setPlacement(GfxState *state, const double *tm, double ux, double uy, GlyphOutline &g)
{
    // The translation goes into the origin alone. The matrix below is linear: a CTM scale of 2, -2
    // and a 12 unit text matrix give 24, 0, 0, -24, so em point (0.5, 0.25) lands 12 pixels right
    // of the origin and 6 above it.
    state->transform(ux, uy, &g.ox, &g.oy);
    // device map = CTM (linear part) * text matrix
    const double *c = state->getCTM();
    g.m[0] = c[0] * tm[0] + c[2] * tm[1];
    g.m[1] = c[1] * tm[0] + c[3] * tm[1];
    g.m[2] = c[0] * tm[2] + c[2] * tm[3];
    g.m[3] = c[1] * tm[2] + c[3] * tm[3];
}

// Last step for new and known glyphs alike. It takes all of drawChar's arguments so that it can
// still hand the character to Splash unchanged; g.box must be filled in by then.
void PageDevice::keepGlyph(GfxState *state, GlyphOutline &&g, double x, double y, double dx, double dy, double originX, double originY, CharCode code, int nBytes, const Unicode *u, int uLen)
{
    // A clip that cuts into the glyph cannot be expressed on the outline.
    double cx0, cy0, cx1, cy1;
    state->getClipBBox(&cx0, &cy0, &cx1, &cy1);
    if (g.box.x1 < cx0 || g.box.x0 > cx1 || g.box.y1 < cy0 || g.box.y0 > cy1) return; // clipped away
    // Half a pixel of overhang is tolerated. With a clip starting at x = 100, a box from 99.7
    // stays an outline and one from 99.4 goes to the bitmap.
    if (g.box.x0 < cx0 - 0.5 || g.box.y0 < cy0 - 0.5 || g.box.x1 > cx1 + 0.5 || g.box.y1 > cy1 + 0.5) {
        SplashOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
        return;
    }

    GfxRGB rgb;
    state->getFillRGB(&rgb);
    g.r = toByte(rgb.r);
    g.g = toByte(rgb.g);
    g.b = toByte(rgb.b);
    g.a = static_cast<uint8_t>(std::clamp(std::lround(state->getFillOpacity() * 255.0), 0L, 255L));
    // Opacity below about 0.002 rounds to 0 and would paint nothing.
    if (g.a == 0) return;
    glyphs_.push_back(std::move(g));
}

// --- Tracking of what is painted over outline glyphs ---------------------

void PageDevice::painted(const DevBox &b)
{
    // Also rejects the inverted boxes that arise when a path lies wholly outside the clip.
    if (!b.valid()) return;
    // The list holds only glyphs drawn before this paint; later ones lie on top and are not
    // affected.
    for (const GlyphOutline &g : glyphs_) {
        double ix0 = std::max(b.x0, g.box.x0), iy0 = std::max(b.y0, g.box.y0);
        double ix1 = std::min(b.x1, g.box.x1), iy1 = std::min(b.y1, g.box.y1);
        if (ix1 <= ix0 || iy1 <= iy0) continue;
        // On a 10 by 10 glyph a rule 2 pixels high overlaps 20 of 100 and is ignored, while one 3
        // high overlaps 30 and marks the glyph. Each paint is judged alone; overlaps are not added
        // up.
        double area = (g.box.x1 - g.box.x0) * (g.box.y1 - g.box.y0);
        // Underlines and rules that touch a descender do not hide the glyph.
        if ((ix1 - ix0) * (iy1 - iy0) > 0.25 * area) covered_.insert(g.seq);
    }
}

// Reports the box around the path's points, widened and then cut to the clip's box. Curve control
// points are included, and a curve never leaves the hull of its points.
void PageDevice::paintedPath(GfxState *state, double widen)
{
    if (glyphs_.empty()) return;
    const GfxPath *p = state->getPath();
    DevBox b;
    bool first = true;
    for (int i = 0; i < p->getNumSubpaths(); ++i) {
        const GfxSubpath *sp = p->getSubpath(i);
        for (int j = 0; j < sp->getNumPoints(); ++j) {
            double x, y;
            state->transform(sp->getX(j), sp->getY(j), &x, &y);
            growBox(b, x, y, first);
        }
    }
    // Without points the box means nothing and must not be widened into a real one.
    if (first) return;
    b.x0 -= widen; b.y0 -= widen; b.x1 += widen; b.y1 += widen;
    double cx0, cy0, cx1, cy1;
    state->getClipBBox(&cx0, &cy0, &cx1, &cy1);
    b.x0 = std::max(b.x0, cx0); b.y0 = std::max(b.y0, cy0);
    b.x1 = std::min(b.x1, cx1); b.y1 = std::min(b.y1, cy1);
    painted(b);
}

void PageDevice::paintedImage(GfxState *state)
{
    if (glyphs_.empty()) return;
    DevBox b;
    bool first = true;
    // An image fills the unit square of user space, so its corners under the CTM give the area,
    // rotated or not.
    for (auto [ux, uy] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}}) {
        double x, y;
        state->transform(ux, uy, &x, &y);
        growBox(b, x, y, first);
    }
    painted(b);
}

// Stands in for operations whose own extent is not worked out here. It may report more than is
// painted, which at worst marks extra glyphs as covered.
void PageDevice::paintedClip(GfxState *state)
{
    if (glyphs_.empty()) return;
    DevBox b;
    state->getClipBBox(&b.x0, &b.y0, &b.x1, &b.y1);
    painted(b);
}

void PageDevice::stroke(GfxState *state)
{
    if (!budget_->spend_path() || tooDense(state)) return;
    if (!state->getStrokeColorSpace()->isNonMarking()) {
        // Half the line width lies on each side of the path, plus one pixel of margin: a 4 pixel
        // line widens the box by 3.
        double w = state->getTransformedLineWidth() / 2 + 1;
        paintedPath(state, w);
    }
    if (tooManyDashes(state)) {
        // Splash would cut the path into more dashes than there are pixels
        // (and take minutes and gigabytes doing so): stroke it solid.
        double start;
        // A copy is needed because setLineDash below replaces the array the state holds.
        std::vector<double> dash = state->getLineDash(&start);
        state->setLineDash({}, 0);
        // Splash keeps its own dash setting, so each change to the state must be passed on, here
        // and again after the restore.
        SplashOutputDev::updateLineDash(state);
        SplashOutputDev::stroke(state);
        state->setLineDash(std::move(dash), start);
        SplashOutputDev::updateLineDash(state);
        return;
    }
    SplashOutputDev::stroke(state);
}

void PageDevice::fill(GfxState *state)
{
    if (!budget_->spend_path() || tooDense(state)) return;
    if (!state->getFillColorSpace()->isNonMarking()) paintedPath(state, 0);
    SplashOutputDev::fill(state);
}

void PageDevice::eoFill(GfxState *state)
{
    if (!budget_->spend_path() || tooDense(state)) return;
    if (!state->getFillColorSpace()->isNonMarking()) paintedPath(state, 0);
    SplashOutputDev::eoFill(state);
}

bool PageDevice::leaveOutImage(int width, int height)
{
    if (!absurdImage(width, height)) return false;
    // Two ints of up to 11 characters each plus the text stay well below 80.
    char what[80];
    std::snprintf(what, sizeof what, "an image of %d x %d samples", width, height);
    budget_->leave_out(what);
    return true;
}

bool PageDevice::tooDense(GfxState *state)
{
    const double rows = pathRows(state);
    if (!(rows > kMaxPathRows)) return false;
    char what[96];
    // Very large counts print hundreds of digits; snprintf cuts the text to fit the buffer.
    std::snprintf(what, sizeof what, "a path whose edges cross %.0f pixel rows", rows);
    budget_->leave_out(what);
    return true;
}

bool PageDevice::tilingPatternFill(GfxState *state, Gfx *gfx, Catalog *catalog, GfxTilingPattern *tPat, const double *mat, int x0, int y0, int x1, int y1, double xStep, double yStep)
{
    paintedClip(state);
    // Returning true tells Gfx that the pattern is dealt with, so it does not start drawing the
    // cells itself.
    if (budget_->out_of_time()) return true;
    // Cells as wide as their step are drawn once into a tile that is then
    // repeated; that costs one cell however many there are.
    const double cells = (double(x1) - x0) * (double(y1) - y0);
    // The count is taken in double, so neither the differences nor the product can overflow an
    // int. 2048 by 2048 cells just fit the limit.
    if (cells <= kMaxRepeatedTiles) {
        // While the base class draws the cell, its text comes back through drawChar and must go
        // into the tile, not the outline list. The depth is lowered again before the cell by cell
        // route.
        ++patternDepth_;
        const bool tiled = SplashOutputDev::tilingPatternFill(state, gfx, catalog, tPat, mat, x0, y0, x1, y1, xStep, yStep);
        --patternDepth_;
        if (tiled) return true;
    }
    // The pattern's opacity must be in force for all the cells and be cleared afterwards, so these
    // two calls belong together.
    updatePatternOpacity(state);
    varnel::draw_pattern_cells(*gfx, *tPat, mat, x0, y0, x1, y1, xStep, yStep, *budget_);
    clearPatternOpacity(state);
    return true;
}

bool PageDevice::functionShadedFill(GfxState *state, GfxFunctionShading *shading)
{
    // A shading can reach everywhere inside the clip, so the clip's box is reported, here and in
    // the other shaded fills. The base class's result is passed on so that Gfx can fall back to
    // its own way of drawing.
    paintedClip(state);
    return SplashOutputDev::functionShadedFill(state, shading);
}

bool PageDevice::axialShadedFill(GfxState *state, GfxAxialShading *shading, double tMin, double tMax)
{
    paintedClip(state);
    return SplashOutputDev::axialShadedFill(state, shading, tMin, tMax);
}

bool PageDevice::radialShadedFill(GfxState *state, GfxRadialShading *shading, double tMin, double tMax)
{
    paintedClip(state);
    return SplashOutputDev::radialShadedFill(state, shading, tMin, tMax);
}

bool PageDevice::gouraudTriangleShadedFill(GfxState *state, GfxGouraudTriangleShading *shading)
{
    paintedClip(state);
    return SplashOutputDev::gouraudTriangleShadedFill(state, shading);
}

ImageCrop PageDevice::cropFor(GfxState *state, int width, int height)
{
    // The raster drawn into: the page, or a group's or a pattern tile's
    // bitmap, with the matrix and clip of that raster.
    Splash *splash = getSplash();
    SplashBitmap *bitmap = splash ? splash->getBitmap() : nullptr;
    if (!bitmap) return {};
    SplashClip *clip = splash->getClip();
    // Left, top, right and bottom of the clip cut to the bitmap: a clip from -20 to 650 on a
    // bitmap 600 wide gives 0 to 600.
    const double visible[4] = {std::max(0.0, clip->getXMin()), std::max(0.0, clip->getYMin()),
                               std::min(double(bitmap->getWidth()), clip->getXMax()),
                               std::min(double(bitmap->getHeight()), clip->getYMax())};
    // Widened before multiplying, as 50,000 by 50,000 pixels would overflow an int.
    return planImageCrop(state->getCTM(), visible, double(bitmap->getWidth()) * bitmap->getHeight(), width, height);
}

void PageDevice::drawImageMask(GfxState *state, Object *ref, Stream *str, int width, int height, bool invert, bool interpolate, bool inlineImg)
{
    if (leaveOutImage(width, height)) return;
    // Has to use the matrix of the whole image, so it runs before MatrixSwap puts the crop's
    // matrix in place.
    paintedImage(state);
    const ImageCrop crop = cropFor(state, width, height);
    if (crop.verdict == ImageCrop::Verdict::Whole) {
        SplashOutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
    } else if (crop.verdict == ImageCrop::Verdict::Part) {
        // A stencil mask has one component of one bit. With a verdict other than Whole or Part,
        // nothing is drawn.
        CroppedStream part(str, width, height, 1, 1, crop, xref_);
        MatrixSwap place(state, crop.ctm);
        // `ref` names the full image, not this part, so it is not passed along; the data now comes
        // from memory, hence not inline.
        SplashOutputDev::drawImageMask(state, nullptr, part.stream(), part.width, part.height, invert, interpolate, false);
    }
}

void PageDevice::drawImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap, bool interpolate, const int *maskColors, bool inlineImg)
{
    if (leaveOutImage(width, height)) return;
    paintedImage(state);
    const ImageCrop crop = cropFor(state, width, height);
    if (crop.verdict == ImageCrop::Verdict::Whole) {
        SplashOutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
    } else if (crop.verdict == ImageCrop::Verdict::Part) {
        // Component count and depth come from the colour map, which the base class then uses to
        // read the cropped samples.
        CroppedStream part(str, width, height, colorMap->getNumPixelComps(), colorMap->getBits(), crop, xref_);
        MatrixSwap place(state, crop.ctm);
        SplashOutputDev::drawImage(state, nullptr, part.stream(), part.width, part.height, colorMap, interpolate, maskColors, false);
    }
}

// An image and its mask cover the same unit square: the crop is planned on
// the finer of the two and the other takes the samples over the same part.
ImageCrop PageDevice::cropForMasked(GfxState *state, int width, int height, int maskWidth, int maskHeight)
{
    // A 400 by 400 mask on a 100 by 100 image has 160,000 samples against 10,000, so the mask
    // decides. On a tie the image does.
    const bool byMask = double(maskWidth) * maskHeight > double(width) * height;
    return byMask ? cropFor(state, maskWidth, maskHeight) : cropFor(state, width, height);
}

void PageDevice::drawMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr, int maskWidth, int maskHeight, bool maskInvert, bool maskInterpolate)
{
    // If either one is too large both are left out, as the image is not drawn without its mask.
    if (leaveOutImage(width, height) || leaveOutImage(maskWidth, maskHeight)) return;
    paintedImage(state);
    const ImageCrop crop = cropForMasked(state, width, height, maskWidth, maskHeight);
    if (crop.verdict == ImageCrop::Verdict::Whole) {
        SplashOutputDev::drawMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth, maskHeight, maskInvert, maskInterpolate);
    } else if (crop.verdict == ImageCrop::Verdict::Part) {
        CroppedStream part(str, width, height, colorMap->getNumPixelComps(), colorMap->getBits(), crop, xref_);
        // The same crop is applied to the mask at its own resolution, so the two parts still cover
        // the same area though their sizes may differ.
        CroppedStream mask(maskStr, maskWidth, maskHeight, 1, 1, crop, xref_);
        MatrixSwap place(state, crop.ctm);
        SplashOutputDev::drawMaskedImage(state, nullptr, part.stream(), part.width, part.height, colorMap, interpolate, mask.stream(), mask.width, mask.height, maskInvert, maskInterpolate);
    }
}

void PageDevice::drawSoftMaskedImage(GfxState *state, Object *ref, Stream *str, int width, int height, GfxImageColorMap *colorMap, bool interpolate, Stream *maskStr, int maskWidth, int maskHeight, GfxImageColorMap *maskColorMap,
                                     bool maskInterpolate)
{
    if (leaveOutImage(width, height) || leaveOutImage(maskWidth, maskHeight)) return;
    paintedImage(state);
    const ImageCrop crop = cropForMasked(state, width, height, maskWidth, maskHeight);
    if (crop.verdict == ImageCrop::Verdict::Whole) {
        SplashOutputDev::drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth, maskHeight, maskColorMap, maskInterpolate);
    } else if (crop.verdict == ImageCrop::Verdict::Part) {
        CroppedStream part(str, width, height, colorMap->getNumPixelComps(), colorMap->getBits(), crop, xref_);
        // Unlike the one bit mask above, a soft mask has its own colour map, which gives its
        // sample layout.
        CroppedStream mask(maskStr, maskWidth, maskHeight, maskColorMap->getNumPixelComps(), maskColorMap->getBits(), crop, xref_);
        MatrixSwap place(state, crop.ctm);
        SplashOutputDev::drawSoftMaskedImage(state, nullptr, part.stream(), part.width, part.height, colorMap, interpolate, mask.stream(), mask.width, mask.height, maskColorMap, maskInterpolate);
    }
}

void PageDevice::beginTransparencyGroup(GfxState *state, const double *bbox, GfxColorSpace *blendingColorSpace, bool isolated, bool knockout, bool forSoftMask)
{
    // Raised before the group begins and lowered at its end; in between keepAsOutline sends all
    // text to the group's bitmap.
    ++groupDepth_;
    SplashOutputDev::beginTransparencyGroup(state, bbox, blendingColorSpace, isolated, knockout, forSoftMask);
}

void PageDevice::endTransparencyGroup(GfxState *state)
{
    if (groupDepth_ > 0) --groupDepth_;
    SplashOutputDev::endTransparencyGroup(state);
}

void PageDevice::paintTransparencyGroup(GfxState *state, const double *bbox)
{
    // The finished group is painted over the page here, so outlines kept before it may now be
    // hidden.
    paintedClip(state);
    SplashOutputDev::paintTransparencyGroup(state, bbox);
}

void PageDevice::setSoftMask(GfxState *state, const double *bbox, bool alpha, Function *transferFunc, GfxColor *backdropColor)
{
    // Text drawn while the count is above zero goes to the bitmap, where Splash applies the mask.
    ++softMaskDepth_;
    SplashOutputDev::setSoftMask(state, bbox, alpha, transferFunc, backdropColor);
}

void PageDevice::clearSoftMask(GfxState *state)
{
    // A clear without a mask set leaves the count at 0; a negative count would read as an active
    // mask in keepAsOutline.
    if (softMaskDepth_ > 0) --softMaskDepth_;
    SplashOutputDev::clearSoftMask(state);
}

} // namespace pdf2swf
