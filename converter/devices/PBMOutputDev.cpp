#include "PBMOutputDev.h"

#include <fcntl.h>
#include <unistd.h>

#include <poppler/Dict.h>
#include <poppler/GfxState.h>
#include <poppler/Stream.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "image_limits.h"
#include "image_rgba.h"
#include "tk_trace.h"
#include "wm_settings.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
// Rasters are packed as the canvas reads 32-bit pixels: blue, green, red, 0.
inline uint32_t bgr0(int r, int g, int b) { return (r << 16) | (g << 8) | b; }

inline int round_px(double v) {
    if (!(v == v)) return 0;
    v = std::clamp(v, -1.0e9, 1.0e9);
    return static_cast<int>(v + 0.5);
}

// Samples of a side of n read at every step-th one. Rounding up is done in
// 64 bits: n + step - 1 overflows int for sides near INT_MAX.
inline int kept_samples(int n, int step) {
    return n > 0 ? static_cast<int>((static_cast<long long>(n) + step - 1) / step) : 0;
}

// Image samples to bytes, rounding.
inline int sample_byte(GfxColorComp c) { return static_cast<int>(colToDbl(c) * 65535 + 0.5) >> 8; }

// The part of [lo, hi] inside [0, limit): first pixel and width.
void visible_span(int lo, int hi, int limit, int& start, int& size) {
    size = hi >= limit ? limit - lo : hi - lo + 1;
    start = lo;
    if (lo < 0) {
        size += lo;
        start = 0;
    }
}

// The rows of an RGBA raster, for the picture encoder.
RgbaRowSource rowsOf(const RgbaRaster& raster) {
    return [&raster](int y, unsigned char* out) {
        std::copy_n(raster.pixels.data() + static_cast<size_t>(y) * raster.width * 4,
                    static_cast<size_t>(raster.width) * 4, out);
    };
}

// An RGBA raster (rows from `row`) shrunk to tw x th pixels, each the
// average of the source pixels that fall into it, weighted by alpha.
RgbaRaster shrinkRgba(int w, int h, const RgbaRowSource& row, int tw, int th) {
    RgbaRaster out{tw, th, PixelBytes(static_cast<size_t>(tw) * th * 4)};
    std::vector<unsigned char> line(static_cast<size_t>(w) * 4);
    std::vector<unsigned long long> acc(static_cast<size_t>(tw) * 5);
    std::vector<int> column(w);
    for (int x = 0; x < w; ++x) column[x] = static_cast<int>(static_cast<long long>(x) * tw / w);
    int dy = 0;
    auto flush = [&] {
        unsigned char* o = out.pixels.data() + static_cast<size_t>(dy) * tw * 4;
        for (int i = 0; i < tw; ++i, o += 4) {
            const unsigned long long* a = acc.data() + static_cast<size_t>(i) * 5;
            const unsigned long long n = a[4] ? a[4] : 1, alpha = a[3];
            for (int c = 0; c < 3; ++c) o[c] = static_cast<unsigned char>(alpha ? (a[c] + alpha / 2) / alpha : 0);
            o[3] = static_cast<unsigned char>((alpha + n / 2) / n);
        }
        std::fill(acc.begin(), acc.end(), 0);
    };
    for (int y = 0; y < h; ++y) {
        const int target = static_cast<int>(static_cast<long long>(y) * th / h);
        if (target != dy) {
            flush();
            dy = target;
        }
        row(y, line.data());
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = line.data() + 4 * x;
            unsigned long long* a = acc.data() + static_cast<size_t>(column[x]) * 5;
            a[0] += static_cast<unsigned long long>(p[0]) * p[3];
            a[1] += static_cast<unsigned long long>(p[1]) * p[3];
            a[2] += static_cast<unsigned long long>(p[2]) * p[3];
            a[3] += p[3];
            a[4] += 1;
        }
    }
    flush();
    return out;
}

// A w x h raster shown in `place`, shrunk to no finer than `dpi` there;
// empty when it is no finer already.
RgbaRaster shrunkForPicture(int w, int h, const RgbaRowSource& row, const PlacedPicture& place, double dpi) {
    const int tw = std::clamp(static_cast<int>(std::ceil((place.right - place.left) * dpi / 72)), 1, w);
    const int th = std::clamp(static_cast<int>(std::ceil((place.bottom - place.top) * dpi / 72)), 1, h);
    if (tw == w && th == h) return {};
    return shrinkRgba(w, h, row, tw, th);
}

struct ClipGuard {
    ClipGuard(CBmpProc& c, const BmpRegion& r) : canvas(c) { canvas.AttachClip(&r); }
    ~ClipGuard() { canvas.DetachClip(); }
    CBmpProc& canvas;
};

}  // namespace

double PBMOutputDev::fitting_scale(double width, double height) {
    if (width <= 0 || height <= 0) return 1.0;
    double scale = 1.0;
    scale = std::min(scale, static_cast<double>(CBmpProc::kMaxSide) / width);
    scale = std::min(scale, static_cast<double>(CBmpProc::kMaxSide) / height);
    const double pixels = static_cast<double>(width) * height * scale * scale;
    if (pixels > CBmpProc::kMaxPixels) scale *= std::sqrt(CBmpProc::kMaxPixels / pixels);
    return scale;
}

PBMOutputDev::PBMOutputDev(double pixelsPerPointA) : XOutputDev(pixelsPerPointA) {
    tk_trace(2, "PBMOutputDev::ctor");
}

PBMOutputDev::~PBMOutputDev() = default;

void PBMOutputDev::startPage(int pageNum, GfxState* state, XRef* xrefA) {
    tk_trace(2, "PBMOutputDev::startPage(%d)", pageNum);
    pageNumber_ = pageNum;
    xref = xrefA;
    pageWidth = state ? round_px(state->getPageWidth()) : 0;
    pageHeight = state ? round_px(state->getPageHeight()) : 0;
    // A page beyond the largest canvas is drawn shrunk to fit it.
    canvasScale = pixelsPerPoint * fitting_scale(pageWidth * pixelsPerPoint, pageHeight * pixelsPerPoint);
    const int w = std::max(1, static_cast<int>(pageWidth * canvasScale));
    const int h = std::max(1, static_cast<int>(pageHeight * canvasScale));
    CBmpProc& canvas = page_canvas();
    canvas.Clear();
    if (pageWidth > 0 && pageHeight > 0 && canvas.Create(w, h, 24, nullptr)) canvas.FillRect(kWhite, nullptr);
    canvasWidth = canvas.valid() ? canvas.width() : 0;
    canvasHeight = canvas.valid() ? canvas.height() : 0;
    XOutputDev::startPage(pageNum, state, xref);
}

void PBMOutputDev::skipInlineData(Stream* str, int height, size_t rowBytes) {
    // Reads the image data through, so the content stream resumes after it.
    str->reset();
    unsigned char buf[4096];
    size_t left = rowBytes * static_cast<size_t>(std::max(height, 0));
    while (left > 0) {
        const int want = static_cast<int>(std::min(left, sizeof buf));
        const int got = str->doGetChars(want, buf);
        if (got <= 0) break;
        left -= got;
    }
    str->close();
}

uint32_t* PBMOutputDev::imageBuffer(size_t pixels) {
    // Kept between images: large images would otherwise fault in fresh
    // pages every time. Uninitialised; every pixel is written before use.
    if (pixels > imageCapacity) {
        imageBuf.reset();
        imageCapacity = 0;
        imageBuf = allocateHugePixels(pixels);
        if (!imageBuf) return nullptr;
        imageCapacity = pixels;
    }
    return imageBuf.get();
}

std::vector<unsigned char> PBMOutputDev::turnRaster(const unsigned char* bits, int width,
                                                    int height) {
    const size_t inStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    const size_t outStride = ((static_cast<size_t>(height) + 31) / 32) * 4;
    std::vector<unsigned char> out(outStride * width, 0);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = bits + static_cast<size_t>(y) * inStride;
        const int col = height - 1 - y;
        const unsigned char mask = static_cast<unsigned char>(0x80 >> (col & 7));
        for (int x = 0; x < width; ++x)
            if ((row[x >> 3] >> (7 - (x & 7))) & 1) out[static_cast<size_t>(x) * outStride + (col >> 3)] |= mask;
    }
    return out;
}

bool PBMOutputDev::placeImage(GfxState* state, Placement& at) const {
    double m[6];
    canvasCtm(state, m);
    int xs[4], ys[4];
    const double corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int k = 0; k < 4; ++k) {
        double x, y;
        toCanvas(state, corners[k][0], corners[k][1], &x, &y);
        xs[k] = round_px(x);
        ys[k] = round_px(y);
    }
    visible_span(*std::min_element(xs, xs + 4), *std::max_element(xs, xs + 4), canvasWidth, at.xMin, at.w);
    visible_span(*std::min_element(ys, ys + 4), *std::max_element(ys, ys + 4), canvasHeight, at.yMin, at.h);

    // Orientation from the matrix: which way rows and columns run. An image
    // turned a quarter (its rows run up or down the page) is transposed.
    const double P = m[0] + m[2], Q = m[1] + m[3];
    at.turned = std::fabs(m[1]) > std::fabs(m[0]);
    if (at.turned) {
        at.mirror = Q < 0;
        at.rowsUp = P > 0;
    } else {
        at.mirror = P < 0;
        at.rowsUp = Q > 0;
    }
    return at.w >= 1 && at.h >= 1;
}

bool PBMOutputDev::ownPicturePlace(GfxState* state, const Placement& at, int width, int height, bool inlineImg,
                                   PlacedPicture& place, BmpRect& shown, bool faded) const {
    const bool room = faded ? inFront.size() < ImagePictures::kMaxPerPage : imagePictures.accepting();
    if (!imagesAsPictures || inlineImg || !room || !paintsPlainly(state, faded)) return false;
    if (static_cast<double>(width) * height > kMaxOwnPictureSamples) return false;
    const double* m = state->getCTM();
    const double size = std::max({std::fabs(m[0]), std::fabs(m[1]), std::fabs(m[2]), std::fabs(m[3])});
    const double eps = 1e-4 * size;
    const bool upright = std::fabs(m[1]) <= eps && std::fabs(m[2]) <= eps;
    const bool quarter = std::fabs(m[0]) <= eps && std::fabs(m[3]) <= eps;
    if (!(size > 0) || !(upright || quarter)) return false;
    const double x0 = m[4], x1 = m[4] + m[0] + m[2], y0 = m[5], y1 = m[5] + m[1] + m[3];
    place.left = std::min(x0, x1), place.right = std::max(x0, x1);
    place.top = std::min(y0, y1), place.bottom = std::max(y0, y1);
    // Shown smaller than a point, or reaching off the page.
    if (!(place.right - place.left >= 1 && place.bottom - place.top >= 1)) return false;
    const double slack = 0.5;
    if (place.left < -slack || place.top < -slack || place.right > pageWidth + slack ||
        place.bottom > pageHeight + slack)
        return false;
    // A clip that cuts off no more than a pixel's edge is no cut.
    shown = {at.xMin, at.yMin, at.xMin + at.w, at.yMin + at.h};
    const BmpRect inner{at.xMin + 1, at.yMin + 1, at.xMin + at.w - 1, at.yMin + at.h - 1};
    if (inner.left >= inner.right || inner.top >= inner.bottom || currentClip->contains_rect(inner)) return true;
    // A rectangular clip shows the part of it inside: the picture is cut
    // to that. Any other keeps it in the canvas.
    const BmpRect clipBox = currentClip->extents();
    const BmpRect cut{std::max(shown.left, clipBox.left), std::max(shown.top, clipBox.top),
                      std::min(shown.right, clipBox.right), std::min(shown.bottom, clipBox.bottom)};
    if (cut.right - cut.left < 2 || cut.bottom - cut.top < 2 || !currentClip->contains_rect(cut)) return false;
    shown = cut;
    return true;
}

namespace {
// The part of a w x h raster, painted over canvas `area`, that `shown`
// shows: its first and last columns and rows (exclusive), widened to
// whole raster pixels; `place` becomes the box of that part.
struct RasterCut {
    int x0, y0, x1, y1;
};
RasterCut cutRaster(int w, int h, const BmpRect& area, const BmpRect& shown, PlacedPicture& place) {
    const double aw = area.right - area.left, ah = area.bottom - area.top;
    // The clip's edge may fall a canvas pixel either way of where it cuts.
    const double tx = std::min(0.5, w / aw), ty = std::min(0.5, h / ah);
    RasterCut c{std::clamp(static_cast<int>(std::floor((shown.left - area.left) / aw * w + tx)), 0, w - 1),
                std::clamp(static_cast<int>(std::floor((shown.top - area.top) / ah * h + ty)), 0, h - 1),
                std::clamp(static_cast<int>(std::ceil((shown.right - area.left) / aw * w - tx)), 1, w),
                std::clamp(static_cast<int>(std::ceil((shown.bottom - area.top) / ah * h - ty)), 1, h)};
    c.x1 = std::max(c.x1, c.x0 + 1), c.y1 = std::max(c.y1, c.y0 + 1);
    const double pw = place.right - place.left, ph = place.bottom - place.top;
    const double left = place.left, top = place.top;
    place.left = left + pw * c.x0 / w, place.right = left + pw * c.x1 / w;
    place.top = top + ph * c.y0 / h, place.bottom = top + ph * c.y1 / h;
    return c;
}
bool cuts(const BmpRect& area, const BmpRect& shown) {
    return shown.left != area.left || shown.top != area.top || shown.right != area.right || shown.bottom != area.bottom;
}
}  // namespace

std::vector<unsigned char> PBMOutputDev::plainJpeg(GfxState* state, Stream* str, GfxImageColorMap* colorMap,
                                                   int width, int height, const PlacedPicture& place) const {
    if (str->getKind() != strDCT || colorMap->getBits() != 8) return {};
    const int n = colorMap->getNumPixelComps();
    const GfxColorSpaceMode mode = colorMap->getColorSpace()->getMode();
    if (!((mode == csDeviceGray && n == 1) || (mode == csDeviceRGB && n == 3) ||
          (mode == csICCBased && (n == 1 || n == 3))))
        return {};
    for (int i = 0; i < n; ++i)
        if (colorMap->getDecodeLow(i) != 0 || colorMap->getDecodeHigh(i) != 1) return {};
    if (Dict* dict = str->getDict()) {
        // Parameters of the document's own (a colour transform) are not in
        // the stream: a reader would show other colours.
        for (const char* key : {"DecodeParms", "DP"}) {
            Object parms = dict->lookup(key);
            if (!parms.isNull() && !(parms.isDict() && parms.dictLookup("ColorTransform").isNull())) return {};
        }
    }
    // Mirrored is shown by the shape; turned is not.
    const double* m = state->getCTM();
    if (std::fabs(m[1]) > 0 || std::fabs(m[2]) > 0) return {};
    const double most = kMaxOwnPictureDpi / 72;
    if (width > (place.right - place.left) * most + 1 || height > (place.bottom - place.top) * most + 1) return {};
    Stream* raw = str->getNextStream();
    if (raw == nullptr) return {};
    std::vector<unsigned char> bytes;
    // Far more than a JPEG of kMaxOwnPictureSamples samples holds.
    const size_t limit = static_cast<size_t>(kMaxOwnPictureSamples) * 4;
    raw->reset();
    unsigned char buf[16384];
    int got;
    while ((got = raw->doGetChars(sizeof buf, buf)) > 0) {
        bytes.insert(bytes.end(), buf, buf + got);
        if (bytes.size() > limit) return {};
    }
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return {};
    return bytes;
}

bool PBMOutputDev::drawImageWithAlpha(GfxState* state, Stream* str, int width, int height,
                                      GfxImageColorMap* colorMap, const int* maskColors,
                                      const ImageAlphaSource* alpha) {
    Placement at{};
    if (!painting() || !placeImage(state, at)) return false;
    RgbaRaster raster;
    if (!readImageRgba(str, width, height, colorMap, maskColors, alpha, varnel::kMaxImageRasterSamples, raster))
        return false;
    const RgbaRaster placed = orientRgba(std::move(raster), at.turned, at.mirror, at.rowsUp);
    CBmpProc& canvas = page_canvas();
    PlacedPicture own;
    BmpRect shown{};
    const BmpRect area{at.xMin, at.yMin, at.xMin + at.w, at.yMin + at.h};
    const double opacity = state->getFillOpacity();
    // Half-transparent over text drawn before it, the image goes in front
    // of the text as a picture of its own, faded, and not into the canvas
    // below the text.
    const bool faded = opacity < 0.999;
    const bool asPicture = faded ? opacity > 0 && ownPicturePlace(state, at, width, height, false, own, shown, true) &&
                                       overText(area)
                                 : ownPicturePlace(state, at, width, height, false, own, shown);
    CBmpProc::Snapshot below;
    // Cut by a clip, the picture holds the part shown.
    const bool cut = asPicture && cuts(area, shown);
    const RasterCut part = cut ? cutRaster(placed.width, placed.height, area, shown, own)
                               : RasterCut{0, 0, placed.width, placed.height};
    const int pw = part.x1 - part.x0, ph = part.y1 - part.y0;
    const RgbaRowSource placedRows = [&](int y, unsigned char* out) {
        std::copy_n(placed.pixels.data() + (static_cast<size_t>(y + part.y0) * placed.width + part.x0) * 4,
                    static_cast<size_t>(pw) * 4, out);
    };
    // A raster finer than its picture keeps is shrunk first, and painted
    // from the smaller one too when it is whole.
    const RgbaRaster small = asPicture ? shrunkForPicture(pw, ph, placedRows, own, kMaxOwnPictureDpi)
                                       : RgbaRaster{};
    // What the picture keeps: the shrunk raster, or the part shown.
    const bool shrunk = !small.pixels.empty();
    const int kw = shrunk ? small.width : pw, kh = shrunk ? small.height : ph;
    const RgbaRowSource keptRows = shrunk ? rowsOf(small) : placedRows;
    if (asPicture && faded) {
        const int alpha = static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
        own.picture = encodeRaster(
            kw, kh,
            [&](int y, unsigned char* out) {
                keptRows(y, out);
                for (int x = 0; x < kw; ++x)
                    out[4 * x + 3] = static_cast<unsigned char>((out[4 * x + 3] * alpha + 127) / 255);
            },
            true);
        own.inFront = true;
        if (!own.picture.bytes.empty()) {
            inFront.push_back(std::move(own));
            return true;
        }
    }
    if (asPicture && !faded) {
        settleShapesUnder(area);
        below = canvas.TakeSnapshot(area);
    }
    {
        ClipGuard guard(canvas, *currentClip);
        OpacityGuard fade(canvas, opacity);
        // The placement covers whole pixels of the canvas, as plain images do.
        if (shrunk && !cut)
            canvas.DrawRgba(small.width, small.height, small.pixels.data(), at.xMin, at.yMin, at.w, at.h);
        else
            canvas.DrawRgba(placed.width, placed.height, placed.pixels.data(), at.xMin, at.yMin, at.w, at.h);
    }
    if (asPicture && !faded) {
        own.picture = encodeRaster(kw, kh, keptRows, true);
        if (!own.picture.bytes.empty()) imagePictures.add(std::move(below), std::move(own), canvas);
    }
    return true;
}

void PBMOutputDev::drawMaskedImage(GfxState* state, Object*, Stream* str, int width, int height,
                                   GfxImageColorMap* colorMap, bool, Stream* maskStr, int maskWidth,
                                   int maskHeight, bool maskInvert, bool) {
    tk_trace(2, "PBMOutputDev::drawMaskedImage(%d, %d)", width, height);
    ImageAlphaSource alpha;
    alpha.stream = maskStr;
    alpha.width = maskWidth;
    alpha.height = maskHeight;
    alpha.invert = maskInvert;
    drawImageWithAlpha(state, str, width, height, colorMap, nullptr, &alpha);
}

void PBMOutputDev::drawSoftMaskedImage(GfxState* state, Object*, Stream* str, int width, int height,
                                       GfxImageColorMap* colorMap, bool, Stream* maskStr, int maskWidth,
                                       int maskHeight, GfxImageColorMap* maskColorMap, bool) {
    tk_trace(2, "PBMOutputDev::drawSoftMaskedImage(%d, %d)", width, height);
    ImageAlphaSource alpha;
    alpha.stream = maskStr;
    alpha.width = maskWidth;
    alpha.height = maskHeight;
    alpha.softMaskColours = maskColorMap;
    drawImageWithAlpha(state, str, width, height, colorMap, nullptr, &alpha);
}

void PBMOutputDev::drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                             GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                             bool inlineImg) {
    tk_trace(2, "PBMOutputDev::drawImage(%d, %d)", width, height);
    const int nComps = colorMap->getNumPixelComps();
    const int nBits = colorMap->getBits();
    if (painting() && state->getFillOpacity() < 1) {
        if (!drawImageWithAlpha(state, str, width, height, colorMap, maskColors, nullptr) && inlineImg)
            skipInlineData(str, height, (static_cast<size_t>(nComps) * nBits * width + 7) / 8);
        return;
    }
    Placement at{};
    const bool placed = painting() && placeImage(state, at);
    const int xMin = at.xMin, yMin = at.yMin, w = at.w, h = at.h;
    const bool turned = at.turned, mirror = at.mirror, rowsUp = at.rowsUp;

    // Images beyond kMaxImageRasterSamples samples are read with every step-th row
    // and column only: the page shows them far smaller anyway, and a hostile
    // size must not allocate gigabytes.
    const int step = varnel::samplingStep(width, height, varnel::kMaxImageRasterSamples);
    const int iw = kept_samples(width, step), ih = kept_samples(height, step);
    const size_t pixels = static_cast<size_t>(iw) * ih;
    // The core's image stream cannot hold a row whose byte length overflows
    // int (it would also complain on the console): such an image paints nothing.
    const long long rowBits = static_cast<long long>(width) * nComps * nBits;
    const bool readable = nComps > 0 && nBits > 0 && rowBits <= INT_MAX - 64;
    uint32_t* raster = placed && readable && w >= 1 && h >= 1 && pixels > 0 ? imageBuffer(pixels) : nullptr;
    if (raster == nullptr) {
        if (inlineImg)
            skipInlineData(str, height, (static_cast<size_t>(nComps) * nBits * width + 7) / 8);
        return;
    }

    // One-component images of up to 8 bits go through a table.
    std::vector<uint32_t> table;
    if (nComps == 1 && nBits <= 8) {
        table.resize(1u << nBits);
        for (int v = 0; v < (1 << nBits); ++v) {
            unsigned char pix = static_cast<unsigned char>(v);
            GfxRGB rgb;
            colorMap->getRGB(&pix, &rgb);
            table[v] = bgr0(sample_byte(rgb.r), sample_byte(rgb.g), sample_byte(rgb.b));
        }
    }

    // Raster size as painted: a turned image has its source rows as columns.
    const int rw = turned ? ih : iw, rh = turned ? iw : ih;
    ImageStream imgStr(str, width, nComps, nBits);
    imgStr.reset();
    // A turned image's source rows become raster columns; they are gathered
    // in bands of rows so the transposed writes stay close together.
    constexpr int kBand = 64;
    std::vector<uint32_t> band(turned ? static_cast<size_t>(iw) * kBand : 0);
    int bandStart = 0, bandRows = 0;
    auto flushBand = [&] {
        for (int x = 0; x < iw; ++x) {
            // Source column x runs down the page, or up when mirrored; raster
            // rows are stored bottom-up.
            const int top = mirror ? iw - 1 - x : x;
            uint32_t* dst = raster + static_cast<size_t>(rh - 1 - top) * rw;
            for (int k = 0; k < bandRows; ++k) {
                const int r = bandStart + k;
                dst[rowsUp ? ih - 1 - r : r] = band[static_cast<size_t>(k) * iw + x];
            }
        }
        bandStart += bandRows;
        bandRows = 0;
    };
    auto rowOut = [&](int r) {
        return turned ? band.data() + static_cast<size_t>(bandRows) * iw
                      : raster + static_cast<size_t>(rowsUp ? r : ih - 1 - r) * iw;
    };
    auto rowDone = [&] {
        if (turned && ++bandRows == kBand) flushBand();
    };
    const bool lineColours = table.empty() && maskColors == nullptr && colorMap->useRGBLine();
    std::vector<unsigned char> gathered(lineColours && step > 1 ? static_cast<size_t>(iw) * nComps : 0);
    int r = 0;  // next raster row, in source order
    for (int sr = 0; sr < height && r < ih; ++sr) {
        const unsigned char* line = imgStr.getLine();
        if (line == nullptr) break;
        // Where the data ends, the rows still missing are left out instead
        // of being walked through one by one.
        const bool ended = str->lookChar() == EOF;
        if (sr % step == 0 && lineColours) {
            // The colour map converts a whole row at a time, through its
            // lookup tables; it may rewrite the samples it is given.
            unsigned char* samples = const_cast<unsigned char*>(line);
            if (step > 1) {
                for (int x = 0; x < iw; ++x)
                    std::copy_n(line + static_cast<size_t>(x) * step * nComps, nComps,
                                gathered.data() + static_cast<size_t>(x) * nComps);
                samples = gathered.data();
            }
            uint32_t* out = rowOut(r);
            colorMap->getRGBLine(samples, reinterpret_cast<unsigned int*>(out), iw);
            // Exact white is the canvas's transparent colour: keep it visible.
            std::replace(out, out + iw, kWhite, bgr0(255, 255, 250));
            rowDone();
            ++r;
        } else if (sr % step == 0) {
            uint32_t* out = rowOut(r);
            for (int x = 0; x < iw; ++x) {
                const unsigned char* p = line + static_cast<size_t>(x) * step * nComps;
                uint32_t px;
                if (!table.empty()) {
                    px = table[p[0]];
                } else {
                    GfxRGB rgb;
                    colorMap->getRGB(p, &rgb);
                    px = bgr0(sample_byte(rgb.r), sample_byte(rgb.g), sample_byte(rgb.b));
                }
                // Exact white is the canvas's transparent colour: keep it visible.
                if (px == kWhite) px = bgr0(255, 255, 250);
                if (maskColors) {
                    bool keyed = true;
                    for (int c = 0; c < nComps && keyed; ++c)
                        keyed = p[c] >= maskColors[2 * c] && p[c] <= maskColors[2 * c + 1];
                    // Colour-keyed pixels are masked out: transparent on the canvas.
                    if (keyed) px = kWhite;
                }
                out[x] = px;
            }
            rowDone();
            ++r;
        }
        if (ended) break;
    }
    for (; r < ih; ++r) {
        std::fill_n(rowOut(r), iw, kWhite);
        rowDone();
    }
    if (bandRows > 0) flushBand();
    imgStr.close();

    if (mirror && !turned)
        for (int r = 0; r < ih; ++r) {
            uint32_t* row = raster + static_cast<size_t>(r) * iw;
            std::reverse(row, row + iw);
        }

    CBmpProc& canvas = page_canvas();
    PlacedPicture own;
    BmpRect shown{};
    const bool asPicture = ownPicturePlace(state, at, width, height, inlineImg, own, shown);
    const BmpRect area{xMin, yMin, xMin + w, yMin + h};
    // Cut by a clip, the picture holds the part shown.
    const bool cut = asPicture && cuts(area, shown);
    const RasterCut part = cut ? cutRaster(rw, rh, area, shown, own) : RasterCut{0, 0, rw, rh};
    const int pw = part.x1 - part.x0, ph = part.y1 - part.y0;
    // The raster as a picture shows it: its white is the canvas's "nothing
    // here", so colour-keyed pixels are see-through and the near white
    // that stood in for white is white again.
    const bool keyed = maskColors != nullptr;
    const RgbaRowSource rasterRows = [&](int y, unsigned char* out) {
        const uint32_t* row = raster + static_cast<size_t>(rh - 1 - (y + part.y0)) * rw + part.x0;
        for (int x = 0; x < pw; ++x, out += 4) {
            uint32_t px = row[x];
            if (px == kWhite && keyed) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            if (px == bgr0(255, 255, 250)) px = kWhite;
            out[0] = static_cast<unsigned char>(px >> 16);
            out[1] = static_cast<unsigned char>(px >> 8);
            out[2] = static_cast<unsigned char>(px);
            out[3] = 255;
        }
    };
    std::vector<unsigned char> jpeg = asPicture && !cut ? plainJpeg(state, str, colorMap, width, height, own)
                                                        : std::vector<unsigned char>{};
    // A raster finer than its picture keeps is shrunk first, and painted
    // from the smaller one too when it is whole.
    const RgbaRaster small = asPicture && jpeg.empty()
                                 ? shrunkForPicture(pw, ph, rasterRows, own, kMaxOwnPictureDpi)
                                 : RgbaRaster{};
    CBmpProc::Snapshot below;
    if (asPicture) {
        // Shapes under the image go into the canvas first, so that what is
        // kept below it is whole.
        settleShapesUnder(area);
        below = canvas.TakeSnapshot(area);
    }
    {
        ClipGuard guard(canvas, *currentClip);
        if (!small.pixels.empty() && !cut)
            canvas.DrawRgba(small.width, small.height, small.pixels.data(), xMin, yMin, w, h);
        else
            canvas.DrawImage(32, 0, rw, rh, raster, xMin, yMin, w, h);
    }
    if (!asPicture) return;
    if (!jpeg.empty()) {
        const double* m = state->getCTM();
        own.picture.format = EncodedPicture::Format::jpeg;
        own.picture.width = width;
        own.picture.height = height;
        own.picture.bytes = std::move(jpeg);
        own.picture.flipH = m[0] < 0;
        own.picture.flipV = m[3] > 0;
    } else {
        own.picture = !small.pixels.empty() ? encodeRaster(small.width, small.height, rowsOf(small), keyed)
                                 : encodeRaster(pw, ph, rasterRows, keyed);
    }
    if (!own.picture.bytes.empty()) imagePictures.add(std::move(below), std::move(own), canvas);
}

void PBMOutputDev::dumpMaskStream(Stream* str) {
    const char* folder = settings().maskDumpFolder;
    if (folder == nullptr || *folder == '\0') return;
    Stream* raw = str->getNextStream();
    if (raw == nullptr) return;
    char name[4096];
    const int len = std::snprintf(name, sizeof name, "%s/mask-%03d.jpg", folder, imageCounter);
    ++imageCounter;
    if (len <= 0 || static_cast<size_t>(len) >= sizeof name) return;
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    raw->reset();
    unsigned char buf[4096];
    int got;
    bool good = true;
    while (good && (got = raw->doGetChars(sizeof buf, buf)) > 0) good = ::write(fd, buf, got) == got;
    ::close(fd);
}

void PBMOutputDev::drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height,
                                 bool invert, bool interpolate, bool inlineImg) {
    tk_trace(2, "PBMOutputDev::drawImageMask(%d, %d, %d)", width, height, invert);
    const size_t rowBytes = (static_cast<size_t>(std::max(width, 0)) + 7) / 8;
    auto skip = [&] {
        if (inlineImg) skipInlineData(str, height, rowBytes);
    };
    if (!painting()) return skip();
    double m[6];
    canvasCtm(state, m);
    if (std::fabs(m[0] * m[3] - m[1] * m[2]) < 1e-6 || width <= 0 || height <= 0) return skip();

    const bool turned = std::fabs(m[1]) > std::fabs(m[0]);
    double xScale, yScale, xShear, yShear;
    if (turned) {
        xScale = -m[1];
        yScale = m[0] * m[3] / m[1] - m[2];
        xShear = m[3] / yScale;
        yShear = -m[0] / m[1];
    } else {
        xScale = m[0];
        yScale = m[1] * m[2] / m[0] - m[3];
        xShear = -m[2] / yScale;
        yShear = m[1] / m[0];
    }
    const int tx = round_px(m[2] + m[4]), ty = round_px(m[3] + m[5]);
    const double absX = std::min(std::fabs(xScale), 1.0e9), absY = std::min(std::fabs(yScale), 1.0e9);
    const int scaledWidth = static_cast<int>(std::ceil(absX));
    const int scaledHeight = static_cast<int>(std::ceil(absY));
    const int xSign = xScale < 0 ? -1 : 1, ySign = yScale < 0 ? -1 : 1;

    // Corners relative to (tx, ty), then into device space.
    int cxs[4], cys[4];
    cxs[0] = 0, cys[0] = 0;
    cxs[1] = xSign * (scaledWidth - 1);
    cys[1] = round_px(yShear * cxs[1]);
    cxs[2] = round_px(xShear * ySign * (scaledHeight - 1));
    cys[2] = ySign * (scaledHeight - 1) + round_px(yShear * cxs[2]);
    cxs[3] = cxs[1] + cxs[2];
    cys[3] = ySign * (scaledHeight - 1) + round_px(yShear * cxs[3]);
    for (int k = 0; k < 4; ++k) {
        const int x = cxs[k], y = cys[k];
        cxs[k] = turned ? tx + y : tx + x;
        cys[k] = turned ? ty - x : ty + y;
    }
    int cx0, cw, cy0, ch;
    visible_span(*std::min_element(cxs, cxs + 4), *std::max_element(cxs, cxs + 4), canvasWidth, cx0, cw);
    visible_span(*std::min_element(cys, cys + 4), *std::max_element(cys, cys + 4), canvasHeight, cy0, ch);
    if (scaledWidth < 1 || scaledHeight < 1 || cw < 1 || ch < 1) return skip();

    double dx, dy, ex, ey;
    state->transformDelta(1, 0, &dx, &dy);
    state->transformDelta(1, 1, &ex, &ey);
    const bool turn = std::fabs(dy) > std::fabs(dx);
    const bool rowsDown = turn ? ex > 0 : ey > 0;

    GfxRGB rgb;
    state->getFillRGB(&rgb);
    uint32_t fillBgr = packColour(rgb);
    if (fillBgr == 0xFFFFFF) fillBgr = 0xF0FFFF;  // white would be left out

    if (str->getKind() == strDCT && !inlineImg) dumpMaskStream(str);

    // The mask stays one bit per sample: rows padded to 32 bits, stored
    // bottom-up, a set bit meaning "paint" (the canvas's 1-bit layout).
    // Masks beyond kMaxMaskRasterSamples keep every step-th row and column only.
    const int step = varnel::samplingStep(width, height, varnel::kMaxMaskRasterSamples);
    const int mw = kept_samples(width, step), mh = kept_samples(height, step);
    const size_t stride = ((static_cast<size_t>(mw) + 31) / 32) * 4;
    std::vector<unsigned char> bits;
    try {
        bits.assign(stride * mh, 0);
    } catch (const std::bad_alloc&) {
        return skip();
    }
    str->reset();
    if (step == 1) {
        for (int r = 0; r < height; ++r) {
            unsigned char* row = bits.data() + static_cast<size_t>(height - 1 - r) * stride;
            const int got = str->doGetChars(static_cast<int>(rowBytes), row);
            if (got < static_cast<int>(rowBytes)) {  // the rest stays unpainted
                std::fill(row, row + rowBytes, 0);
                break;
            }
            if (!invert)
                for (size_t k = 0; k < rowBytes; ++k) row[k] = static_cast<unsigned char>(~row[k]);
        }
    } else {
        // Rows are read through in pieces (one can be hundreds of megabytes);
        // only every step-th sample of every step-th row is kept.
        unsigned char chunk[16384];
        bool ended = false;
        for (int r = 0; r < height && !ended; ++r) {
            const bool kept = r % step == 0;
            unsigned char* row = kept ? bits.data() + static_cast<size_t>(mh - 1 - r / step) * stride : nullptr;
            for (size_t done = 0; done < rowBytes;) {
                const int want = static_cast<int>(std::min(rowBytes - done, sizeof chunk));
                const int got = str->doGetChars(want, chunk);
                if (got < want) {  // the rest stays unpainted
                    if (row) std::fill(row, row + stride, 0);
                    ended = true;
                    break;
                }
                if (row) {
                    // First kept sample in this piece: a multiple of step.
                    const long long first = static_cast<long long>(done) * 8;
                    const long long end = std::min<long long>(first + 8LL * got, width);
                    for (long long x = (first + step - 1) / step * step; x < end; x += step) {
                        const int v = (chunk[(x - first) >> 3] >> (7 - (x & 7))) & 1;
                        if (v == static_cast<int>(invert)) {
                            const long long k = x / step;
                            row[k >> 3] |= static_cast<unsigned char>(0x80 >> (k & 7));
                        }
                    }
                }
                done += static_cast<size_t>(got);
            }
        }
    }
    str->close();

    CBmpProc& canvas = page_canvas();
    int rw = mw, rh = mh;
    if (turn) {
        bits = turnRaster(bits.data(), mw, mh);
        std::swap(rw, rh);
    }
    const size_t rowSize = ((static_cast<size_t>(rw) + 31) / 32) * 4;
    if (rowsDown)
        for (int i = 0, j = rh - 1; i < j; ++i, --j)
            std::swap_ranges(bits.begin() + static_cast<size_t>(i) * rowSize,
                             bits.begin() + static_cast<size_t>(i + 1) * rowSize,
                             bits.begin() + static_cast<size_t>(j) * rowSize);
    ClipGuard guard(canvas, *currentClip);
    canvas.DrawImage(1, fillBgr, rw, rh, bits.data(), cx0, cy0, cw, ch);
}

void PBMOutputDev::paintGlyph(GfxState* state, double x, double y, CharCode cid) {
    // Render modes 3 and 7 draw nothing.
    if (!painting() || (state->getRender() & 3) == 3) return;
    const std::vector<GlyphOutlines::Contour> contours = glyphs.outline(state, xref, cid);
    if (contours.empty()) return;
    // Ems of the glyph to user space: the font size and horizontal scaling
    // along the text matrix, from the glyph's origin.
    const double* tm = state->getTextMat();
    const double size = state->getFontSize(), scaleX = size * state->getHorizScaling();
    std::vector<BmpPoint> polygon;
    for (const GlyphOutlines::Contour& c : contours) {
        if (c.empty()) continue;
        const size_t start = polygon.size();
        for (const GlyphOutlines::Point& p : c) {
            const double tx = p.x * scaleX, ty = p.y * size;
            double cx, cy;
            toCanvas(state, x + tm[0] * tx + tm[2] * ty, y + tm[1] * tx + tm[3] * ty, &cx, &cy);
            polygon.push_back({static_cast<int>(std::lround(std::clamp(cx, -1e6, 1e6))),
                               static_cast<int>(std::lround(std::clamp(cy, -1e6, 1e6)))});
        }
        // Each contour closed, then back to the first point: the edges
        // there and back cancel, so one polygon fills every contour.
        polygon.push_back(polygon[start]);
        polygon.push_back(polygon.front());
    }
    GfxRGB rgb;
    state->getFillRGB(&rgb);
    const uint32_t colour = packColour(rgb);
    CBmpProc& canvas = page_canvas();
    ClipGuard guard(canvas, *currentClip);
    OpacityGuard faded(canvas, state->getFillOpacity());
    canvas.FillPolygon(polygon.data(), static_cast<int>(polygon.size()), CBmpProc::kWinding, colour);
}
