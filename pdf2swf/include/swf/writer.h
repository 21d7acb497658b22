// Small SWF writer: builds the tags of a movie (shapes, bitmaps, buttons,
// sprites, actions, frames) and serialises them as an FWS or CWS file.
// All coordinates are twips (1/20 of a point); y grows downwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swf {

using Bytes = std::vector<uint8_t>;

struct Rect {
    int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

// Affine transform as SWF stores it: x' = sx*x + r1*y + tx, y' = r0*x + sy*y + ty.
struct Matrix {
    double sx = 1, sy = 1, r0 = 0, r1 = 0;
    int32_t tx = 0, ty = 0;
    static Matrix translate(int32_t x, int32_t y) { Matrix m; m.tx = x; m.ty = y; return m; }
};

struct RGBA {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const RGBA &) const = default;
};

// Bit-level output in SWF order (most significant bit first).
class BitWriter {
public:
    void ub(uint32_t value, int bits);
    void sb(int32_t value, int bits);
    void align();
    void u8(uint8_t v);
    void u16(uint16_t v);
    void u32(uint32_t v);
    void bytes(const Bytes &b);
    void str(const std::string &s); // NUL-terminated
    void rect(const Rect &r);
    void matrix(const Matrix &m);
    const Bytes &data() { align(); return buf_; }

    // Bits needed to hold the value as a signed / unsigned field.
    static int sbits(int32_t v);
    static int ubits(uint32_t v);

private:
    Bytes buf_;
    int bitPos_ = 0; // bits used in the last byte, 0 = byte aligned
};

struct FillStyle {
    enum class Kind { Solid, ClippedBitmap } kind = Kind::Solid;
    RGBA color;
    uint16_t bitmapId = 0;
    Matrix matrix;       // bitmap space -> shape space; 20 = one pixel per point
    bool smooth = true;
    static FillStyle solid(RGBA c) { FillStyle f; f.color = c; return f; }
    static FillStyle bitmap(uint16_t id, const Matrix &m, bool smooth = true)
    {
        FillStyle f; f.kind = Kind::ClippedBitmap; f.bitmapId = id; f.matrix = m; f.smooth = smooth; return f;
    }
};

// Outline builder for one shape character. Paths use fill style 0 only
// (fill on the left of the edges); the winding rule of the shape decides
// how overlapping contours fill.
class Shape {
public:
    // Returns the 1-based index to pass to setFill.
    int addFill(const FillStyle &f);
    void setFill(int index);
    void moveTo(int32_t x, int32_t y);
    void lineTo(int32_t x, int32_t y);
    void quadTo(int32_t cx, int32_t cy, int32_t x, int32_t y);
    // Cubic Bezier, approximated by quadratic pieces within `tolerance` twips.
    void cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y, double tolerance = 2.0);
    void close(); // line back to the start of the current contour, if needed
    void rect(const Rect &r);

    bool empty() const { return edges_ == 0; }
    Rect bounds() const;
    // SHAPEWITHSTYLE; `rgba` selects the colour format of DefineShape3 and later.
    Bytes encode(bool rgba = true) const;
    // SHAPE without style arrays, as font glyphs are stored (fill style 1 on).
    Bytes encodeGlyph() const;

    bool nonZeroWinding = true;

private:
    void encodeRecords(BitWriter &w, int fillBits, bool glyph) const;
    struct Record {
        enum class Type { Style, Line, Curve } type;
        int fill = -1;   // Style: new fill style 0 (-1 = unchanged)
        bool move = false;
        int32_t x = 0, y = 0, cx = 0, cy = 0; // absolute end / control point
    };
    void grow(int32_t x, int32_t y);
    std::vector<FillStyle> fills_;
    std::vector<Record> records_;
    int32_t curX_ = 0, curY_ = 0, startX_ = 0, startY_ = 0;
    int pendingFill_ = -1;
    bool haveBounds_ = false;
    Rect bounds_;
    int edges_ = 0;
};

// Action bytes for DoAction tags and button events.
class Actions {
public:
    Actions &stop() { return op(0x07); }
    Actions &play() { return op(0x06); }
    Actions &nextFrame() { return op(0x04); }
    Actions &prevFrame() { return op(0x05); }
    Actions &gotoFrame(uint16_t frame); // 0-based
    Actions &getUrl(const std::string &url, const std::string &target);
    bool empty() const { return buf_.empty(); }
    Bytes encode() const; // with the terminating end-of-actions byte
private:
    Actions &op(uint8_t code) { buf_.push_back(code); return *this; }
    Bytes buf_;
};

// One line of glyphs of a DefineText2: glyph indices into the font with the
// advance (text space twips) from each glyph to the next.
struct TextRecord {
    uint16_t fontId = 0;
    RGBA color;
    int32_t x = 0, y = 0;   // start of the record in text space
    uint16_t height = 0;    // em size in twips
    std::vector<std::pair<uint32_t, int32_t>> glyphs;
};

struct ButtonRecord {
    bool up = false, over = false, down = false, hitTest = false;
    uint16_t characterId = 0;
    uint16_t depth = 1;
    Matrix matrix;
};

// Display-list tags of one timeline (the movie's own or a sprite's).
class Timeline {
public:
    void place(uint16_t depth, uint16_t characterId, const Matrix *m = nullptr);
    void remove(uint16_t depth);
    void doAction(const Actions &a);
    void showFrame();
    uint16_t frameCount() const { return frames_; }
    const Bytes &tags() const { return tags_.empty() ? empty_ : tags_; }

protected:
    friend class Movie;
    void tag(uint16_t code, const Bytes &body, bool forceLong = false);
    Bytes tags_;
    uint16_t frames_ = 0;
    static inline const Bytes empty_{};
};

class Movie : public Timeline {
public:
    // frameRate is frames per second, stored as 8.8 fixed point.
    Movie(int version, double frameRate, const Rect &stage);

    int version() const { return version_; }
    uint16_t newId() { return nextId_++; }

    void setBackground(RGBA c);
    void defineShape(uint16_t id, const Shape &s);
    // Font of glyph outlines only (no layout), drawn by DefineText2. Glyph
    // shapes use the 20480-unit em square, y down.
    void defineFont3(uint16_t id, const std::string &name, const std::vector<Shape> &glyphs);
    // Static text: `m` maps text space (twips) to the parent.
    void defineText2(uint16_t id, const Rect &bounds, const Matrix &m, const std::vector<TextRecord> &records);
    void defineBitsJpeg(uint16_t id, const Bytes &jpeg);
    // Opaque pixels, 4 bytes each as 0, R, G, B, rows top-down.
    void defineBitsLossless(uint16_t id, int width, int height, const Bytes &xrgb);
    // Same, with the pixels already compressed by zlib().
    void defineBitsLosslessZ(uint16_t id, int width, int height, const Bytes &zlibXrgb);
    // Button whose actions run when the mouse is released over it.
    void defineButton(uint16_t id, const std::vector<ButtonRecord> &records, const Actions &onRelease);
    void defineSprite(uint16_t id, const Timeline &sprite);

    // The whole file; CWS (zlib) when compress, otherwise FWS.
    Bytes finish(bool compress) const;

    // Fixed 8.8 encoding of a frame rate, clamped to what the field holds.
    static uint16_t frameRate88(double fps);
    static constexpr int kZlibLevel = 6;
    static Bytes zlib(const Bytes &data, int level = kZlibLevel);

private:
    int version_;
    uint16_t rate88_;
    Rect stage_;
    uint16_t nextId_ = 1;
};

} // namespace swf
