/*
 * Samples an image and its optional mask onto one shared output grid and merges them into straight
 * RGBA bytes. The grid and step are fixed first; then the colour stream is read, writing colour
 * and colour-key alpha, and is closed before the mask stream is opened to lower that alpha. Both
 * passes share one helper that maps output positions to source positions and one that hands out
 * rows in reading order. A separate function turns or mirrors a finished raster.
 */
#include "image_rgba.h"

#include <poppler/GfxState.h>
#include <poppler/Stream.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "image_limits.h"

namespace {

// Which source sample each of n kept samples of an output side of
// `outSide` comes from, for a source side of `srcSide`.
std::vector<int> source_index(int kept, int step, int outSide, int srcSide) {
    // Requires kept to be outSide / step rounded up, so that k * step stays below outSide and the
    // result below srcSide. With outSide 600, step 2 and srcSide 300, entry 10 is 10 * 2 * 300 /
    // 600 = 10; with srcSide 1 each entry is 0. The product is taken in long long because it can
    // exceed int.
    std::vector<int> idx(kept);
    for (int k = 0; k < kept; ++k)
        idx[k] = static_cast<int>(static_cast<long long>(k) * step * srcSide / outSide);
    return idx;
}

// Bytes of a sample after the colour map, for one-component samples of up
// to 8 bits: a table instead of a colour conversion per pixel.
template <class Get>
std::vector<unsigned int> one_component_table(int bits, Get get) {
    std::vector<unsigned int> table;
    if (bits > 8) return table;
    table.resize(1u << bits);
    for (unsigned v = 0; v < table.size(); ++v) table[v] = get(static_cast<unsigned char>(v));
    return table;
}

inline unsigned char to_byte(GfxColorComp c) { return static_cast<unsigned char>(colToByte(c)); }

bool row_fits(int width, int comps, int bits) {
    // Zero components, which is what a null colour map gives, fail here. The product is widened
    // first so that an oversized row is refused instead of overflowing int.
    return comps > 0 && bits > 0 && width > 0 && static_cast<long long>(width) * comps * bits <= INT_MAX - 64;
}

// Walks a stream's rows in order, handing each kept output row the source
// row it samples. Rows past the end of the data leave `missing` called.
template <class Row, class Missing>
void walk_rows(ImageStream& img, int srcHeight, const std::vector<int>& rowOf, Row onRow, Missing missing) {
    // `have` is the source row held in `line`, -1 before the first read. `rowOf` must not
    // decrease, since rows are only read forwards: for 0, 0, 2 the first row is read once and
    // handed out twice, then two more are read and only the second is used.
    int have = -1;
    unsigned char* line = nullptr;
    for (size_t k = 0; k < rowOf.size(); ++k) {
        while (have < rowOf[k] && have < srcHeight) {
            line = img.getLine();
            if (line == nullptr) break;
            ++have;
        }
        // Once a read returns null, this k and the ones after it go to `missing` and the walk
        // ends.
        if (line == nullptr || have != rowOf[k]) {
            for (; k < rowOf.size(); ++k) missing(static_cast<int>(k));
            return;
        }
        onRow(static_cast<int>(k), line);
    }
}

}  // namespace

bool readImageRgba(Stream* str, int width, int height, GfxImageColorMap* colorMap, const int* maskColors,
                   const ImageAlphaSource* alpha, double maxSamples, RgbaRaster& out) {
    out = RgbaRaster{};
    const int nComps = colorMap ? colorMap->getNumPixelComps() : 0;
    const int nBits = colorMap ? colorMap->getBits() : 0;
    if (!row_fits(width, nComps, nBits) || height <= 0) return false;
    const bool soft = alpha && alpha->softMaskColours;
    // A mask with no stream, an empty size or an oversized row is ignored, and the image comes out
    // with its own alpha only.
    const bool hasMask = alpha && alpha->stream && alpha->width > 0 && alpha->height > 0 &&
                         row_fits(alpha->width, 1, soft ? alpha->softMaskColours->getBits() : 1);

    // A 1 by 1 image under a 600 by 400 mask gives a 600 by 400 grid, in which each position reads
    // the image's single pixel.
    const int W = hasMask ? std::max(width, alpha->width) : width;
    const int H = hasMask ? std::max(height, alpha->height) : height;
    const int step = varnel::samplingStep(W, H, maxSamples);
    // Rounded up so that a partial last step still gives a pixel: 1001 columns at step 2 keep 501.
    const int ow = static_cast<int>((static_cast<long long>(W) + step - 1) / step);
    const int oh = static_cast<int>((static_cast<long long>(H) + step - 1) / step);
    try {
        // Filling with 255 makes the pixels opaque from the start; the passes below only lower
        // alpha.
        out.pixels.assign(static_cast<size_t>(ow) * oh * 4, 255);
    } catch (const std::bad_alloc&) {
        return false;
    }
    out.width = ow;
    out.height = oh;

    // Colour, and the colour key as alpha.
    {
        const std::vector<int> cols = source_index(ow, step, W, width);
        const std::vector<int> rows = source_index(oh, step, H, height);
        const bool wholeLines = colorMap->useRGBLine() && step == 1 && W == width;
        std::vector<unsigned int> rgb(wholeLines ? static_cast<size_t>(width) : 0);
        const std::vector<unsigned int> table =
            nComps == 1 ? one_component_table(nBits, [&](unsigned char v) {
                GfxRGB c;
                colorMap->getRGB(&v, &c);
                return (unsigned(to_byte(c.r)) << 16) | (unsigned(to_byte(c.g)) << 8) | to_byte(c.b);
            })
                        : std::vector<unsigned int>();
        auto colourAt = [&](unsigned char* line, int x) -> unsigned int {
            if (wholeLines) return rgb[x];
            unsigned char* p = line + static_cast<size_t>(x) * nComps;
            if (!table.empty()) return table[p[0]];
            GfxRGB c;
            colorMap->getRGB(p, &c);
            return (unsigned(to_byte(c.r)) << 16) | (unsigned(to_byte(c.g)) << 8) | to_byte(c.b);
        };
        ImageStream img(str, width, nComps, nBits);
        img.reset();
        walk_rows(
            img, height, rows,
            [&](int k, unsigned char* line) {
                if (wholeLines) colorMap->getRGBLine(line, rgb.data(), width);
                unsigned char* o = out.pixels.data() + static_cast<size_t>(k) * ow * 4;
                for (int x = 0; x < ow; ++x, o += 4) {
                    const unsigned int c = colourAt(line, cols[x]);
                    o[0] = static_cast<unsigned char>(c >> 16);
                    o[1] = static_cast<unsigned char>(c >> 8);
                    o[2] = static_cast<unsigned char>(c);
                    if (maskColors) {
                        // The key is tested on the samples as read, not on the converted colour,
                        // and both bounds are inclusive. With one component and the pair 10, 20, a
                        // sample of 20 turns transparent and 21 stays opaque; with more components
                        // all must be in range.
                        const unsigned char* p = line + static_cast<size_t>(cols[x]) * nComps;
                        bool keyed = true;
                        for (int c2 = 0; c2 < nComps && keyed; ++c2)
                            keyed = p[c2] >= maskColors[2 * c2] && p[c2] <= maskColors[2 * c2 + 1];
                        if (keyed) o[3] = 0;
                    }
                }
            },
            // Rows the data does not hold are left out, as a short image shows.
            [&](int k) {
                unsigned char* o = out.pixels.data() + static_cast<size_t>(k) * ow * 4;
                for (int x = 0; x < ow; ++x) o[4 * x + 3] = 0;
            });
        img.close();
    }
    if (!hasMask) return true;

    // The mask's alpha at the same positions.
    const int mw = alpha->width, mh = alpha->height;
    const std::vector<int> cols = source_index(ow, step, W, mw);
    const std::vector<int> rows = source_index(oh, step, H, mh);
    const int maskBits = soft ? alpha->softMaskColours->getBits() : 1;
    const std::vector<unsigned int> grayTable =
        soft ? one_component_table(maskBits, [&](unsigned char v) {
            GfxGray g;
            alpha->softMaskColours->getGray(&v, &g);
            return static_cast<unsigned int>(to_byte(g));
        })
             : std::vector<unsigned int>();
    ImageStream img(alpha->stream, mw, 1, maskBits);
    img.reset();
    // With `invert` false, samples of 0 keep their alpha and samples of 1 clear it; with `invert`
    // true it is the reverse.
    const unsigned char shown = alpha->invert ? 1 : 0;
    walk_rows(
        img, mh, rows,
        [&](int k, unsigned char* line) {
            unsigned char* o = out.pixels.data() + static_cast<size_t>(k) * ow * 4 + 3;
            // The mask's gray scales the alpha already there, so a keyed-out pixel stays 0
            // whatever the mask holds: 255 * 128 / 255 = 128, but 0 * 128 / 255 = 0.
            if (soft) {
                for (int x = 0; x < ow; ++x, o += 4) {
                    unsigned int g;
                    if (!grayTable.empty()) {
                        g = grayTable[line[cols[x]]];
                    } else {
                        GfxGray gg;
                        alpha->softMaskColours->getGray(line + cols[x], &gg);
                        g = to_byte(gg);
                    }
                    *o = static_cast<unsigned char>(*o * g / 255);
                }
            } else {
                for (int x = 0; x < ow; ++x, o += 4)
                    if (line[cols[x]] != shown) *o = 0;
            }
        },
        [&](int k) {
            unsigned char* o = out.pixels.data() + static_cast<size_t>(k) * ow * 4;
            for (int x = 0; x < ow; ++x) o[4 * x + 3] = 0;
        });
    img.close();
    return true;
}

RgbaRaster orientRgba(RgbaRaster src, bool turned, bool mirror, bool flip) {
    // Without a quarter turn the pixels are swapped in place: no second
    // raster of the image's size.
    if (!turned) {
        unsigned char* px = src.pixels.data();
        const size_t row = static_cast<size_t>(src.width) * 4;
        for (int r = 0; r < src.height && mirror; ++r) {
            unsigned char* line = px + r * row;
            for (int a = 0, b = src.width - 1; a < b; ++a, --b)
                std::swap_ranges(line + 4 * a, line + 4 * a + 4, line + 4 * b);
        }
        for (int i = 0, j = src.height - 1; flip && i < j; ++i, --j)
            std::swap_ranges(px + i * row, px + (i + 1) * row, px + j * row);
        return src;
    }
    RgbaRaster out;
    out.width = turned ? src.height : src.width;
    out.height = turned ? src.width : src.height;
    out.pixels.resize(src.pixels.size());
    const unsigned char* s = src.pixels.data();
    unsigned char* d = out.pixels.data();
    for (int r = 0; r < src.height; ++r) {
        const int rr = flip ? src.height - 1 - r : r;
        for (int x = 0; x < src.width; ++x) {
            const int xx = mirror ? src.width - 1 - x : x;
            // The source column becomes the output row and the source row the output column. For a
            // source 3 wide and 2 high, the pixel at x 2, r 1 goes to 2 * 2 + 1 = 5, the last
            // place of the result; with `flip` rr is 0 and it goes to 4.
            const size_t at = turned ? static_cast<size_t>(xx) * out.width + rr : static_cast<size_t>(rr) * out.width + xx;
            std::memcpy(d + at * 4, s + (static_cast<size_t>(r) * src.width + x) * 4, 4);
        }
    }
    return out;
}
