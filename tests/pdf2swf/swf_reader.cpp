/*
 * Turns the bytes of an SWF file into plain structs that tests can compare. parse checks the
 * eight-byte header, inflates the body if needed and splits it into raw tags. The decode functions
 * that take a Tag first check its code, then walk its body with a BitReader of their own. That
 * reader keeps one byte and bit cursor, so fields must be read in stream order, and unwanted ones
 * must still be read to stay in step. Failed checks go through need, which throws, so a caller
 * never gets a half-filled result.
 */
#include "swf_reader.h"

#include <zlib.h>

#include <fstream>
#include <iterator>

namespace swftest {

namespace {
void need(bool ok, const char *what)
{
    if (!ok) throw std::runtime_error(std::string("swf: ") + what);
}

// Shared by parse and decodeSprite, since a sprite body holds a nested tag stream of the same
// form. The End tag is kept as the last element.
std::vector<Tag> readTags(BitReader &r, bool stopAtEnd)
{
    std::vector<Tag> tags;
    for (;;) {
        uint16_t h = r.u16();
        // The low six bits hold the length and the upper ten the code: 0x0243 gives code 9, length
        // 3. A length of 0x3F means that the real one follows as 32 bits.
        uint32_t len = h & 0x3F;
        if (len == 0x3F) len = r.u32();
        Tag t{static_cast<uint16_t>(h >> 6), {}};
        t.body.reserve(len);
        for (uint32_t i = 0; i < len; ++i) t.body.push_back(r.u8());
        tags.push_back(std::move(t));
        if (tags.back().code == 0 && stopAtEnd) break;
    }
    return tags;
}
} // namespace

// Reads bits from the highest of each byte down and may cross bytes. With 0xA0 next, ub(3) returns
// 5 and leaves the cursor inside that byte. Zero bits returns 0 and reads nothing.
uint32_t BitReader::ub(int bits)
{
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i) {
        need(pos_ < n_, "truncated bit field");
        v = (v << 1) | ((d_[pos_] >> (7 - bit_)) & 1u);
        if (++bit_ == 8) { bit_ = 0; ++pos_; }
    }
    return v;
}

int32_t BitReader::sb(int bits)
{
    // Zero-width fields are legal, and the sign test below would otherwise shift by a negative
    // count.
    if (bits == 0) return 0;
    uint32_t v = ub(bits);
    // Copies the sign bit into the unused upper bits: three bits 101 become -3. At 32 bits the
    // value is already complete, and shifting by 32 would be undefined.
    if (bits < 32 && (v & (1u << (bits - 1)))) v |= ~((1u << bits) - 1);
    return static_cast<int32_t>(v);
}

uint8_t BitReader::u8()
{
    // Byte fields start on a byte boundary, so the rest of a partly read byte is dropped. The
    // wider integers and strings inherit this through u8.
    align();
    need(pos_ < n_, "truncated data");
    return d_[pos_++];
}
uint16_t BitReader::u16() { uint16_t lo = u8(); return static_cast<uint16_t>(lo | u8() << 8); }
uint32_t BitReader::u32() { uint32_t lo = u16(); return lo | uint32_t(u16()) << 16; }
std::string BitReader::str()
{
    std::string s;
    for (uint8_t c; (c = u8()) != 0;) s += static_cast<char>(c);
    return s;
}

Rect BitReader::rect()
{
    align();
    int n = static_cast<int>(ub(5));
    // Braces guarantee left-to-right evaluation, which the stream order xmin, xmax, ymin, ymax
    // relies on.
    Rect r{sb(n), sb(n), sb(n), sb(n)};
    align();
    return r;
}

Matrix BitReader::matrix()
{
    align();
    Matrix m;
    // Scale and rotation are optional, each behind its own bit, and keep the defaults 1 and 0 when
    // absent. Values are 16.16 fixed point, so 0x18000 reads as 1.5. The translation has no such
    // bit.
    if (ub(1)) {
        int n = static_cast<int>(ub(5));
        m.sx = sb(n) / 65536.0;
        m.sy = sb(n) / 65536.0;
    }
    if (ub(1)) {
        int n = static_cast<int>(ub(5));
        m.r0 = sb(n) / 65536.0;
        m.r1 = sb(n) / 65536.0;
    }
    int n = static_cast<int>(ub(5));
    m.tx = sb(n);
    m.ty = sb(n);
    align();
    return m;
}

Movie parse(const Bytes &file)
{
    need(file.size() >= 8, "file shorter than the header");
    Movie m;
    m.signature.assign(file.begin(), file.begin() + 3);
    need(m.signature == "FWS" || m.signature == "CWS", "bad signature");
    m.version = file[3];
    m.fileLength = file[4] | file[5] << 8 | file[6] << 16 | uint32_t(file[7]) << 24;
    Bytes body;
    if (m.signature == "CWS") {
        // Checked before the resize: a length below 8 would wrap around in the subtraction, and
        // the upper bound stops a damaged header from asking for a huge buffer.
        need(m.fileLength >= 8 && m.fileLength < (1u << 30), "implausible length");
        body.resize(m.fileLength - 8);
        // In and out parameter: it passes the buffer capacity in and returns the number of bytes
        // written, which must then match the header exactly.
        uLongf len = body.size();
        int rc = uncompress(body.data(), &len, file.data() + 8, file.size() - 8);
        need(rc == Z_OK, "zlib stream damaged or truncated");
        need(len == body.size(), "uncompressed size differs from the header");
    } else {
        body.assign(file.begin() + 8, file.end());
        // The header length counts the eight header bytes too, in both forms, and refers to the
        // uncompressed size.
        need(body.size() + 8 == m.fileLength, "file length differs from the header");
    }
    BitReader r(body.data(), body.size());
    m.stage = r.rect();
    m.rate88 = r.u16();
    m.frameCount = r.u16();
    m.tags = readTags(r, true);
    need(!m.tags.empty() && m.tags.back().code == 0, "no End tag");
    need(r.atEnd(), "data after the End tag");
    return m;
}

// ShowFrame (code 1) closes a frame and is not stored, nor is End. Codes 9, 1, 26, 1, 0 give the
// frames {9} and {26}. Tags after the last ShowFrame are dropped, and tags nested in sprites are
// not visited.
std::vector<std::vector<Tag>> Movie::frames() const
{
    std::vector<std::vector<Tag>> out;
    std::vector<Tag> cur;
    for (const Tag &t : tags) {
        if (t.code == 1) { out.push_back(std::move(cur)); cur.clear(); }
        else if (t.code != 0) cur.push_back(t);
    }
    return out;
}

std::vector<Tag> Movie::all(uint16_t code) const
{
    std::vector<Tag> out;
    for (const Tag &t : tags)
        if (t.code == code) out.push_back(t);
    return out;
}

Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    need(in.good(), "cannot open file");
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Decodes the shape records shared by shapes and font glyphs, appending to s. The caller must fill
// s.fills first, because fill indices are checked against it. Position and fill carry over from
// one record to the next.
static void decodeRecords(BitReader &r, Shape &s)
{
    int fillBits = static_cast<int>(r.ub(4));
    int lineBits = static_cast<int>(r.ub(4));
    int32_t x = 0, y = 0;
    int fill0 = 0;
    bool moved = false;
    for (;;) {
        if (r.ub(1) == 0) {
            uint32_t flags = r.ub(5);
            if (flags == 0) break;
            // New styles would replace the fill list and the index widths in mid-stream, which
            // this loop does not follow.
            need(!(flags & 0x10), "new styles not expected");
            if (flags & 0x01) {
                int n = static_cast<int>(r.ub(5));
                // Moves are absolute within the shape, whereas the edges below are relative to the
                // current point.
                x = r.sb(n);
                y = r.sb(n);
                s.moves.push_back({x, y});
                moved = true;
            }
            if (flags & 0x02) fill0 = static_cast<int>(r.ub(fillBits));
            // The second fill and the line style are not kept, but their bits must be consumed to
            // reach the next record.
            if (flags & 0x04) r.ub(fillBits);
            if (flags & 0x08) r.ub(lineBits);
            // Indices count from 1, with 0 for no fill, so an index equal to the list size is
            // still valid.
            need(fill0 <= static_cast<int>(s.fills.size()), "fill index out of range");
        } else if (r.ub(1) == 1) {
            int n = static_cast<int>(r.ub(4)) + 2;
            int32_t dx = 0, dy = 0;
            // A set bit means both deltas are present. Otherwise one more bit picks a vertical (1)
            // or horizontal (0) line, with a single delta.
            if (r.ub(1)) { dx = r.sb(n); dy = r.sb(n); }
            else if (r.ub(1)) dy = r.sb(n);
            else dx = r.sb(n);
            s.edges.push_back({false, x, y, x, y, x + dx, y + dy, fill0, moved});
            moved = false;
            x += dx; y += dy;
        } else {
            int n = static_cast<int>(r.ub(4)) + 2;
            int32_t cdx = r.sb(n), cdy = r.sb(n), adx = r.sb(n), ady = r.sb(n);
            // The control point is relative to the current point, and the end point to the control
            // point: from x 10 with deltas 5 and 3, control is 15 and end is 18.
            s.edges.push_back({true, x, y, x + cdx, y + cdy, x + cdx + adx, y + cdy + ady, fill0, moved});
            moved = false;
            x += cdx + adx; y += cdy + ady;
        }
    }
}

Shape decodeShape(const Tag &t)
{
    need(t.code == 32 || t.code == 83, "not a DefineShape3/4");
    BitReader r(t.body.data(), t.body.size());
    Shape s;
    s.id = r.u16();
    s.bounds = r.rect();
    if (t.code == 83) {
        // DefineShape4 adds a second bounds rectangle, skipped here, and a flag byte whose 0x04
        // bit selects the non-zero winding rule.
        r.rect();
        s.nonZero = (r.u8() & 0x04) != 0;
    }
    int count = r.u8();
    if (count == 0xFF) count = r.u16();
    for (int i = 0; i < count; ++i) {
        FillStyle f;
        f.type = r.u8();
        if (f.type == 0) { f.r = r.u8(); f.g = r.u8(); f.b = r.u8(); f.a = r.u8(); }
        else if (f.type >= 0x40 && f.type <= 0x43) { f.bitmapId = r.u16(); f.matrix = r.matrix(); }
        else need(false, "unsupported fill style");
        s.fills.push_back(f);
    }
    int lines = r.u8();
    need(lines == 0, "line styles not expected");
    decodeRecords(r, s);
    return s;
}

Font3 decodeFont3(const Tag &t)
{
    need(t.code == 75, "not a DefineFont3");
    BitReader r(t.body.data(), t.body.size());
    Font3 f;
    f.id = r.u16();
    uint8_t flags = r.u8();
    need(flags & 0x04, "DefineFont3 needs wide codes");
    bool wide = flags & 0x08;
    r.u8();
    int nameLen = r.u8();
    for (int i = 0; i < nameLen; ++i) f.name += static_cast<char>(r.u8());
    int count = r.u16();
    const size_t tableStart = r.pos();
    std::vector<uint32_t> offsets;
    // Reads one offset more than there are glyphs; the last marks the start of the code table. All
    // count from tableStart: with 6, 10 and 17, the glyphs take 4 and 7 bytes and the codes begin
    // at 17.
    for (int i = 0; i <= count; ++i) offsets.push_back(wide ? r.u32() : r.u16());
    for (int i = 0; i < count; ++i) {
        need(offsets[i] <= offsets[i + 1] && tableStart + offsets[i + 1] <= t.body.size(), "bad glyph offset");
        BitReader g(t.body.data() + tableStart + offsets[i], offsets[i + 1] - offsets[i]);
        Shape s{};
        // Glyph data has no style list, so one default fill is supplied. It lets fill index 1 pass
        // the range check in decodeRecords, while 2 or more throws.
        for (int k = 0; k < 1; ++k) s.fills.push_back(FillStyle{});
        decodeRecords(g, s);
        f.glyphs.push_back(std::move(s));
    }
    BitReader c(t.body.data() + tableStart + offsets[count], t.body.size() - tableStart - offsets[count]);
    for (int i = 0; i < count; ++i) f.codes.push_back(c.u16());
    return f;
}

Text2 decodeText2(const Tag &t)
{
    need(t.code == 33, "not a DefineText2");
    BitReader r(t.body.data(), t.body.size());
    Text2 x;
    x.id = r.u16();
    x.bounds = r.rect();
    x.matrix = r.matrix();
    int glyphBits = r.u8(), advanceBits = r.u8();
    Text2::Record cur;
    int32_t pen = 0;
    for (;;) {
        uint8_t flags = r.u8();
        if (flags == 0) break;
        need(flags & 0x80, "bad text record type");
        // A record states only what changes, so font, colour, y and height start from the previous
        // one. Without its own x it begins where the last advance ended: x 100 with advances 200
        // and 150 continues at 450.
        Text2::Record rec = cur;
        rec.glyphs.clear();
        rec.x = pen;
        if (flags & 0x08) rec.fontId = r.u16();
        if (flags & 0x04) { rec.r = r.u8(); rec.g = r.u8(); rec.b = r.u8(); rec.a = r.u8(); }
        if (flags & 0x01) rec.x = static_cast<int16_t>(r.u16());
        if (flags & 0x02) rec.y = static_cast<int16_t>(r.u16());
        // The height depends on the font flag but is stored after the offsets, so it cannot be
        // read together with the font id.
        if (flags & 0x08) rec.height = r.u16();
        int n = r.u8();
        pen = rec.x;
        for (int i = 0; i < n; ++i) {
            uint32_t index = r.ub(glyphBits);
            int32_t advance = r.sb(advanceBits);
            rec.glyphs.push_back({index, advance});
            pen += advance;
        }
        r.align();
        x.records.push_back(rec);
        cur = rec;
    }
    return x;
}

std::vector<Action> decodeActions(const uint8_t *data, size_t size)
{
    std::vector<Action> out;
    size_t i = 0;
    for (;;) {
        need(i < size, "actions without end byte");
        uint8_t code = data[i++];
        if (code == 0) break;
        Action a{code, {}};
        // Only codes from 0x80 up carry a 16-bit length and payload; lower ones are a single byte.
        if (code >= 0x80) {
            need(i + 2 <= size, "truncated action");
            size_t len = data[i] | data[i + 1] << 8;
            i += 2;
            need(i + len <= size, "truncated action payload");
            a.payload.assign(data + i, data + i + len);
            i += len;
        }
        out.push_back(std::move(a));
    }
    return out;
}

Button decodeButton2(const Tag &t)
{
    need(t.code == 34, "not a DefineButton2");
    BitReader r(t.body.data(), t.body.size());
    Button b;
    b.id = r.u16();
    r.u8();
    // The action offset counts from its own field, so that position is saved before reading it.
    // With the field at 3 and an offset of 20, the conditions start at 23.
    size_t offsetPos = r.pos();
    uint16_t actionOffset = r.u16();
    for (;;) {
        uint8_t flags = r.u8();
        if (flags == 0) break;
        Button::Record rec{flags, r.u16(), r.u16()};
        r.matrix();
        // Colour transform with alpha.
        bool add = r.ub(1), mult = r.ub(1);
        int n = static_cast<int>(r.ub(4));
        // The terms are skipped, not decoded. They may span up to 15 * 8 = 120 bits, more than ub
        // can return, but only the cursor movement matters.
        r.ub(n * ((add ? 4 : 0) + (mult ? 4 : 0)));
        r.align();
        b.records.push_back(rec);
    }
    if (actionOffset == 0) return b;
    need(offsetPos + actionOffset == r.pos(), "action offset does not point after the records");
    size_t pos = r.pos();
    for (;;) {
        need(pos + 4 <= t.body.size(), "truncated condition");
        uint16_t size = t.body[pos] | t.body[pos + 1] << 8;
        uint16_t flags = t.body[pos + 2] << 8 | t.body[pos + 3];
        // The size is the distance from this condition to the next. Zero marks the last one, which
        // runs to the end of the tag.
        size_t end = size ? pos + size : t.body.size();
        need(end <= t.body.size(), "condition size past the tag");
        b.conditions.push_back({flags, decodeActions(t.body.data() + pos + 4, end - pos - 4)});
        if (!size) break;
        pos = end;
    }
    return b;
}

Place decodePlace2(const Tag &t)
{
    need(t.code == 26, "not a PlaceObject2");
    BitReader r(t.body.data(), t.body.size());
    Place p{r.u8(), 0, 0};
    p.depth = r.u16();
    // The character id is present only with flag 0x02; otherwise it stays 0. Later fields of the
    // tag are left unread.
    if (p.flags & 0x02) p.characterId = r.u16();
    return p;
}

Sprite decodeSprite(const Tag &t)
{
    need(t.code == 39, "not a DefineSprite");
    BitReader r(t.body.data(), t.body.size());
    Sprite s;
    s.id = r.u16();
    s.frameCount = r.u16();
    s.tags = readTags(r, true);
    return s;
}

} // namespace swftest
