/*
 * Turns rows of pixels into PNG or JPEG bytes, choosing the format from the pixels themselves.
 * encodeRaster packs byte rows into words and hands them to encodeWords, which numbers the colours
 * with a ColourSet in a first pass. Up to 256 colours give a palette PNG, more with some
 * transparency an RGBA PNG, and more without it a JPEG. Rows are pulled from the caller's source,
 * from the top again for each pass, so the source must give the same pixels whenever it is asked
 * for a row.
 */
#include "picture_encoder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "jpeg_encoder.h"

namespace {

// A set of at most a few hundred colours: open addressing in a table twice
// the limit's size, rounded up to a power of two.
class ColourSet {
public:
    // With limit 256 the loop stops at 1024, the first power of two not below 514. At least half
    // the slots stay free, so the probing in insert reaches an unused slot and ends; the limit
    // passed there must not exceed this one.
    explicit ColourSet(size_t limit) {
        size_t n = 16;
        while (n < 2 * limit + 2) n <<= 1;
        slots_.assign(n, 0);
        used_.assign(n, 0);
        index_.assign(n, 0);
        mask_ = n - 1;
    }
    // The colour's index in order of first appearance; -1 when it is new
    // and the set already holds `limit`.
    int insert(uint32_t c, size_t limit) {
        // Runs of one colour skip the table. The count is checked because last_ starts at 0, which
        // is also a valid colour, fully transparent black.
        if (c == last_ && count_ > 0) return lastIndex_;
        size_t i = (c * 2654435761u) & mask_;
        while (used_[i]) {
            if (slots_[i] == c) {
                last_ = c;
                return lastIndex_ = index_[i];
            }
            i = (i + 1) & mask_;
        }
        if (count_ == limit) return -1;
        used_[i] = 1;
        slots_[i] = c;
        index_[i] = static_cast<int>(count_);
        ++count_;
        last_ = c;
        order_.push_back(c);
        return lastIndex_ = index_[i];
    }
    const std::vector<uint32_t>& colours() const { return order_; }

private:
    std::vector<uint32_t> slots_;
    std::vector<unsigned char> used_;
    std::vector<int> index_;
    // Colours by index, so the list serves directly as the PNG palette.
    std::vector<uint32_t> order_;
    size_t mask_ = 0, count_ = 0;
    uint32_t last_ = 0;
    int lastIndex_ = 0;
};

// Gives 0xAARRGGBB. Without alpha the fourth byte is ignored and the pixel counts as opaque: bytes
// 255, 128, 0 become 0xFFFF8000.
inline uint32_t pack(const unsigned char* p, bool hasAlpha) {
    return (static_cast<uint32_t>(hasAlpha ? p[3] : 255) << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
}

struct PngSink {
    std::vector<unsigned char>* out;
    std::jmp_buf failed;
};

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), data, data + length);
}
void pngFlush(png_structp) {}
// libpng requires that an error handler not return, so this jumps back to the setjmp in writePng.
void pngError(png_structp png, png_const_charp) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    std::longjmp(sink->failed, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// Writes the PNG; rows come from `fill` (already in the PNG's layout).
// Returns no bytes when the library fails (out of memory).
std::vector<unsigned char> writePng(int width, int height, int colourType, int bitDepth,
                                    const std::vector<uint32_t>* palette,
                                    const std::function<void(int, unsigned char*)>& fill, size_t rowBytes) {
    std::vector<unsigned char> out;
    PngSink sink{&out, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, pngError, pngWarning);
    if (png == nullptr) return {};
    png_infop info = png_create_info_struct(png);
    std::vector<unsigned char> row(rowBytes);
    // Reached again with a nonzero value after pngError; the bytes written so far are dropped.
    if (info == nullptr || setjmp(sink.failed)) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &sink, pngWrite, pngFlush);
    png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Palette rows compress best unfiltered; a middle level keeps the
    // encoding quick on page-sized pictures.
    png_set_compression_level(png, 6);
    if (palette) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        std::vector<png_color> entries;
        std::vector<png_byte> alphas;
        bool anyAlpha = false;
        for (uint32_t c : *palette) {
            entries.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
            alphas.push_back(static_cast<png_byte>(c >> 24));
            anyAlpha = anyAlpha || (c >> 24) != 255;
        }
        png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
        // An opaque palette needs no tRNS chunk, as PNG takes missing entries as 255.
        if (anyAlpha) png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    } else {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        fill(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

// Stops at the first colour beyond the limit. An empty result therefore means either too many
// colours or no pixels at all.
std::vector<uint32_t> distinctColours(int width, int height, const RgbaRowSource& row, bool hasAlpha, size_t limit) {
    ColourSet set(limit);
    std::vector<unsigned char> line(static_cast<size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        row(y, line.data());
        for (int x = 0; x < width; ++x)
            if (set.insert(pack(line.data() + 4 * x, hasAlpha), limit) < 0) return {};
    }
    return set.colours();
}

EncodedPicture encodeRaster(int width, int height, const RgbaRowSource& row, bool hasAlpha) {
    // The clamp is needed because encodeWords checks the size only later; a negative width would
    // turn into a huge allocation here.
    std::vector<unsigned char> line(static_cast<size_t>(std::max(width, 0)) * 4);
    return encodeWords(
        width, height,
        [&](int y, uint32_t* words) {
            row(y, line.data());
            for (int x = 0; x < width; ++x) words[x] = pack(line.data() + 4 * x, hasAlpha);
        },
        hasAlpha);
}

EncodedPicture encodeWords(int width, int height, const WordRowSource& row, bool hasAlpha) {
    EncodedPicture pic;
    pic.width = width;
    pic.height = height;
    if (width <= 0 || height <= 0) return pic;
    std::vector<uint32_t> words(width);

    // One pass gives each pixel its palette index, until a 257th colour
    // shows the raster is no drawing.
    ColourSet set(256);
    // Not zeroed: each byte is written before it is read.
    std::unique_ptr<unsigned char[]> indices(new unsigned char[static_cast<size_t>(width) * height]);
    bool palette = true, seeThrough = false;
    for (int y = 0; y < height && palette; ++y) {
        row(y, words.data());
        unsigned char* out = indices.get() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            // Without alpha the top byte is forced to 255, so pixels differing only there share
            // one index and seeThrough stays false.
            const uint32_t c = hasAlpha ? words[x] : words[x] | 0xFF000000u;
            const int i = set.insert(c, 256);
            // seeThrough keeps what was found up to here; if it is already true, the later scan is
            // skipped.
            if (i < 0) {
                palette = false;
                break;
            }
            out[x] = static_cast<unsigned char>(i);
            seeThrough = seeThrough || (c >> 24) != 255;
        }
    }
    if (palette) {
        const std::vector<uint32_t>& colours = set.colours();
        // Fewer colours, fewer bits a pixel.
        const int depth = colours.size() <= 2 ? 1 : colours.size() <= 4 ? 2 : colours.size() <= 16 ? 4 : 8;
        // Rounded up to whole bytes: 5 colours need 4 bits each, so 5 pixels take (20 + 7) / 8 = 3
        // bytes.
        const size_t rowBytes = (static_cast<size_t>(width) * depth + 7) / 8;
        pic.bytes = writePng(
            width, height, PNG_COLOR_TYPE_PALETTE, depth, &colours,
            [&](int y, unsigned char* out) {
                const unsigned char* in = indices.get() + static_cast<size_t>(y) * width;
                if (depth == 8) {
                    std::memcpy(out, in, rowBytes);
                    return;
                }
                const int perByte = 8 / depth;
                for (int x = 0; x < width; x += perByte, ++out) {
                    unsigned v = 0;
                    // The leftmost pixel lands in the highest bits, as PNG wants, and places past
                    // the row's end become 0. At depth 2 and width 5 the second byte holds only
                    // pixel 4: index 3 gives 0xC0.
                    for (int k = 0; k < perByte; ++k) v = (v << depth) | (x + k < width ? in[x + k] : 0u);
                    *out = static_cast<unsigned char>(v);
                }
            },
            rowBytes);
        pic.format = EncodedPicture::Format::png;
        return pic;
    }
    // Frees a byte per pixel before the encoders below run.
    indices.reset();
    // Many colours: is any of them see-through?
    for (int y = 0; y < height && hasAlpha && !seeThrough; ++y) {
        row(y, words.data());
        for (int x = 0; x < width && !seeThrough; ++x) seeThrough = (words[x] >> 24) != 255;
    }
    if (seeThrough) {
        pic.bytes = writePng(
            width, height, PNG_COLOR_TYPE_RGBA, 8, nullptr,
            [&](int y, unsigned char* out) {
                row(y, words.data());
                for (int x = 0; x < width; ++x, out += 4) {
                    // PNG wants the bytes as red, green, blue, alpha; shifting gives that order
                    // whatever the machine's own byte order.
                    const uint32_t c = words[x];
                    out[0] = static_cast<unsigned char>(c >> 16), out[1] = static_cast<unsigned char>(c >> 8);
                    out[2] = static_cast<unsigned char>(c), out[3] = static_cast<unsigned char>(c >> 24);
                }
            },
            static_cast<size_t>(width) * 4);
        pic.format = EncodedPicture::Format::png;
        return pic;
    }
    // Only rasters without transparency get here, so leaving out the top byte loses nothing.
    pic.bytes = encodeJpegToMemory(
        width, height, jpeg_image_kind::rgb,
        [&](int y, unsigned char* out) {
            row(y, words.data());
            for (int x = 0; x < width; ++x, out += 3) {
                const uint32_t c = words[x];
                out[0] = static_cast<unsigned char>(c >> 16), out[1] = static_cast<unsigned char>(c >> 8);
                out[2] = static_cast<unsigned char>(c);
            }
        },
        kPhotoJpegQuality);
    pic.format = EncodedPicture::Format::jpeg;
    return pic;
}
