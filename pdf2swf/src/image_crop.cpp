#include "image_crop.h"

#include <Object.h>
#include <Stream.h>

#include <algorithm>
#include <cmath>

namespace pdf2swf {

namespace {

// A sample of the crop covers at most this many device pixels across: an
// image pixel drawn larger is split into replicas, so that the crop needs
// no more than a thin margin around the clip.
constexpr double kCellPixels = 16;
// Grid lines per side of the unit square, at most.
constexpr double kMaxGrid = double(1 << 30);
// Samples of a crop at most; more are thinned out (an image of very fine
// pixels drawn far larger than the page: the clip then holds more of its
// pixels than the raster has).
constexpr double kMaxCropPixels = double(1 << 22);
// A crop whose footprint still exceeds this many rasters (a matrix of
// extreme shear, or pixels beyond any grid) is not drawn.
constexpr double kMaxDrawFactor = 16;

// Replicas per image pixel along one side: `length` device pixels spread
// over n pixels.
double subdivision(double length, int n)
{
    const double perPixel = length / n;
    if (!(perPixel > kCellPixels)) return 1;
    return std::min(std::ceil(perPixel / kCellPixels), std::max(1.0, std::floor(kMaxGrid / n)));
}

void footprint(const double m[6], double box[4])
{
    const double xs[4] = {m[4], m[0] + m[4], m[2] + m[4], m[0] + m[2] + m[4]};
    const double ys[4] = {m[5], m[1] + m[5], m[3] + m[5], m[1] + m[3] + m[5]};
    box[0] = *std::min_element(xs, xs + 4);
    box[1] = *std::min_element(ys, ys + 4);
    box[2] = *std::max_element(xs, xs + 4);
    box[3] = *std::max_element(ys, ys + 4);
}

double area(const double box[4]) { return (box[2] - box[0]) * (box[3] - box[1]); }

bool finite(const double *v, int n)
{
    return std::all_of(v, v + n, [](double x) { return std::isfinite(x); });
}

} // namespace

void ImageCrop::sizeFor(int w, int h, int &outW, int &outH) const
{
    const double fw = (u1 - u0) * w * subdivision(std::hypot(ctm0[0], ctm0[1]), w);
    const double fh = (t1 - t0) * h * subdivision(std::hypot(ctm0[2], ctm0[3]), h);
    // The image's own grid gives whole numbers; a mask of another size
    // takes the samples that cover the same part.
    double cw = std::max(1.0, std::ceil(fw - 1e-6)), ch = std::max(1.0, std::ceil(fh - 1e-6));
    if (cw * ch > kMaxCropPixels) {
        const double f = std::sqrt(cw * ch / kMaxCropPixels);
        cw = std::max(1.0, std::floor(cw / f));
        ch = std::max(1.0, std::floor(ch / f));
    }
    outW = static_cast<int>(cw);
    outH = static_cast<int>(ch);
}

ImageCrop planImageCrop(const double ctm[6], const double clip[4], double rasterArea, int w, int h)
{
    ImageCrop crop;
    std::copy(ctm, ctm + 6, crop.ctm0);
    std::copy(ctm, ctm + 6, crop.ctm);
    crop.width = w;
    crop.height = h;
    if (!finite(ctm, 6)) {
        crop.verdict = ImageCrop::Verdict::Nothing;
        return crop;
    }
    double box[4];
    footprint(ctm, box);
    if (area(box) <= kCropAreaFactor * rasterArea) return crop;

    crop.verdict = ImageCrop::Verdict::Nothing;
    const double det = ctm[0] * ctm[3] - ctm[1] * ctm[2];
    if (!(clip[2] > clip[0] && clip[3] > clip[1]) || !std::isfinite(det) || det == 0 || w <= 0 || h <= 0)
        return crop;
    // The clip's corners in the unit square (t down from the first row).
    double ua = 1, ub = 0, ta = 1, tb = 0;
    for (double x : {clip[0], clip[2]})
        for (double y : {clip[1], clip[3]}) {
            const double dx = x - ctm[4], dy = y - ctm[5];
            const double u = (ctm[3] * dx - ctm[2] * dy) / det;
            const double t = 1 - (ctm[0] * dy - ctm[1] * dx) / det;
            ua = std::min(ua, u);
            ub = std::max(ub, u);
            ta = std::min(ta, t);
            tb = std::max(tb, t);
        }
    ua = std::max(ua, 0.0);
    ub = std::min(ub, 1.0);
    ta = std::max(ta, 0.0);
    tb = std::min(tb, 1.0);
    if (!(ua < ub) || !(ta < tb)) return crop; // nowhere near the clip

    // Widen to whole cells of the grid, one more on each side: the
    // resampled part then lines up with the pixels of the full draw.
    const double nx = w * subdivision(std::hypot(ctm[0], ctm[1]), w);
    const double ny = h * subdivision(std::hypot(ctm[2], ctm[3]), h);
    const double ca = std::max(0.0, std::floor(ua * nx) - 1), cb = std::min(nx, std::ceil(ub * nx) + 1);
    const double ra = std::max(0.0, std::floor(ta * ny) - 1), rb = std::min(ny, std::ceil(tb * ny) + 1);
    crop.u0 = ca / nx;
    crop.u1 = cb / nx;
    crop.t0 = ra / ny;
    crop.t1 = rb / ny;
    crop.sizeFor(w, h, crop.width, crop.height);

    const double su = crop.u1 - crop.u0, st = crop.t1 - crop.t0;
    const double a = crop.u0, b = 1 - crop.t1;
    const double m[6] = {ctm[0] * su, ctm[1] * su, ctm[2] * st, ctm[3] * st, ctm[0] * a + ctm[2] * b + ctm[4],
                         ctm[1] * a + ctm[3] * b + ctm[5]};
    footprint(m, box);
    if (!finite(m, 6) || !(area(box) <= kMaxDrawFactor * rasterArea)) return crop;
    std::copy(m, m + 6, crop.ctm);
    crop.verdict = ImageCrop::Verdict::Part;
    return crop;
}

std::vector<char> cropSamples(Stream *str, int w, int h, int nComps, int nBits, const ImageCrop &crop, int outW,
                              int outH)
{
    const bool wide = nBits == 16; // the reader keeps the high byte of each
    const size_t rowBytes = wide ? size_t(outW) * nComps * 2 : (size_t(outW) * nComps * nBits + 7) / 8;
    std::vector<char> out(rowBytes * outH, 0);

    std::vector<int> column(outW);
    for (int i = 0; i < outW; ++i) {
        const double u = crop.u0 + (i + 0.5) * (crop.u1 - crop.u0) / outW;
        column[i] = std::clamp(static_cast<int>(std::floor(u * w)), 0, w - 1);
    }

    ImageStream image(str, w, nComps, nBits);
    image.reset();
    int at = -1; // the row last read
    const unsigned char *line = nullptr;
    for (int r = 0; r < outH; ++r) {
        const double t = crop.t0 + (r + 0.5) * (crop.t1 - crop.t0) / outH;
        const int row = std::clamp(static_cast<int>(std::floor(t * h)), 0, h - 1);
        if (row > at) {
            for (; at < row - 1; ++at) image.skipLine();
            line = image.getLine();
            at = row;
        }
        if (!line) break; // the data ends: the rest stays zero
        unsigned char *dst = reinterpret_cast<unsigned char *>(out.data()) + rowBytes * r;
        size_t bit = 0;
        for (int i = 0; i < outW; ++i) {
            const unsigned char *p = line + size_t(column[i]) * nComps;
            for (int c = 0; c < nComps; ++c) {
                if (wide) {
                    *dst++ = p[c];
                    *dst++ = 0;
                    continue;
                }
                const unsigned v = p[c] & ((1u << nBits) - 1);
                for (int k = nBits - 1; k >= 0; --k, ++bit)
                    if (v >> k & 1) dst[bit >> 3] |= static_cast<unsigned char>(0x80 >> (bit & 7));
            }
        }
    }
    image.close();
    return out;
}

} // namespace pdf2swf
