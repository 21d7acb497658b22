#include "jpeg_encoder.h"

#include <jpeglib.h>

#include <algorithm>
#include <vector>

void encodeJpegRows(int width, int height, int maxval, jpeg_image_kind kind,
                    const std::function<void(int y, unsigned char* samples)>& row, FILE* out) {
    // libjpeg's standard error manager prints the message on stderr and
    // exits with status 1 on any failure; there is nothing to recover.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);

    const int components = kind == jpeg_image_kind::rgb ? 3 : 1;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = kind == jpeg_image_kind::rgb ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_default_colorspace(&cinfo);
    cinfo.data_precision = 8;
    jpeg_set_quality(&cinfo, 100, FALSE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.optimize_coding = FALSE;
    cinfo.arith_code = FALSE;
    cinfo.smoothing_factor = 0;
    cinfo.restart_interval = 0;
    cinfo.restart_in_rows = 0;
    cinfo.write_JFIF_header = TRUE;

    // Samples are rescaled from 0..maxval to 0..255 (identity for 255).
    unsigned char rescale[256];
    const int mv = maxval > 0 ? maxval : 255;
    for (int s = 0; s < 256; ++s) {
        int v = (s * 255 + mv / 2) / mv;
        rescale[s] = static_cast<unsigned char>(v > 255 ? 255 : v);
    }
    const bool identity = mv == 255;

    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> line(static_cast<size_t>(width) * components);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        row(y, line.data());
        if (!identity)
            for (unsigned char& s : line) s = rescale[s];
        JSAMPROW rows[1] = {line.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}

void encodeJpeg(int width, int height, int maxval, jpeg_image_kind kind,
                const unsigned char* samples, FILE* out) {
    const size_t rowBytes = static_cast<size_t>(width) * (kind == jpeg_image_kind::rgb ? 3 : 1);
    encodeJpegRows(
        width, height, maxval, kind,
        [&](int y, unsigned char* dst) {
            const unsigned char* src = samples + rowBytes * static_cast<size_t>(y);
            std::copy(src, src + rowBytes, dst);
        },
        out);
}
