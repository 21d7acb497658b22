// Which format a raster is written in, and that the bytes decode to it.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "picture_encoder.h"

namespace {

// Four bytes per pixel in the order R, G, B, A, rows from the top without padding. Colours are not
// premultiplied.
struct Raster {
    int w, h;
    std::vector<unsigned char> rgba;
    // The returned source captures this and reads rgba when called, so the raster must outlive it.
    RgbaRowSource rows() const {
        return [this](int y, unsigned char* out) {
            std::copy_n(rgba.data() + static_cast<size_t>(y) * w * 4, static_cast<size_t>(w) * 4, out);
        };
    }
};

// The callback gets a pointer to the pixel's four bytes, zero until it writes them. One that
// forgets p[3] makes a transparent pixel.
Raster make(int w, int h, const std::function<void(int, int, unsigned char*)>& pixel) {
    Raster r{w, h, std::vector<unsigned char>(static_cast<size_t>(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixel(x, y, r.rgba.data() + (static_cast<size_t>(y) * w + x) * 4);
    return r;
}

// Reads a PNG back through Cairo: 0xAARRGGBB premultiplied, row-major.
std::vector<uint32_t> decode_png(const std::vector<unsigned char>& bytes, int& w, int& h) {
    struct Reader {
        const std::vector<unsigned char>* bytes;
        size_t at = 0;
    } reader{&bytes};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            // Asking for more than is left is an error, so a truncated PNG fails to load rather
            // than reading past the vector.
            if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
            std::copy_n(r->bytes->data() + r->at, length, data);
            r->at += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    std::vector<uint32_t> out;
    // Stays zero when loading fails, so the callers' size assertions catch it before any pixel is
    // compared.
    w = h = 0;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        // Rows are stepped by the stride, which Cairo may make longer than w * 4. The pixels are
        // copied out before the surface is destroyed, since the data belongs to it.
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x]);
    }
    cairo_surface_destroy(s);
    return out;
}

TEST(PictureEncoder, FewColoursArePalettePngsManyArePhotosAndAlphaStaysPng) {
    // With a width of 33, rows packed at 1, 2 or 4 bits a pixel end inside a byte, so a mistake in
    // row padding would show in the decoded pixels.
    const Raster twoColours = make(33, 7, [](int x, int y, unsigned char* p) {
        const bool dark = (x + y) % 3 == 0;
        p[0] = dark ? 10 : 250, p[1] = dark ? 20 : 240, p[2] = dark ? 30 : 230, p[3] = 255;
    });
    // Red and green alone make all 4096 pixels differ, far more than a palette of 256 can hold.
    const Raster photo = make(64, 64, [](int x, int y, unsigned char* p) {
        p[0] = static_cast<unsigned char>(x * 4), p[1] = static_cast<unsigned char>(y * 4),
        p[2] = static_cast<unsigned char>(x * y), p[3] = 255;
    });
    // The colours are those of the photo; only the clear left half keeps it from being a JPEG,
    // which has no alpha.
    const Raster seeThroughPhoto = make(64, 64, [&](int x, int y, unsigned char* p) {
        std::copy_n(photo.rgba.data() + (y * 64 + x) * 4, 3, p);
        p[3] = x < 32 ? 0 : 255;
    });
    struct Case {
        const char* what;
        const Raster& raster;
        bool hasAlpha;
        EncodedPicture::Format format;
    } cases[] = {
        {"two colours", twoColours, false, EncodedPicture::Format::png},
        {"two colours, alpha all opaque", twoColours, true, EncodedPicture::Format::png},
        {"a photograph", photo, false, EncodedPicture::Format::jpeg},
        {"a photograph with see-through pixels", seeThroughPhoto, true, EncodedPicture::Format::png},
    };
    for (const Case& c : cases) {
        const EncodedPicture pic = encodeRaster(c.raster.w, c.raster.h, c.raster.rows(), c.hasAlpha);
        EXPECT_EQ(pic.format, c.format) << c.what;
        EXPECT_EQ(pic.width, c.raster.w) << c.what;
        EXPECT_EQ(pic.height, c.raster.h) << c.what;
        // JPEG is lossy, so beyond the size only its two opening marker bytes are compared.
        if (pic.format != EncodedPicture::Format::png) {
            EXPECT_EQ(pic.bytes[0], 0xFF) << c.what;
            EXPECT_EQ(pic.bytes[1], 0xD8) << c.what;
            continue;
        }
        // PNGs are lossless: every pixel decodes as it went in.
        int w, h;
        const std::vector<uint32_t> back = decode_png(pic.bytes, w, h);
        ASSERT_EQ(w, c.raster.w) << c.what;
        ASSERT_EQ(h, c.raster.h) << c.what;
        for (int i = 0; i < w * h; ++i) {
            const unsigned char* p = c.raster.rgba.data() + i * 4;
            const uint32_t a = c.hasAlpha ? p[3] : 255;
            // Cairo returns premultiplied pixels, so a clear one is 0 whatever its colour was. The
            // rasters only use alpha 0 and 255, so the other colours need no scaling.
            const uint32_t want = a == 0 ? 0 : (a << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
            ASSERT_EQ(back[i], want) << c.what << " pixel " << i;
        }
    }
}

// An empty result means more colours than the limit. The 300 pixels hold 256 greys, the last 44
// repeating earlier ones: a limit of 255 is passed, while 256 is just reached and still gives the
// full list.
TEST(PictureEncoder, DistinctColoursStopPastTheLimit) {
    auto greys = [](int w) {
        return make(w, 1, [](int x, int, unsigned char* p) {
            p[0] = p[1] = p[2] = static_cast<unsigned char>(x % 256), p[3] = 255;
        });
    };
    const Raster all = greys(300), some = greys(200);
    EXPECT_TRUE(distinctColours(300, 1, all.rows(), false, 255).empty());
    EXPECT_EQ(distinctColours(300, 1, all.rows(), false, 256).size(), 256u);
    EXPECT_EQ(distinctColours(200, 1, some.rows(), false, 256).size(), 200u);
}

}  // namespace
