// Independent SWF reader for the tests: parses what pdf2swf and the writer
// library produce, and throws on anything malformed or truncated.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace swftest {

using Bytes = std::vector<uint8_t>;

struct Tag {
    uint16_t code;
    Bytes body;
};

struct Rect {
    int32_t xmin, xmax, ymin, ymax;
};

struct Matrix {
    double sx = 1, sy = 1, r0 = 0, r1 = 0;
    int32_t tx = 0, ty = 0;
};

struct Movie {
    std::string signature; // "FWS" or "CWS"
    int version = 0;
    uint32_t fileLength = 0;
    Rect stage{};
    uint16_t rate88 = 0;
    uint16_t frameCount = 0;
    std::vector<Tag> tags;

    // Tags between ShowFrames, one entry per frame.
    std::vector<std::vector<Tag>> frames() const;
    std::vector<Tag> all(uint16_t code) const;
};

class BitReader {
public:
    BitReader(const uint8_t *data, size_t size) : d_(data), n_(size) {}
    uint32_t ub(int bits);
    int32_t sb(int bits);
    void align() { if (bit_) { bit_ = 0; ++pos_; } }
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    std::string str();
    Rect rect();
    Matrix matrix();
    size_t pos() const { return pos_; }
    bool atEnd() const { return pos_ >= n_; }

private:
    const uint8_t *d_;
    size_t n_;
    size_t pos_ = 0;
    int bit_ = 0;
};

Movie parse(const Bytes &file);
Bytes readFile(const std::string &path);

struct FillStyle {
    uint8_t type;
    uint8_t r = 0, g = 0, b = 0, a = 255;
    uint16_t bitmapId = 0;
    Matrix matrix;
};

// One edge in absolute twips; straight edges have cx == x0 etc. unused.
struct Edge {
    bool curve;
    int32_t x0, y0, cx, cy, x1, y1;
    int fill0;
    bool startsContour; // first edge after a move
};

struct Shape {
    uint16_t id;
    Rect bounds;
    bool nonZero = false;
    std::vector<FillStyle> fills;
    std::vector<Edge> edges;
    std::vector<std::pair<int32_t, int32_t>> moves;
};

// DefineShape3 (code 32) or DefineShape4 (code 83).
Shape decodeShape(const Tag &t);

struct Font3 {
    uint16_t id;
    std::string name;
    std::vector<Shape> glyphs; // edges only; fills and bounds unset
    std::vector<uint16_t> codes;
};
Font3 decodeFont3(const Tag &t);

struct Text2 {
    uint16_t id;
    Rect bounds;
    Matrix matrix;
    struct Record {
        uint16_t fontId = 0;
        uint8_t r = 0, g = 0, b = 0, a = 0;
        int32_t x = 0, y = 0; // absolute text-space position of the first glyph
        uint16_t height = 0;
        std::vector<std::pair<uint32_t, int32_t>> glyphs;
    };
    std::vector<Record> records;
};
Text2 decodeText2(const Tag &t);

struct Action {
    uint8_t code;
    Bytes payload;
};
// Action records up to the end-of-actions byte.
std::vector<Action> decodeActions(const uint8_t *data, size_t size);

struct Button {
    uint16_t id;
    struct Record {
        uint8_t states;
        uint16_t characterId, depth;
    };
    std::vector<Record> records;
    struct Condition {
        uint16_t flags;
        std::vector<Action> actions;
    };
    std::vector<Condition> conditions;
};
Button decodeButton2(const Tag &t);

struct Place {
    uint8_t flags;
    uint16_t depth;
    uint16_t characterId; // 0 when absent
};
Place decodePlace2(const Tag &t);

struct Sprite {
    uint16_t id, frameCount;
    std::vector<Tag> tags;
};
Sprite decodeSprite(const Tag &t);

} // namespace swftest
