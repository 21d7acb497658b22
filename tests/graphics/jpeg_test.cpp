// The page picture's JPEG stream: settings, orientation, determinism.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BmpProc.h"
#include "jpeg_encoder.h"

namespace {

// Collects what a FILE* receives.
class MemFile {
public:
    // The stream keeps the addresses of buf_ and size_ and updates them as it is written, so an
    // object of this class must stay where it is and not be copied.
    MemFile() { file_ = open_memstream(&buf_, &size_); }
    // Close before freeing: fclose may still flush into the buffer and move it, and only then is
    // buf_ the final block, which the caller of open_memstream has to free.
    ~MemFile() {
        if (file_) std::fclose(file_);
        std::free(buf_);
    }
    FILE* file() { return file_; }
    // buf_ and size_ are only up to date after a flush. The length is passed explicitly because
    // JPEG data contains zero bytes.
    std::string bytes() {
        std::fflush(file_);
        return std::string(buf_, size_);
    }

private:
    FILE* file_ = nullptr;
    char* buf_ = nullptr;
    size_t size_ = 0;
};

struct Decoded {
    int width = 0, height = 0, components = 0;
    bool jfif = false, progressive = false, arithmetic = false;
    std::vector<int> quant;          // every entry of every table in use
    std::vector<unsigned char> rgb;  // top row first
};

// The standard error manager ends the process on a fatal error, so a stream that cannot be decoded
// stops the test program instead of failing one test. The source reads data in place, so the
// string must live until decoding is done.
Decoded decode(const std::string& data) {
    Decoded d;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    jpeg_read_header(&cinfo, TRUE);
    d.jfif = cinfo.saw_JFIF_marker;
    d.progressive = cinfo.progressive_mode;
    d.arithmetic = cinfo.arith_code;
    // Slots without a table are null and skipped, so the size of quant also tells how many tables
    // the stream defines: 64 entries each.
    for (auto* t : cinfo.quant_tbl_ptrs)
        if (t)
            for (int k = 0; k < DCTSIZE2; ++k) d.quant.push_back(t->quantval[k]);
    // Must come after jpeg_read_header, which sets a default, and before jpeg_start_decompress,
    // which fixes the output size and format. It gives the three bytes per pixel that the buffer
    // below is sized for.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    d.width = cinfo.output_width;
    d.height = cinfo.output_height;
    d.components = cinfo.output_components;
    d.rgb.resize(static_cast<size_t>(d.width) * d.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // output_scanline advances with each row read, so it serves both as loop counter and as
        // the row's offset.
        JSAMPROW row = d.rgb.data() + static_cast<size_t>(cinfo.output_scanline) * d.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return d;
}

class JpegTest : public ::testing::Test {
protected:
    // The rectangle's right and bottom edges are exclusive, so {0, 0, 3, 1} covers just the first
    // of the two rows.
    void SetUp() override {
        // Top row black, bottom row white: luminance survives subsampling.
        ASSERT_TRUE(canvas.Create(3, 2, 24, nullptr));
        canvas.FillRect(0xFFFFFF, nullptr);
        BmpRect top{0, 0, 3, 1};
        canvas.FillRect(0x000000, &top);
    }
    CBmpProc canvas;
};

TEST_F(JpegTest, CanvasIsWrittenTopRowFirst) {
    MemFile out;
    ASSERT_TRUE(canvas.SaveAsJpeg(out.file(), 24));
    Decoded d = decode(out.bytes());
    ASSERT_EQ(d.width, 3);
    ASSERT_EQ(d.height, 2);
    for (int x = 0; x < 3; ++x) {
        EXPECT_LT(d.rgb[x * 3 + 1], 30) << "top row, column " << x;
        // A row is 3 pixels of 3 bytes, so index 9 starts the bottom row; + 1 picks green. The
        // limits are loose because JPEG is lossy.
        EXPECT_GT(d.rgb[9 + x * 3 + 1], 225) << "bottom row, column " << x;
    }
}

TEST_F(JpegTest, StreamIsBaselineJfifAtQualityHundred) {
    MemFile out;
    ASSERT_TRUE(canvas.SaveAsJpeg(out.file(), 0));  // 0: the canvas's own depth
    Decoded d = decode(out.bytes());
    EXPECT_TRUE(d.jfif);
    EXPECT_FALSE(d.progressive);
    EXPECT_FALSE(d.arithmetic);
    ASSERT_EQ(d.quant.size(), 2u * DCTSIZE2);  // luminance and chrominance
    for (int q : d.quant) EXPECT_EQ(q, 1);
}

TEST_F(JpegTest, SameCanvasGivesIdenticalBytes) {
    MemFile a, b;
    ASSERT_TRUE(canvas.SaveAsJpeg(a.file(), 24));
    ASSERT_TRUE(canvas.SaveAsJpeg(b.file(), 24));
    // Without this, two empty streams would pass as identical.
    EXPECT_FALSE(a.bytes().empty());
    EXPECT_EQ(a.bytes(), b.bytes());
}

// A refusal must come before the first byte is written, so the stream stays empty. A null file is
// reported as false as well.
TEST_F(JpegTest, DepthsOtherThanTwentyFourAreRefused) {
    MemFile out;
    EXPECT_FALSE(canvas.SaveAsJpeg(out.file(), 32));
    EXPECT_TRUE(out.bytes().empty());
    EXPECT_FALSE(canvas.SaveAsJpeg(nullptr, 24));
}

TEST(JpegEncoder, SamplesAreRescaledFromTheirMaximum) {
    // maxval 1: samples 0/1 become 0/255.
    const unsigned char samples[] = {1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0};
    MemFile out;
    // The third argument is the samples' maximum. Unscaled, a sample of 1 would decode as nearly
    // black and fail the first check; entries 0 and 3 are the red of the first two pixels.
    encodeJpeg(2, 2, 1, jpeg_image_kind::rgb, samples, out.file());
    Decoded d = decode(out.bytes());
    EXPECT_GT(d.rgb[0], 200);
    EXPECT_LT(d.rgb[3], 55);
}

// One encoder serves both programs: the stream in memory (pdf2swf) is the
// stream in a file (wordmill), and a low quality stays baseline.
TEST(JpegEncoder, MemoryAndFileGetTheSameStreamAtAnyQuality) {
    const unsigned char samples[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 90, 90, 90};
    auto row = [&](int y, unsigned char* dst) { std::copy(samples + 6 * y, samples + 6 * y + 6, dst); };
    for (int quality : {100, 85, 10}) {
        MemFile file;
        encodeJpegRows(2, 2, 255, jpeg_image_kind::rgb, row, file.file(), quality);
        const std::vector<unsigned char> memory = encodeJpegToMemory(2, 2, jpeg_image_kind::rgb, row, quality);
        EXPECT_EQ(file.bytes(), std::string(memory.begin(), memory.end())) << quality;
        Decoded d = decode(file.bytes());
        for (int q : d.quant) {
            EXPECT_GE(q, 1) << quality;
            EXPECT_LE(q, 255) << quality;  // baseline quantisers
        }
        // Quality 10 scales the standard tables by 5, which takes their largest entry, 121, to
        // 605. Reaching exactly 255 shows that such values are clamped to what a baseline table
        // can hold.
        if (quality == 10) EXPECT_EQ(*std::max_element(d.quant.begin(), d.quant.end()), 255);
    }
}

// The statement runs in a child process, so its exit does not end the test run. The width of 0
// triggers the failure, and the message must appear on standard error.
TEST(JpegEncoderDeathTest, FailureEndsTheProcessWithStatusOne) {
    const unsigned char sample = 0;
    EXPECT_EXIT(
        {
            FILE* f = std::fopen("/dev/null", "wb");
            encodeJpeg(0, 1, 255, jpeg_image_kind::rgb, &sample, f);
        },
        ::testing::ExitedWithCode(1), "Empty JPEG image");
}

}  // namespace
