/*
 * Turns shapes, button and frame actions, timelines and whole movies into SWF bytes. BitWriter
 * packs fields into a byte buffer. Shape collects records in absolute coordinates, splitting edges
 * too long for the format, and converts them to deltas when it is encoded. Timeline appends
 * finished tags to one buffer, and Movie adds its definitions to that buffer through the same
 * tag() before finish() puts the header in front and the end tag behind. Tags keep the order of
 * the calls, so a character has to be defined before the tag that uses it.
 */
#include "swf/writer.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace swf {

namespace {

// Tag codes.
enum : uint16_t {
    kEnd = 0, kShowFrame = 1, kSetBackgroundColor = 9, kDoAction = 12,
    kDefineBitsLossless = 20, kDefineBitsJpeg2 = 21, kPlaceObject2 = 26,
    kRemoveObject2 = 28, kDefineShape3 = 32, kDefineText2 = 33, kDefineButton2 = 34,
    kDefineSprite = 39, kFileAttributes = 69, kDefineFont3 = 75, kDefineShape4 = 83,
};

// Largest delta an edge record can carry (17-bit signed field).
constexpr int32_t kMaxDelta = 65535;

// Converts to 16.16 fixed point: 1.5 becomes 98304. The clamp comes before the cast because
// converting a double outside the int32_t range is undefined.
int32_t fixed16(double v)
{
    double f = std::round(v * 65536.0);
    f = std::clamp(f, -2147483648.0, 2147483647.0);
    return static_cast<int32_t>(f);
}

} // namespace

// ---------------------------------------------------------------- BitWriter

int BitWriter::ubits(uint32_t v)
{
    // Zero needs no bits, 5 needs three. Callers that must write at least one bit raise the result
    // themselves.
    int n = 0;
    while (v) { ++n; v >>= 1; }
    return n;
}

// Complementing a negative value instead of negating it avoids overflow for the smallest int32_t.
// 5 gives 4 bits, -8 gives ~(-8) = 7 and so also 4, and 0 gives 1.
int BitWriter::sbits(int32_t v)
{
    // One more than the magnitude bits, for the sign.
    uint32_t mag = v < 0 ? static_cast<uint32_t>(~v) : static_cast<uint32_t>(v);
    return ubits(mag) + 1;
}

// Writes the highest bit first. bitPos_ is the number of bits used in the last byte, and 0 means
// that the next bit opens a new byte. The value 5 in three bits on a fresh byte gives 0xA0; a
// width of 0 writes nothing.
void BitWriter::ub(uint32_t value, int bits)
{
    for (int i = bits - 1; i >= 0; --i) {
        if (bitPos_ == 0) buf_.push_back(0);
        if ((value >> i) & 1u) buf_.back() |= static_cast<uint8_t>(0x80u >> bitPos_);
        bitPos_ = (bitPos_ + 1) & 7;
    }
}

void BitWriter::sb(int32_t value, int bits)
{
    // The mask keeps the low two's complement bits: -3 in four bits is 1101. Width 32 has its own
    // case because shifting a 32-bit value by 32 is undefined.
    ub(static_cast<uint32_t>(value) & (bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1)), bits);
}

// Resetting the position is enough: bytes are appended as zero, so the unused bits of the last one
// are already clear padding.
void BitWriter::align() { bitPos_ = 0; }

void BitWriter::u8(uint8_t v) { align(); buf_.push_back(v); }
// Low byte first, so 0x1234 is written as 34 12; u32() builds on the same order.
void BitWriter::u16(uint16_t v) { u8(v & 0xFF); u8(v >> 8); }
void BitWriter::u32(uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
void BitWriter::bytes(const Bytes &b) { align(); buf_.insert(buf_.end(), b.begin(), b.end()); }
void BitWriter::str(const std::string &s)
{
    // Zero characters inside the string are dropped, since a reader would take the first one for
    // the terminator.
    align();
    for (char c : s)
        if (c) buf_.push_back(static_cast<uint8_t>(c));
    buf_.push_back(0);
}

void BitWriter::rect(const Rect &r)
{
    align();
    // One width serves all four values, so the widest decides. For x 0 to 100 and y 0 to 50 it is
    // 8 bits, which makes 5 + 4 * 8 = 37 bits, padded to 5 bytes.
    int n = std::max({sbits(r.xmin), sbits(r.xmax), sbits(r.ymin), sbits(r.ymax), 1});
    ub(n, 5);
    sb(r.xmin, n); sb(r.xmax, n); sb(r.ymin, n); sb(r.ymax, n);
    align();
}

void BitWriter::matrix(const Matrix &m)
{
    // Scale and rotation are left out when they change nothing, each behind a flag bit. The
    // translation width is written in either case, as 0 when there is no shift, so the identity
    // matrix is seven zero bits, padded to one byte.
    align();
    bool scale = m.sx != 1 || m.sy != 1;
    ub(scale, 1);
    if (scale) {
        int32_t a = fixed16(m.sx), d = fixed16(m.sy);
        int n = std::max(sbits(a), sbits(d));
        ub(n, 5); sb(a, n); sb(d, n);
    }
    bool rot = m.r0 != 0 || m.r1 != 0;
    ub(rot, 1);
    if (rot) {
        int32_t b = fixed16(m.r0), c = fixed16(m.r1);
        int n = std::max(sbits(b), sbits(c));
        ub(n, 5); sb(b, n); sb(c, n);
    }
    int n = (m.tx || m.ty) ? std::max(sbits(m.tx), sbits(m.ty)) : 0;
    ub(n, 5);
    if (n) { sb(m.tx, n); sb(m.ty, n); }
    align();
}

// -------------------------------------------------------------------- Shape

int Shape::addFill(const FillStyle &f)
{
    fills_.push_back(f);
    // Indices start at 1, because 0 means no fill.
    return static_cast<int>(fills_.size());
}

// Only remembers the index. It is written with the next moveTo(), or by the next lineTo() or
// quadTo(), which then inserts a move to the current point.
void Shape::setFill(int index)
{
    if (index < 0 || index > static_cast<int>(fills_.size())) throw std::out_of_range("swf::Shape: fill style index");
    pendingFill_ = index;
}

void Shape::grow(int32_t x, int32_t y)
{
    // The first point sets all four sides; starting from a zero rectangle would pull the origin
    // into the bounds.
    if (!haveBounds_) { bounds_ = {x, x, y, y}; haveBounds_ = true; return; }
    bounds_.xmin = std::min(bounds_.xmin, x); bounds_.xmax = std::max(bounds_.xmax, x);
    bounds_.ymin = std::min(bounds_.ymin, y); bounds_.ymax = std::max(bounds_.ymax, y);
}

void Shape::moveTo(int32_t x, int32_t y)
{
    Record r{Record::Type::Style};
    // Takes over the pending fill and clears it. A fill of -1 in the record means that the current
    // fill stays in force.
    r.fill = pendingFill_;
    pendingFill_ = -1;
    r.move = true;
    r.x = x; r.y = y;
    records_.push_back(r);
    curX_ = startX_ = x;
    curY_ = startY_ = y;
    grow(x, y);
}

void Shape::lineTo(int32_t x, int32_t y)
{
    // A fill change needs a style record before the edge. This move also makes the current point
    // the start that close() returns to.
    if (pendingFill_ >= 0) moveTo(curX_, curY_);
    if (x == curX_ && y == curY_) return;
    // The difference of two int32_t values can exceed 32 bits, hence the wider type.
    int64_t dx = int64_t(x) - curX_, dy = int64_t(y) - curY_;
    // Halves the line until both deltas fit. A horizontal line of 200000 becomes two of 100000 and
    // then four of 50000, and edges_ counts all four.
    if (std::llabs(dx) > kMaxDelta || std::llabs(dy) > kMaxDelta) {
        lineTo(static_cast<int32_t>(curX_ + dx / 2), static_cast<int32_t>(curY_ + dy / 2));
        lineTo(x, y);
        return;
    }
    Record r{Record::Type::Line};
    r.x = x; r.y = y;
    records_.push_back(r);
    grow(x, y);
    curX_ = x; curY_ = y;
    ++edges_;
}

void Shape::quadTo(int32_t cx, int32_t cy, int32_t x, int32_t y)
{
    if (pendingFill_ >= 0) moveTo(curX_, curY_);
    // With the control point on either end the curve is a straight line, which takes a shorter
    // record.
    if ((cx == curX_ && cy == curY_) || (cx == x && cy == y)) { lineTo(x, y); return; }
    // Each leg is measured by itself because the record stores the control point relative to the
    // start and the end point relative to the control point.
    int64_t m = std::max({std::llabs(int64_t(cx) - curX_), std::llabs(int64_t(cy) - curY_),
                          std::llabs(int64_t(x) - cx), std::llabs(int64_t(y) - cy)});
    if (m > kMaxDelta) {
        // Split at t = 0.5 until the deltas fit the edge fields.
        double ax = (curX_ + double(cx)) / 2, ay = (curY_ + double(cy)) / 2;
        double bx = (double(cx) + x) / 2, by = (double(cy) + y) / 2;
        double mx = (ax + bx) / 2, my = (ay + by) / 2;
        // The second half starts at curX_, curY_, which is the rounded end of the first half, so
        // rounding leaves no gap between them.
        quadTo(std::lround(ax), std::lround(ay), std::lround(mx), std::lround(my));
        quadTo(std::lround(bx), std::lround(by), x, y);
        return;
    }
    Record r{Record::Type::Curve};
    r.cx = cx; r.cy = cy; r.x = x; r.y = y;
    records_.push_back(r);
    // A quadratic curve lies within the triangle of its three points, so including the control
    // point encloses it, though the bounds may be larger than the curve.
    grow(cx, cy);
    grow(x, y);
    curX_ = x; curY_ = y;
    ++edges_;
}

namespace {
struct P { double x, y; };
P mid(P a, P b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
} // namespace

// Replaces the cubic from the current point by quadratic curves, halving it until one quadratic is
// within tolerance, given in coordinate units. The depth limit of 8 caps this at 256 pieces before
// quadTo() splits any further.
void Shape::cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y, double tolerance)
{
    struct Local {
        Shape *s;
        double tol;
        void run(P p0, P p1, P p2, P p3, int depth)
        {
            // Distance between the cubic and its best single quadratic is
            // bounded by sqrt(3)/36 * |p3 - 3 p2 + 3 p1 - p0|.
            double ex = p3.x - 3 * p2.x + 3 * p1.x - p0.x;
            double ey = p3.y - 3 * p2.y + 3 * p1.y - p0.y;
            // The factor is about 0.048, so a difference vector of length 100 gives an error of
            // 4.8. Each halving divides that vector by 8, which brings the error to 0.6 after one
            // step.
            double err = std::sqrt(3.0) / 36.0 * std::hypot(ex, ey);
            if (err <= tol || depth >= 8) {
                // For a cubic that is really a quadratic this recovers its control point exactly:
                // x values 0, 2, 4, 6 give (3 * 6 - 0 - 6) / 4 = 3.
                P q{(3 * (p1.x + p2.x) - p0.x - p3.x) / 4, (3 * (p1.y + p2.y) - p0.y - p3.y) / 4};
                s->quadTo(std::lround(q.x), std::lround(q.y), std::lround(p3.x), std::lround(p3.y));
                return;
            }
            // Repeated midpoints split the curve at its middle; m lies on the curve and is the end
            // of one half and the start of the other.
            P a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
            P d = mid(a, b), e = mid(b, c), m = mid(d, e);
            run(p0, a, d, m, depth + 1);
            run(m, e, c, p3, depth + 1);
        }
    } local{this, tolerance};
    local.run(P{double(curX_), double(curY_)}, P{c1x, c1y}, P{c2x, c2y}, P{x, y}, 0);
}

void Shape::close()
{
    if (curX_ != startX_ || curY_ != startY_) lineTo(startX_, startY_);
}

void Shape::rect(const Rect &r)
{
    // The move takes up a pending fill, so a setFill() just before this call applies to the
    // rectangle.
    moveTo(r.xmin, r.ymin);
    lineTo(r.xmax, r.ymin);
    lineTo(r.xmax, r.ymax);
    lineTo(r.xmin, r.ymax);
    close();
}

Rect Shape::bounds() const { return haveBounds_ ? bounds_ : Rect{}; }

// Writes the fill styles, an empty line style list, the two index widths and then the records.
// From 255 fills on, the count is an 0xFF byte followed by 16 bits. Without rgba the alpha of
// solid fills is dropped.
Bytes Shape::encode(bool rgba) const
{
    BitWriter w;
    // Fill style array.
    if (fills_.size() >= 0xFF) { w.u8(0xFF); w.u16(static_cast<uint16_t>(fills_.size())); }
    else w.u8(static_cast<uint8_t>(fills_.size()));
    for (const FillStyle &f : fills_) {
        if (f.kind == FillStyle::Kind::Solid) {
            w.u8(0x00);
            w.u8(f.color.r); w.u8(f.color.g); w.u8(f.color.b);
            if (rgba) w.u8(f.color.a);
        } else {
            w.u8(f.smooth ? 0x41 : 0x43);
            w.u16(f.bitmapId);
            w.matrix(f.matrix);
        }
    }
    w.u8(0); // no line styles: strokes are drawn as filled outlines
    // Must hold the highest index, which equals the number of fills: three fills need 2 bits, four
    // need 3, and none need 0.
    int fillBits = BitWriter::ubits(static_cast<uint32_t>(fills_.size()));
    w.ub(fillBits, 4);
    w.ub(0, 4);
    encodeRecords(w, fillBits, false);
    return w.data();
}

Bytes Shape::encodeGlyph() const
{
    // Glyphs have no style lists, so the fills added to the shape are ignored and the index is one
    // bit wide.
    BitWriter w;
    w.ub(1, 4); // one fill bit
    w.ub(0, 4);
    encodeRecords(w, 1, true);
    return w.data();
}

void Shape::encodeRecords(BitWriter &w, int fillBits, bool glyph) const
{
    // The pen position, from which edge deltas are taken. It follows the records exactly as a
    // reader of the shape would.
    int32_t x = 0, y = 0;
    bool first = true;
    for (const Record &r : records_) {
        switch (r.type) {
        case Record::Type::Style: {
            // Glyphs have a single implicit fill, switched on in the first record.
            int fill = glyph ? (first ? 1 : -1) : r.fill;
            first = false;
            w.ub(0, 1);       // non-edge
            w.ub(0, 1);       // new styles
            w.ub(0, 1);       // line style
            w.ub(0, 1);       // fill style 1
            w.ub(fill >= 0, 1);
            w.ub(1, 1);       // move to
            // Moves carry the position itself, not a delta from the pen.
            int n = std::max(BitWriter::sbits(r.x), BitWriter::sbits(r.y));
            w.ub(n, 5); w.sb(r.x, n); w.sb(r.y, n);
            if (fill >= 0) w.ub(fill, fillBits);
            x = r.x; y = r.y;
            break;
        }
        case Record::Type::Line: {
            int32_t dx = r.x - x, dy = r.y - y;
            w.ub(1, 1); w.ub(1, 1);
            // The width is stored less 2, so it is at least 2. kMaxDelta limits it to 17, which is
            // stored as 15, the most that four bits hold.
            int n = std::max({BitWriter::sbits(dx), BitWriter::sbits(dy), 2});
            w.ub(n - 2, 4);
            if (dx != 0 && dy != 0) {
                w.ub(1, 1); w.sb(dx, n); w.sb(dy, n);
            } else {
                w.ub(0, 1);
                // A horizontal or vertical line stores one delta and a bit that tells which. For
                // dx 0 and dy 20 that is a set bit and 20 in 6 bits.
                w.ub(dx == 0, 1); // vertical
                w.sb(dx == 0 ? dy : dx, n);
            }
            x = r.x; y = r.y;
            break;
        }
        case Record::Type::Curve: {
            int32_t cdx = r.cx - x, cdy = r.cy - y, adx = r.x - r.cx, ady = r.y - r.cy;
            w.ub(1, 1); w.ub(0, 1);
            int n = std::max({BitWriter::sbits(cdx), BitWriter::sbits(cdy), BitWriter::sbits(adx), BitWriter::sbits(ady), 2});
            w.ub(n - 2, 4);
            w.sb(cdx, n); w.sb(cdy, n); w.sb(adx, n); w.sb(ady, n);
            x = r.x; y = r.y;
            break;
        }
        }
    }
    // Six zero bits cannot be mistaken for a style record, which has its move flag set every time.
    w.ub(0, 6); // end of shape
    w.align();
}

// ------------------------------------------------------------------ Actions

Actions &Actions::gotoFrame(uint16_t frame)
{
    // The action code, a 16-bit length of 2 and the frame number, low byte first: frame 300 gives
    // 81 02 00 2C 01.
    buf_.push_back(0x81);
    buf_.push_back(2); buf_.push_back(0);
    buf_.push_back(frame & 0xFF); buf_.push_back(frame >> 8);
    return *this;
}

Actions &Actions::getUrl(const std::string &url, const std::string &target)
{
    BitWriter body;
    body.str(url);
    body.str(target);
    // The length covers both strings with their terminators. It is checked before buf_ is touched,
    // so a throw leaves the earlier actions as they were.
    const Bytes &b = body.data();
    if (b.size() > 0xFFFF) throw std::length_error("swf::Actions: URL too long");
    buf_.push_back(0x83);
    buf_.push_back(b.size() & 0xFF); buf_.push_back(static_cast<uint8_t>(b.size() >> 8));
    buf_.insert(buf_.end(), b.begin(), b.end());
    return *this;
}

Bytes Actions::encode() const
{
    // The end byte goes on a copy, so more actions can still be added afterwards.
    Bytes b = buf_;
    b.push_back(0);
    return b;
}

// ----------------------------------------------------------------- Timeline

void Timeline::tag(uint16_t code, const Bytes &body, bool forceLong)
{
    BitWriter w;
    // A short header packs the code above a 6-bit length: kDoAction with 10 bytes is 12 * 64 + 10
    // = 0x030A. The length 0x3F announces a 32-bit length instead, so a body of 63 bytes already
    // needs the long form.
    if (body.size() < 0x3F && !forceLong) {
        w.u16(static_cast<uint16_t>(code << 6 | body.size()));
    } else {
        w.u16(static_cast<uint16_t>(code << 6 | 0x3F));
        w.u32(static_cast<uint32_t>(body.size()));
    }
    w.bytes(body);
    const Bytes &d = w.data();
    tags_.insert(tags_.end(), d.begin(), d.end());
}

void Timeline::place(uint16_t depth, uint16_t characterId, const Matrix *m)
{
    BitWriter w;
    w.u8(0x02 | (m ? 0x04 : 0)); // has character, has matrix
    w.u16(depth);
    w.u16(characterId);
    if (m) w.matrix(*m);
    tag(kPlaceObject2, w.data());
}

void Timeline::remove(uint16_t depth)
{
    BitWriter w;
    w.u16(depth);
    tag(kRemoveObject2, w.data());
}

void Timeline::doAction(const Actions &a) { tag(kDoAction, a.encode()); }

void Timeline::showFrame()
{
    tag(kShowFrame, {});
    ++frames_;
}

// -------------------------------------------------------------------- Movie

uint16_t Movie::frameRate88(double fps)
{
    // The rate is 8.8 fixed point, so 12.5 becomes 3200. The upper limit times 256 is 65535, which
    // just fits the result.
    double v = std::round(std::clamp(fps, 0.0, 255.99609375) * 256.0);
    return static_cast<uint16_t>(v);
}

Movie::Movie(int version, double frameRate, const Rect &stage)
    : version_(version), rate88_(frameRate88(frameRate)), stage_(stage)
{
    if (version < 3 || version > 255) throw std::invalid_argument("swf::Movie: unsupported version");
    // Written by the constructor so that it precedes every other tag, as the format requires of
    // this one.
    if (version_ >= 8) {
        BitWriter w;
        w.u32(0); // no AS3, no network flag: actions are AVM1
        tag(kFileAttributes, w.data());
    }
}

void Movie::setBackground(RGBA c)
{
    tag(kSetBackgroundColor, {c.r, c.g, c.b});
}

void Movie::defineShape(uint16_t id, const Shape &s)
{
    BitWriter w;
    w.u16(id);
    Rect b = s.bounds();
    w.rect(b);
    bool v4 = version_ >= 8;
    // The newer tag also wants the bounds of the edges alone; without line styles these equal the
    // shape bounds. Below version 8 the winding rule has no field and is not written.
    if (v4) {
        w.rect(b);   // edge bounds
        w.u8(s.nonZeroWinding ? 0x04 : 0x00);
    }
    w.bytes(s.encode(true));
    tag(v4 ? kDefineShape4 : kDefineShape3, w.data(), true);
}

void Movie::defineFont3(uint16_t id, const std::string &name, const std::vector<Shape> &glyphs)
{
    if (glyphs.size() > 0xFFFF) throw std::length_error("swf::Movie: too many glyphs");
    std::vector<Bytes> shapes;
    // The glyphs are encoded first because the offset table in front of them needs their sizes.
    for (const Shape &g : glyphs) shapes.push_back(g.encodeGlyph());
    BitWriter w;
    w.u16(id);
    w.u8(0x08 | 0x04); // wide offsets, wide codes
    w.u8(0);           // language
    std::string n = name.substr(0, 255);
    w.u8(static_cast<uint8_t>(n.size()));
    for (char c : n) w.u8(static_cast<uint8_t>(c));
    w.u16(static_cast<uint16_t>(glyphs.size()));
    // Offsets count from the start of the offset table.
    uint32_t offset = static_cast<uint32_t>(4 * glyphs.size() + 4);
    for (const Bytes &b : shapes) {
        // With two glyphs of 10 and 12 bytes the table takes 12 bytes, so the offsets are 12 and
        // 22, and the code table starts at 34.
        w.u32(offset);
        offset += static_cast<uint32_t>(b.size());
    }
    w.u32(offset); // code table
    for (const Bytes &b : shapes) w.bytes(b);
    // Each glyph's code is its own index, which keeps the table in ascending order.
    for (size_t i = 0; i < glyphs.size(); ++i) w.u16(static_cast<uint16_t>(i));
    tag(kDefineFont3, w.data(), true);
}

void Movie::defineText2(uint16_t id, const Rect &bounds, const Matrix &m, const std::vector<TextRecord> &records)
{
    // The widths are stated once for the whole tag, so all records are scanned before anything is
    // written. A highest index of 300 makes every index 9 bits wide.
    uint32_t maxIndex = 0;
    int advanceBits = 1;
    for (const TextRecord &r : records)
        for (auto [index, advance] : r.glyphs) {
            maxIndex = std::max(maxIndex, index);
            advanceBits = std::max(advanceBits, BitWriter::sbits(advance));
        }
    int glyphBits = std::max(1, BitWriter::ubits(maxIndex));
    if (glyphBits > 255 || advanceBits > 32) throw std::length_error("swf::Movie: text out of range");
    BitWriter w;
    w.u16(id);
    w.rect(bounds);
    w.matrix(m);
    w.u8(static_cast<uint8_t>(glyphBits));
    w.u8(static_cast<uint8_t>(advanceBits));
    for (const TextRecord &r : records) {
        // 600 glyphs become parts of 255, 255 and 90; a record without glyphs writes nothing.
        for (size_t start = 0; start < r.glyphs.size(); start += 255) {
            // Every record restates font, colour and position: records of
            // more than 255 glyphs continue where the previous part ended.
            int32_t x = r.x;
            for (size_t i = 0; i < start; ++i) x += r.glyphs[i].second;
            if (x < -32768 || x > 32767 || r.y < -32768 || r.y > 32767) throw std::length_error("swf::Movie: text offset out of range");
            w.u8(0x80 | 0x08 | 0x04 | 0x02 | 0x01);
            w.u16(r.fontId);
            w.u8(r.color.r); w.u8(r.color.g); w.u8(r.color.b); w.u8(r.color.a);
            w.u16(static_cast<uint16_t>(static_cast<int16_t>(x)));
            w.u16(static_cast<uint16_t>(static_cast<int16_t>(r.y)));
            w.u16(r.height);
            size_t count = std::min<size_t>(255, r.glyphs.size() - start);
            w.u8(static_cast<uint8_t>(count));
            for (size_t i = start; i < start + count; ++i) {
                w.ub(r.glyphs[i].first, glyphBits);
                w.sb(r.glyphs[i].second, advanceBits);
            }
            w.align();
        }
    }
    // A zero byte ends the list; a record cannot look like it, because its flags byte is not zero.
    w.u8(0);
    tag(kDefineText2, w.data(), true);
}

void Movie::defineBitsJpeg(uint16_t id, const Bytes &jpeg)
{
    BitWriter w;
    w.u16(id);
    w.bytes(jpeg);
    tag(kDefineBitsJpeg2, w.data(), true);
}

Bytes Movie::zlib(const Bytes &data, int level)
{
    // compressBound() gives the worst case, so the buffer is large enough; compress2() then sets
    // len to the size used.
    uLongf len = compressBound(data.size());
    Bytes z(len);
    if (compress2(z.data(), &len, data.data(), data.size(), level) != Z_OK) throw std::runtime_error("swf::Movie: zlib failed");
    z.resize(len);
    return z;
}

void Movie::defineBitsLossless(uint16_t id, int width, int height, const Bytes &xrgb)
{
    // Negative sizes count as 0 here. With empty data they pass this test and are rejected by
    // defineBitsLosslessZ().
    if (xrgb.size() != size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4)
        throw std::invalid_argument("swf::Movie: bad lossless bitmap");
    defineBitsLosslessZ(id, width, height, zlib(xrgb));
}

// Takes pixels that are already compressed and checks the dimensions alone. The caller has to make
// sure that z unpacks to width * height * 4 bytes, 24 for a bitmap of 2 by 3.
void Movie::defineBitsLosslessZ(uint16_t id, int width, int height, const Bytes &z)
{
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) throw std::invalid_argument("swf::Movie: bad lossless bitmap");
    BitWriter w;
    w.u16(id);
    w.u8(5); // 32-bit pixels
    w.u16(static_cast<uint16_t>(width));
    w.u16(static_cast<uint16_t>(height));
    w.bytes(z);
    tag(kDefineBitsLossless, w.data(), true);
}

void Movie::defineButton(uint16_t id, const std::vector<ButtonRecord> &records, const Actions &onRelease)
{
    BitWriter chars;
    for (const ButtonRecord &r : records) {
        chars.u8(static_cast<uint8_t>((r.hitTest << 3) | (r.down << 2) | (r.over << 1) | r.up));
        chars.u16(r.characterId);
        chars.u16(r.depth);
        chars.matrix(r.matrix);
        chars.ub(0, 2); chars.ub(0, 4); // colour transform without terms
        chars.align();
    }
    chars.u8(0); // end of characters
    BitWriter w;
    w.u16(id);
    w.u8(0); // not a menu button
    const Bytes &c = chars.data();
    // The offset counts from its own field, so the 2 bytes of that field are added to the size of
    // the character list; 0 says that there are no actions.
    w.u16(onRelease.empty() ? 0 : static_cast<uint16_t>(c.size() + 2));
    w.bytes(c);
    if (!onRelease.empty()) {
        w.u16(0);    // last condition
        w.u8(0x08);  // OverDownToOverUp: mouse released over the button
        w.u8(0x00);
        w.bytes(onRelease.encode());
    }
    tag(kDefineButton2, w.data());
}

void Movie::defineSprite(uint16_t id, const Timeline &sprite)
{
    BitWriter w;
    w.u16(id);
    w.u16(sprite.frameCount());
    w.bytes(sprite.tags());
    // The sprite's nested timeline needs an end tag of its own, besides the one finish() writes
    // for the movie.
    w.u16(kEnd << 6);
    tag(kDefineSprite, w.data());
}

Bytes Movie::finish(bool compress) const
{
    BitWriter body;
    body.rect(stage_);
    body.u16(rate88_);
    body.u16(frames_);
    body.bytes(tags_);
    body.u16(kEnd << 6);
    const Bytes &b = body.data();

    BitWriter out;
    out.u8(compress ? 'C' : 'F'); out.u8('W'); out.u8('S');
    out.u8(static_cast<uint8_t>(version_));
    // The length includes the 8 bytes of header and is that of the uncompressed file in both
    // forms, since those 8 bytes stay uncompressed in front of the zlib data.
    out.u32(static_cast<uint32_t>(b.size() + 8));
    if (!compress) {
        out.bytes(b);
        return out.data();
    }
    out.bytes(zlib(b, 9));
    return out.data();
}

} // namespace swf
