#include "jpeg_encoder.h"

#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Compresses into whatever destination cinfo has. The library's standard
// error manager prints the message on stderr and exits with status 1 on
// any failure; there is nothing to recover.
void compress(jpeg_compress_struct& cinfo, int width, int height, int maxval, jpeg_image_kind kind,
              const jpeg_row_source& row, int quality) {
    const int components = kind == jpeg_image_kind::rgb ? 3 : 1;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = kind == jpeg_image_kind::rgb ? JCS_RGB : JCS_GRAYSCALE;
    // The library's defaults: 8-bit samples, the accurate integer DCT,
    // Huffman tables of the standard (not optimised), no smoothing, no
    // restart markers, a JFIF header. Quantisers are held to baseline's 255.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);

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
}

}  // namespace

void encodeJpegRows(int width, int height, int maxval, jpeg_image_kind kind, const jpeg_row_source& row, FILE* out,
                    int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    compress(cinfo, width, height, maxval, kind, row, quality);
    jpeg_destroy_compress(&cinfo);
}

void encodeJpeg(int width, int height, int maxval, jpeg_image_kind kind, const unsigned char* samples, FILE* out,
                int quality) {
    const size_t rowBytes = static_cast<size_t>(width) * (kind == jpeg_image_kind::rgb ? 3 : 1);
    encodeJpegRows(
        width, height, maxval, kind,
        [&](int y, unsigned char* dst) {
            const unsigned char* src = samples + rowBytes * static_cast<size_t>(y);
            std::copy(src, src + rowBytes, dst);
        },
        out, quality);
}

std::vector<unsigned char> encodeJpegToMemory(int width, int height, jpeg_image_kind kind, const jpeg_row_source& row,
                                              int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    compress(cinfo, width, height, 255, kind, row, quality);
    jpeg_destroy_compress(&cinfo);
    std::vector<unsigned char> out(mem, mem + memSize);
    std::free(mem);
    return out;
}
