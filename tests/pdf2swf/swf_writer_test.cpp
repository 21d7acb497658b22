// The SWF writer library, read back through the independent reader.
#include "swf/writer.h"
#include "swf_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <zlib.h>

namespace {

// Each writer test builds content with the swf library, turns it into bytes and decodes those
// bytes with swftest, so encoder and decoder check each other. For whole movies roundTrip covers
// that path: finish yields the file, parse splits it into header and tags, and the tests fetch
// tags by numeric code with all() before decoding or inspecting them. Rectangles and matrices take
// a shorter way, from a BitWriter straight to a BitReader. The final test turns to the reader
// itself and feeds it shortened files. The tests share no state.
swftest::Movie roundTrip(const swf::Movie &m, bool compress)
{
    return swftest::parse(m.finish(compress));
}

TEST(SwfWriter, HeaderFieldsForBothSignatures)
{
    struct Case {
        double fps;
        // The frame rate in 8.8 fixed point, fps times 256 rounded: 12.5 gives 3200, which is
        // 0x0C80, and 0.01 gives 2.56, which becomes 3 where truncation would give 2.
        uint16_t rate88;
    } cases[] = {{0.5, 0x0080}, {1, 0x0100}, {24, 0x1800}, {12.5, 0x0C80}, {0.01, 0x0003}};
    for (bool compress : {false, true}) {
        for (const Case &c : cases) {
            // Rectangles list xmin, xmax, ymin, ymax. In twips, 20 to the point, this stage is 612
            // by 792 points.
            swf::Movie m(10, c.fps, {0, 12240, 0, 15840});
            m.showFrame();
            m.showFrame();
            m.showFrame();
            swftest::Movie r = roundTrip(m, compress);
            SCOPED_TRACE(c.fps);
            EXPECT_EQ(r.signature, compress ? "CWS" : "FWS");
            EXPECT_EQ(r.version, 10);
            EXPECT_EQ(r.rate88, c.rate88);
            EXPECT_EQ(r.frameCount, 3);
            EXPECT_EQ(r.frames().size(), 3u);
            EXPECT_EQ(r.stage.xmax, 12240);
            EXPECT_EQ(r.stage.ymax, 15840);
        }
    }
}

TEST(SwfWriter, VersionDecidesFileAttributesAndShapeTag)
{
    // 8 is the first version with the newer tags, 6 lies below that limit and 10 above it.
    for (int version : {6, 8, 10}) {
        swf::Movie m(version, 1, {0, 100, 0, 100});
        swf::Shape s;
        s.setFill(s.addFill(swf::FillStyle::solid({1, 2, 3, 4})));
        s.rect({0, 100, 0, 100});
        m.defineShape(1, s);
        m.showFrame();
        swftest::Movie r = roundTrip(m, false);
        SCOPED_TRACE(version);
        // FileAttributes must be the first tag from version 8 on.
        EXPECT_EQ(r.tags.front().code == 69, version >= 8);
        // Tag 83 is DefineShape4, which needs version 8; older movies get DefineShape3, tag 32,
        // which can still hold the alpha of the fill colour.
        EXPECT_EQ(r.all(83).size(), version >= 8 ? 1u : 0u);
        EXPECT_EQ(r.all(32).size(), version >= 8 ? 0u : 1u);
    }
    EXPECT_THROW(swf::Movie(2, 1, {}), std::invalid_argument);
}

TEST(SwfWriter, RectAndMatrixFieldsRoundTrip)
{
    // The values probe the choice of field width: -65536 and 65535 are the limits of 17 signed
    // bits, while 1 << 20 needs 22.
    swf::Rect rects[] = {{0, 0, 0, 0}, {-1, 1, -2, 2}, {-65536, 65535, 7, 1 << 20}, {12240, 12240, 15840, 15840}};
    for (const swf::Rect &in : rects) {
        swf::BitWriter w;
        w.rect(in);
        swftest::BitReader r(w.data().data(), w.data().size());
        swftest::Rect out = r.rect();
        EXPECT_EQ(out.xmin, in.xmin);
        EXPECT_EQ(out.xmax, in.xmax);
        EXPECT_EQ(out.ymin, in.ymin);
        EXPECT_EQ(out.ymax, in.ymax);
        // Matching values are not enough: data left over here would displace whatever follows a
        // rectangle in a tag.
        EXPECT_TRUE(r.atEnd());
    }
    swf::Matrix mats[] = {{}, swf::Matrix::translate(-20, 31000), {20, 20, 0, 0, 0, 0}, {0.05, -3.5, 0.25, -1, -7, 9}};
    for (const swf::Matrix &in : mats) {
        swf::BitWriter w;
        w.matrix(in);
        swftest::BitReader r(w.data().data(), w.data().size());
        swftest::Matrix out = r.matrix();
        // Scale and rotation are stored in 16.16 fixed point, so 0.05 comes back up to about
        // 0.000015 off. Translations are whole twips and must match exactly.
        EXPECT_NEAR(out.sx, in.sx, 1e-4);
        EXPECT_NEAR(out.sy, in.sy, 1e-4);
        EXPECT_NEAR(out.r0, in.r0, 1e-4);
        EXPECT_NEAR(out.r1, in.r1, 1e-4);
        EXPECT_EQ(out.tx, in.tx);
        EXPECT_EQ(out.ty, in.ty);
    }
}

TEST(SwfWriter, ShapeEdgesDecodeToTheSamePoints)
{
    swf::Shape s;
    // addFill returns the style number that the decoder later reports as fill0, so the checks
    // below compare against these variables.
    int red = s.addFill(swf::FillStyle::solid({255, 0, 0, 255}));
    int blue = s.addFill(swf::FillStyle::solid({0, 0, 255, 128}));
    s.setFill(red);
    s.moveTo(-100, 50);
    s.lineTo(300, 50);      // horizontal
    s.lineTo(300, -40);     // vertical
    s.lineTo(-100, 50);     // general
    s.setFill(blue);
    s.moveTo(0, 0);
    s.quadTo(100, -200, 200, 0);
    // An edge delta has at most 17 signed bits, so a record spans up to 65535 twips. From x = 200
    // to 150000 is 149800, which takes at least three records.
    s.lineTo(150000, 0);    // longer than one edge record can carry
    // Closing draws the 150000 twips back to (0, 0), so this line has to be split too.
    s.close();
    swf::Movie m(10, 1, {0, 1000, 0, 1000});
    m.defineShape(7, s);
    swftest::Shape d = swftest::decodeShape(roundTrip(m, true).all(83).at(0));

    EXPECT_EQ(d.id, 7);
    EXPECT_TRUE(d.nonZero);
    ASSERT_EQ(d.fills.size(), 2u);
    EXPECT_EQ(d.fills[1].a, 128);
    ASSERT_EQ(d.moves.size(), 2u);
    // Contours are continuous and end where the calls said.
    for (size_t i = 1; i < d.edges.size(); ++i) {
        // The first edge of a contour starts at its moveTo point, not where the previous edge
        // ended.
        if (d.edges[i].startsContour) continue;
        EXPECT_EQ(d.edges[i].x0, d.edges[i - 1].x1);
        EXPECT_EQ(d.edges[i].y0, d.edges[i - 1].y1);
    }
    // Guards the fixed indices below; the total depends on how the long lines are split.
    ASSERT_GE(d.edges.size(), 7u);
    EXPECT_EQ(d.edges[0].fill0, red);
    EXPECT_EQ(d.edges[2].x1, -100);
    EXPECT_EQ(d.edges[2].y1, 50);
    EXPECT_TRUE(d.edges[3].curve);
    EXPECT_EQ(d.edges[3].cx, 100);
    EXPECT_EQ(d.edges[3].cy, -200);
    EXPECT_EQ(d.edges[3].fill0, blue);
    EXPECT_EQ(d.edges.back().x1, 0);
    EXPECT_EQ(d.edges.back().y1, 0);
    bool reached = false;
    for (const auto &e : d.edges) {
        reached |= e.x1 == 150000 && e.y1 == 0;
        EXPECT_LE(std::abs(e.x1 - e.x0), 65535);
    }
    EXPECT_TRUE(reached);
    EXPECT_EQ(d.bounds.xmin, -100);
    EXPECT_EQ(d.bounds.xmax, 150000);
    // The bounds take in the control point: the curve itself only reaches y = -100 at its middle,
    // half of the control point's -200.
    EXPECT_EQ(d.bounds.ymin, -200);
    EXPECT_EQ(d.bounds.ymax, 50);
}

TEST(SwfWriter, CubicIsApproximatedWithinTolerance)
{
    // The control points pull to opposite sides, which gives an S-shaped curve that a single
    // quadratic cannot follow.
    const double p0x = 0, p0y = 0, c1x = 0, c1y = 4000, c2x = 6000, c2y = -3000, p3x = 6000, p3y = 1000;
    swf::Shape s;
    s.setFill(s.addFill(swf::FillStyle::solid({})));
    s.moveTo(0, 0);
    s.cubicTo(c1x, c1y, c2x, c2y, p3x, p3y, 2.0);
    swf::Movie m(10, 1, {});
    m.defineShape(1, s);
    swftest::Shape d = swftest::decodeShape(roundTrip(m, false).all(83).at(0));
    ASSERT_GT(d.edges.size(), 1u);
    EXPECT_EQ(d.edges.back().x1, 6000);
    EXPECT_EQ(d.edges.back().y1, 1000);
    // Every point of the quadratic pieces lies close to the cubic.
    auto cubic = [&](double t, double &x, double &y) {
        double u = 1 - t;
        x = u * u * u * p0x + 3 * u * u * t * c1x + 3 * u * t * t * c2x + t * t * t * p3x;
        y = u * u * u * p0y + 3 * u * u * t * c1y + 3 * u * t * t * c2y + t * t * t * p3y;
    };
    // The largest distance found from a tested point to its nearest sample on the cubic.
    double worst = 0;
    for (const auto &e : d.edges) {
        // Steps of 1/8 are exact in binary, so t reaches 1.0 and both ends of a piece are among
        // its nine points.
        for (double t = 0; t <= 1.0; t += 0.125) {
            double u = 1 - t;
            double qx = u * u * e.x0 + 2 * u * t * e.cx + t * t * e.x1;
            double qy = u * u * e.y0 + 2 * u * t * e.cy + t * t * e.y1;
            double best = 1e18;
            // The cubic moves fastest at its ends, 12000 twips per unit of k, so samples lie up to
            // 6 twips apart. Fewer of them would add their own spacing to the measured error.
            for (double k = 0; k <= 1.0; k += 1.0 / 2000) {
                double x, y;
                cubic(k, x, y);
                best = std::min(best, std::hypot(qx - x, qy - y));
            }
            worst = std::max(worst, best);
        }
    }
    EXPECT_LT(worst, 5.0); // tolerance plus rounding to whole twips
}

TEST(SwfWriter, ButtonActionsAndSprite)
{
    swf::Movie m(10, 1, {0, 2000, 0, 2000});
    swf::ButtonRecord up, hit;
    up.up = true; up.characterId = 1; up.depth = 1;
    hit.hitTest = true; hit.characterId = 2; hit.depth = 2; hit.matrix = swf::Matrix::translate(40, -40);
    m.defineButton(3, {up, hit}, swf::Actions().gotoFrame(4).stop().getUrl("https://example.org/a b", "_blank"));
    // A button with an empty action list must come back without a condition block.
    m.defineButton(4, {up}, swf::Actions());
    swf::Timeline sprite;
    sprite.place(1, 1);
    sprite.showFrame();
    sprite.place(2, 2);
    // The action belongs to the frame that the next showFrame closes, so it has to come before the
    // second one.
    sprite.doAction(swf::Actions().stop());
    sprite.showFrame();
    m.defineSprite(5, sprite);
    m.showFrame();
    swftest::Movie r = roundTrip(m, true);

    auto buttons = r.all(34);
    ASSERT_EQ(buttons.size(), 2u);
    swftest::Button b = swftest::decodeButton2(buttons[0]);
    EXPECT_EQ(b.id, 3);
    ASSERT_EQ(b.records.size(), 2u);
    EXPECT_EQ(b.records[0].states, 0x01);
    // The states are bit flags: up is 0x01 and hit test is 0x08. Each record here sets just one.
    EXPECT_EQ(b.records[1].states, 0x08);
    EXPECT_EQ(b.records[1].depth, 2);
    ASSERT_EQ(b.conditions.size(), 1u);
    EXPECT_EQ(b.conditions[0].flags, 0x0800); // released over the button
    const auto &acts = b.conditions[0].actions;
    ASSERT_EQ(acts.size(), 3u);
    EXPECT_EQ(acts[0].code, 0x81);
    // The frame number is a 16-bit little-endian word, so 4 is stored as the bytes 4, 0.
    EXPECT_EQ(acts[0].payload, (swftest::Bytes{4, 0}));
    EXPECT_EQ(acts[1].code, 0x07);
    EXPECT_EQ(acts[2].code, 0x83);
    std::string url(acts[2].payload.begin(), acts[2].payload.end());
    // The explicit length keeps both terminating zeros: 23 characters of URL, a zero, 6 of target
    // and a zero make 31. Without it the string would end at the first zero.
    EXPECT_EQ(url, std::string("https://example.org/a b\0_blank\0", 31));
    EXPECT_TRUE(swftest::decodeButton2(buttons[1]).conditions.empty());

    swftest::Sprite s = swftest::decodeSprite(r.all(39).at(0));
    // The sprite counts its own two frames; the movie around it has one.
    EXPECT_EQ(s.frameCount, 2);
    ASSERT_EQ(s.tags.size(), 6u); // place, show, place, action, show, end
    EXPECT_EQ(s.tags[3].code, 12);
    EXPECT_EQ(swftest::decodeActions(s.tags[3].body.data(), s.tags[3].body.size()).at(0).code, 0x07);
}

TEST(SwfWriter, FontGlyphsAndTextRecordsRoundTrip)
{
    swf::Shape square, triangle;
    // DefineFont3 outlines use 20480 units to the em, so this box is half an em wide and one em
    // high. Negative y lies above the baseline.
    square.rect({0, 10240, -20480, 0});
    // Neither outline selects a fill, so the style found in the decoded glyphs has to come from
    // the font writer.
    triangle.moveTo(0, 0);
    triangle.lineTo(20480, 0);
    triangle.quadTo(10240, -30000, 0, 0);
    swf::Movie m(10, 1, {0, 20000, 0, 20000});
    m.defineFont3(4, "Serif", {square, triangle});
    swf::TextRecord line;
    line.fontId = 4;
    line.color = {10, 20, 30, 200};
    line.x = -500;
    line.y = 1200;
    line.height = 240;
    // Every seventh advance is negative, so the advance field must be signed, and 130 then takes 9
    // bits.
    for (int i = 0; i < 300; ++i) line.glyphs.push_back({static_cast<uint32_t>(i % 2), i % 7 == 0 ? -90 : 130});
    swf::TextRecord second = line;
    second.glyphs = {{1, 0}};
    // The lowest value that a signed 16-bit offset can hold.
    second.y = -32768;
    swf::Matrix tm;
    tm.r0 = 0.5;
    tm.tx = 700;
    m.defineText2(5, {0, 100, 0, 100}, tm, {line, second});
    swftest::Movie r = roundTrip(m, true);

    swftest::Font3 f = swftest::decodeFont3(r.all(75).at(0));
    EXPECT_EQ(f.id, 4);
    EXPECT_EQ(f.name, "Serif");
    ASSERT_EQ(f.glyphs.size(), 2u);
    // defineFont3 was given no character codes, so each glyph's code is its index.
    EXPECT_EQ(f.codes, (std::vector<uint16_t>{0, 1}));
    ASSERT_EQ(f.glyphs[0].edges.size(), 4u);
    EXPECT_EQ(f.glyphs[0].edges[0].fill0, 1); // glyphs fill with style 1
    EXPECT_EQ(f.glyphs[0].edges[1].x1, 10240);
    EXPECT_EQ(f.glyphs[0].edges[1].y1, 0);
    ASSERT_EQ(f.glyphs[1].edges.size(), 2u);
    EXPECT_TRUE(f.glyphs[1].edges[1].curve);
    EXPECT_EQ(f.glyphs[1].edges[1].cy, -30000);

    swftest::Text2 t = swftest::decodeText2(r.all(33).at(0));
    EXPECT_EQ(t.matrix.tx, 700);
    EXPECT_NEAR(t.matrix.r0, 0.5, 1e-4);
    // 300 glyphs need two records of at most 255; the split keeps positions.
    ASSERT_EQ(t.records.size(), 3u);
    std::vector<std::pair<uint32_t, int32_t>> all;
    for (int k = 0; k < 2; ++k) all.insert(all.end(), t.records[k].glyphs.begin(), t.records[k].glyphs.end());
    EXPECT_EQ(all, line.glyphs);
    // The second record must start where the pen stands after 255 glyphs. Of these, 37 advance by
    // -90 and 218 by 130, together 25010, so x is -500 + 25010 = 24510.
    int32_t pen = -500;
    for (int i = 0; i < 255; ++i) pen += line.glyphs[i].second;
    EXPECT_EQ(t.records[1].x, pen);
    for (const auto &rec : t.records) {
        EXPECT_EQ(rec.fontId, 4);
        EXPECT_EQ(rec.height, 240);
        EXPECT_EQ(rec.a, 200);
    }
    EXPECT_EQ(t.records[0].y, 1200);
    EXPECT_EQ(t.records[2].y, -32768);
    second.y = 40000; // beyond the 16-bit offset
    EXPECT_THROW(m.defineText2(6, {}, {}, {second}), std::length_error);
}

TEST(SwfWriter, BitmapsKeepTheirBytes)
{
    swf::Movie m(10, 1, {});
    // Six pixels of four bytes each: an unused byte, then red, green and blue.
    swf::Bytes px = {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0, 13, 14, 15, 0, 16, 17, 18};
    m.defineBitsLossless(9, 3, 2, px);
    // Just the start and end markers of a JPEG: the test needs bytes to carry through, not a
    // picture that decodes.
    swf::Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    m.defineBitsJpeg(10, jpeg);
    // 4 by 2 pixels would need 32 bytes, but px holds 24.
    EXPECT_THROW(m.defineBitsLossless(11, 4, 2, px), std::invalid_argument);
    swftest::Movie r = roundTrip(m, false);
    swftest::Tag ll = r.all(20).at(0);
    swftest::BitReader br(ll.body.data(), ll.body.size());
    EXPECT_EQ(br.u16(), 9);
    EXPECT_EQ(br.u8(), 5);
    EXPECT_EQ(br.u16(), 3);
    EXPECT_EQ(br.u16(), 2);
    swftest::Bytes out(px.size());
    // uncompress reads the buffer's capacity from len and stores the unpacked size in it.
    uLongf len = out.size();
    // The zlib data follows seven bytes of fields: id (2), format (1), width (2) and height (2).
    ASSERT_EQ(uncompress(out.data(), &len, ll.body.data() + 7, ll.body.size() - 7), Z_OK);
    EXPECT_EQ(out, px);
    swftest::Tag j = r.all(21).at(0);
    // The first two bytes of the tag body are the character id.
    EXPECT_EQ(swftest::Bytes(j.body.begin() + 2, j.body.end()), jpeg);
}

TEST(SwfReader, RejectsTruncatedAndInconsistentFiles)
{
    swf::Movie m(10, 0.5, {0, 100, 0, 100});
    m.showFrame();
    for (bool compress : {false, true}) {
        swf::Bytes good = m.finish(compress);
        // The whole file has to parse, so that the failure below is due to the cut alone.
        EXPECT_NO_THROW(swftest::parse(good));
        // Uncompressed, the file becomes shorter than the length in its header; compressed, the
        // cut falls into the four-byte checksum that ends the zlib stream.
        swf::Bytes cut(good.begin(), good.end() - 3);
        EXPECT_THROW(swftest::parse(cut), std::runtime_error);
    }
}

} // namespace
