// pdf2swf end to end: real PDFs in, movies parsed back by the test reader.
#include "swf_reader.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <set>

using testsupport::RunResult;
using testsupport::TempDir;

namespace {

const std::string kProgram = PDF2SWF_PATH;
const std::string kCorpus = VARNEL_CORPUS_DIR;
const std::string kFourPages = kCorpus + "/sample-files/pdflatex-4-pages.pdf";
const std::string kPhoto = kCorpus + "/sample-files/cmyk-image.pdf";
const std::string kEncrypted = kCorpus + "/sample-files/libreoffice-writer-password.pdf";

enum : uint16_t { kShowFrame = 1, kDoAction = 12, kBitsLossless = 20, kBitsJpeg2 = 21, kPlace2 = 26, kShape3 = 32, kText2 = 33, kButton2 = 34, kSprite = 39, kFileAttributes = 69, kFont3 = 75, kShape4 = 83 };

bool hasAction(const std::vector<swftest::Tag> &tags, uint8_t code)
{
    for (const auto &t : tags)
        if (t.code == kDoAction)
            for (const auto &a : swftest::decodeActions(t.body.data(), t.body.size()))
                if (a.code == code) return true;
    return false;
}

// Characters placed in a frame.
std::vector<uint16_t> placed(const std::vector<swftest::Tag> &frame)
{
    std::vector<uint16_t> ids;
    for (const auto &t : frame)
        if (t.code == kPlace2) {
            auto p = swftest::decodePlace2(t);
            if (p.characterId) ids.push_back(p.characterId);
        }
    return ids;
}

std::vector<swftest::Button> buttons(const swftest::Movie &m)
{
    std::vector<swftest::Button> out;
    for (const auto &t : m.all(kButton2)) out.push_back(swftest::decodeButton2(t));
    return out;
}

// Buttons whose only action is the given one (next = 0x04, previous = 0x05).
int buttonsDoing(const swftest::Movie &m, uint8_t code)
{
    int n = 0;
    for (const auto &b : buttons(m))
        if (b.conditions.size() == 1 && b.conditions[0].actions.size() == 1 && b.conditions[0].actions[0].code == code) ++n;
    return n;
}

swftest::Movie convert(const TempDir &dir, std::vector<std::string> args, const std::string &input = kFourPages)
{
    std::string out = dir.file("out.swf");
    args.push_back(input);
    args.push_back("-o");
    args.push_back(out);
    RunResult r = testsupport::run(kProgram, args, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return swftest::parse(swftest::readFile(out));
}

// Pixel size of a DefineBitsJPEG2 or DefineBitsLossless tag.
std::pair<int, int> bitmapSize(const swftest::Tag &t)
{
    if (t.code == kBitsLossless) return {t.body[3] | t.body[4] << 8, t.body[5] | t.body[6] << 8};
    for (size_t i = 2; i + 8 < t.body.size(); ++i)
        if (t.body[i] == 0xFF && (t.body[i + 1] == 0xC0 || t.body[i + 1] == 0xC2))
            return {t.body[i + 7] << 8 | t.body[i + 8], t.body[i + 5] << 8 | t.body[i + 6]};
    return {0, 0};
}

TEST(Pdf2swfOptions, ShapeTheMovie)
{
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string signature;
        int version;
        uint16_t rate88;
        size_t frames;
        bool stopEveryFrame;
        bool viewer;
        bool animate;
    } cases[] = {
        // What the desktop program's Flash kind sends.
        {"desktop", {"-s", "simpleviewer", "-s", "framerate=0.5", "-q", "-z"}, "CWS", 10, 0x0080, 4, true, true, false},
        {"defaults", {}, "FWS", 10, 0x0100, 4, false, false, false},
        {"stop", {"-t"}, "FWS", 10, 0x0100, 4, true, false, false},
        {"all viewer flags", {"-s", "animate", "-s", "simpleviewer", "-t", "-s", "framerate=0.5", "-p", "2-3", "-q", "-z"}, "CWS", 10, 0x0080, 2, true, true, true},
        {"range to the end", {"-p", "3-0"}, "FWS", 10, 0x0100, 2, false, false, false},
        {"open range", {"--pages=3-"}, "FWS", 10, 0x0100, 2, false, false, false},
        {"list", {"-p", "1,4,2-2"}, "FWS", 10, 0x0100, 3, false, false, false},
        {"range past the end", {"-p", "4-9"}, "FWS", 10, 0x0100, 1, false, false, false},
        {"old version", {"-T", "6", "--zlib"}, "CWS", 6, 0x0100, 4, false, false, false},
        {"frame rate", {"--set", "framerate=24"}, "FWS", 10, 0x1800, 4, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        swftest::Movie m = convert(dir, c.args);
        EXPECT_EQ(m.signature, c.signature);
        EXPECT_EQ(m.version, c.version);
        EXPECT_EQ(m.rate88, c.rate88);
        EXPECT_EQ(m.frameCount, c.frames);
        auto frames = m.frames();
        ASSERT_EQ(frames.size(), c.frames);
        // Stage: the first page, A4 (595.28 x 841.89 points) in twips.
        EXPECT_EQ(m.stage.xmax - m.stage.xmin, 11906);
        EXPECT_EQ(m.stage.ymax - m.stage.ymin, 16838);
        for (size_t f = 0; f < frames.size(); ++f) {
            EXPECT_EQ(hasAction(frames[f], 0x07), c.stopEveryFrame) << "frame " << f;
            EXPECT_FALSE(placed(frames[f]).empty()) << "frame " << f;
        }
        EXPECT_EQ(m.tags.front().code == kFileAttributes, c.version >= 8);
        // DefineShape4 and DefineFont3 only where the version has them.
        EXPECT_TRUE(c.version >= 8 ? m.all(kShape3).empty() : m.all(kShape4).empty());
        EXPECT_EQ(m.all(kFont3).empty(), c.version < 8);

        EXPECT_EQ(buttonsDoing(m, 0x04), c.viewer ? 1 : 0);
        EXPECT_EQ(buttonsDoing(m, 0x05), c.viewer ? 1 : 0);
        if (c.viewer) {
            // Placed once, on the first frame, so they stay over every page.
            std::set<uint16_t> ids;
            for (const auto &b : buttons(m)) ids.insert(b.id);
            int onFirst = 0;
            for (uint16_t id : placed(frames[0])) onFirst += ids.count(id);
            EXPECT_EQ(onFirst, 2);
        }

        auto sprites = m.all(kSprite);
        EXPECT_EQ(sprites.size(), c.animate ? c.frames : 0u);
        for (const auto &t : sprites) {
            // Objects are revealed one per sprite frame, then the sprite stops.
            swftest::Sprite s = swftest::decodeSprite(t);
            EXPECT_GE(s.frameCount, 1);
            std::vector<swftest::Tag> last;
            int shown = 0;
            for (const auto &st : s.tags) {
                if (st.code == kShowFrame) { if (++shown == s.frameCount) break; last.clear(); }
                else last.push_back(st);
            }
            EXPECT_TRUE(hasAction(last, 0x07));
            EXPECT_EQ(placed(last).size(), 1u);
        }
    }
}

TEST(Pdf2swfContent, TextPagesAreOutlinesAndPhotosBitmaps)
{
    TempDir dir;
    // A text-only page: glyph outlines in fonts placed by static text, no
    // page bitmap at all.
    swftest::Movie text = convert(dir, {"-p", "1"});
    EXPECT_TRUE(text.all(kBitsJpeg2).empty());
    EXPECT_TRUE(text.all(kBitsLossless).empty());
    std::map<uint16_t, size_t> glyphCount;
    size_t distinct = 0;
    for (const auto &t : text.all(kFont3)) {
        swftest::Font3 f = swftest::decodeFont3(t);
        glyphCount[f.id] = f.glyphs.size();
        distinct += f.glyphs.size();
        for (const auto &g : f.glyphs) EXPECT_FALSE(g.edges.empty());
    }
    size_t placedGlyphs = 0;
    for (const auto &t : text.all(kText2)) {
        swftest::Text2 x = swftest::decodeText2(t);
        // Upright text at one point per twip-scaled unit: an unrotated matrix.
        EXPECT_NEAR(x.matrix.sx, 1.0, 1e-3);
        EXPECT_NEAR(x.matrix.sy, 1.0, 1e-3);
        for (const auto &rec : x.records) {
            ASSERT_TRUE(glyphCount.count(rec.fontId));
            for (const auto &[index, advance] : rec.glyphs) EXPECT_LT(index, glyphCount[rec.fontId]);
            EXPECT_NEAR(rec.height, 219, 2); // 10.95 pt body text, in twips
            placedGlyphs += rec.glyphs.size();
        }
    }
    EXPECT_GT(placedGlyphs, 2500u); // a page of running text
    EXPECT_LT(distinct, 150u);      // each glyph stored once per font
    EXPECT_GT(distinct, 30u);

    // A photo: one JPEG; its resolution follows zoom, its size the quality.
    auto jpeg = [&](std::vector<std::string> args) {
        auto tags = convert(dir, args, kPhoto).all(kBitsJpeg2);
        EXPECT_EQ(tags.size(), 1u);
        return tags.empty() ? swftest::Tag{} : tags[0];
    };
    swftest::Tag base = jpeg({});
    swftest::Tag zoomed = jpeg({"-s", "zoom=144"});
    swftest::Tag poor = jpeg({"-j", "20"});
    auto [w1, h1] = bitmapSize(base);
    auto [w2, h2] = bitmapSize(zoomed);
    EXPECT_GT(w1, 100);
    EXPECT_NEAR(w2, 2 * w1, 2);
    EXPECT_NEAR(h2, 2 * h1, 2);
    EXPECT_LT(poor.body.size(), base.body.size() * 3 / 4);
    // The bitmap fill covers the page at one pixel per 72 dpi point.
    swftest::Shape page = swftest::decodeShape(convert(dir, {}, kPhoto).all(kShape4).at(0));
    ASSERT_EQ(page.fills.size(), 1u);
    EXPECT_EQ(page.fills[0].type, 0x43);
    EXPECT_NEAR(page.fills[0].matrix.sx, 20.0, 1e-3);
    EXPECT_NEAR(page.bounds.xmax, w1 * 20, 20);
}

// Text positions on the stage, whatever the bitmap resolution or rotation.
TEST(Pdf2swfContent, TextLandsOnTheStageAtAnyZoomAndRotation)
{
    struct Placed {
        int32_t tx, ty;
    };
    auto texts = [](const swftest::Movie &m) {
        std::vector<Placed> out;
        for (const auto &t : m.all(kText2)) {
            swftest::Text2 x = swftest::decodeText2(t);
            out.push_back({x.matrix.tx, x.matrix.ty});
            // Every corner of the text's bounds lies on the stage.
            for (int32_t bx : {x.bounds.xmin, x.bounds.xmax})
                for (int32_t by : {x.bounds.ymin, x.bounds.ymax}) {
                    double sx = x.matrix.sx * bx + x.matrix.r1 * by + x.matrix.tx;
                    double sy = x.matrix.r0 * bx + x.matrix.sy * by + x.matrix.ty;
                    EXPECT_GE(sx, m.stage.xmin - 40);
                    EXPECT_LE(sx, m.stage.xmax + 40);
                    EXPECT_GE(sy, m.stage.ymin - 40);
                    EXPECT_LE(sy, m.stage.ymax + 40);
                }
        }
        return out;
    };
    TempDir dir;
    auto at72 = texts(convert(dir, {"-p", "1"}));
    auto at150 = texts(convert(dir, {"-p", "1", "-s", "zoom=150"}));
    ASSERT_EQ(at72.size(), at150.size());
    ASSERT_FALSE(at72.empty());
    for (size_t i = 0; i < at72.size(); ++i) {
        EXPECT_NEAR(at72[i].tx, at150[i].tx, 2);
        EXPECT_NEAR(at72[i].ty, at150[i].ty, 2);
    }
    // The same page turned by further 90 degrees each time; each converted
    // alone so that the stage is that page.
    for (const char *page : {"1", "2", "3", "4"}) {
        SCOPED_TRACE(page);
        EXPECT_FALSE(texts(convert(dir, {"-p", page}, kCorpus + "/sample-files/habibi-rotated.pdf")).empty());
    }
}

TEST(Pdf2swfContent, LinksBecomeButtonsAndUnsafeSchemesAreDropped)
{
    TempDir dir;
    auto annot = [](const std::string &rect, const std::string &action) {
        return "<< /Type /Annot /Subtype /Link /Rect [" + rect + "] /Border [0 0 0] /A " + action + " >>";
    };
    std::string text = "BT /F1 24 Tf 72 700 Td (Links) Tj ET";
    std::string pdf = testsupport::makePdf(
        {text, text},
        {{annot("72 600 272 640", "<< /S /URI /URI (https://example.org/page) >>"),
          annot("72 500 272 540", "<< /S /URI /URI (javascript:alert\\(1\\)) >>"),
          annot("72 400 272 440", "<< /S /URI /URI (file:///etc/passwd) >>"),
          annot("72 300 272 340", "<< /S /GoTo /D [@PAGE2@ /XYZ 0 792 0] >>")}});
    testsupport::writeFile(dir.file("links.pdf"), pdf);
    swftest::Movie m = convert(dir, {"-t"}, dir.file("links.pdf"));
    std::vector<std::string> urls;
    int gotos = 0;
    for (const auto &b : buttons(m)) {
        ASSERT_EQ(b.records.size(), 1u);
        EXPECT_EQ(b.records[0].states, 0x08); // hit area only, nothing drawn
        for (const auto &a : b.conditions.at(0).actions) {
            if (a.code == 0x83) urls.push_back(std::string(reinterpret_cast<const char *>(a.payload.data())));
            if (a.code == 0x81) {
                EXPECT_EQ(a.payload, (swftest::Bytes{1, 0})); // frame index of page 2
                ++gotos;
            }
        }
    }
    EXPECT_EQ(urls, std::vector<std::string>{"https://example.org/page"});
    EXPECT_EQ(gotos, 1);
    // The buttons live on the first page only.
    auto frames = m.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(placed(frames[0]).size(), 3u); // text shape, web link, page link
}

TEST(Pdf2swfContent, TextHiddenUnderLaterPaintingStaysHidden)
{
    // Glyph outlines sit above the page bitmap, so text that a later fill
    // covers must go into the bitmap instead, or it would show through.
    TempDir dir;
    std::string text = "BT /F1 36 Tf 72 700 Td (Covered words) Tj ET";
    std::string cover = "1 1 1 rg 60 680 400 60 re f";
    testsupport::writeFile(dir.file("covered.pdf"), testsupport::makePdf({text + "\n" + cover, cover + "\n" + text}));
    swftest::Movie m = convert(dir, {}, dir.file("covered.pdf"));
    auto frames = m.frames();
    ASSERT_EQ(frames.size(), 2u);
    // Page 1: the white box hides everything; page 2: the text is on top.
    EXPECT_TRUE(placed(frames[0]).empty());
    EXPECT_EQ(placed(frames[1]).size(), 1u);
    EXPECT_TRUE(m.all(kBitsJpeg2).empty());
    EXPECT_TRUE(m.all(kBitsLossless).empty());
}

TEST(Pdf2swfContent, PageThatDrawsTooLongIsCutWithAWarning)
{
    // 300,000 strokes across the page take far longer than a second to
    // draw: page 1 keeps what was drawn by then, page 2 converts as usual.
    TempDir dir;
    std::string strokes;
    for (int i = 0; i < 300000; ++i) strokes += "0 0 m 612 792 l S\n";
    testsupport::writeFile(dir.file("slow.pdf"),
                           testsupport::makePdf({strokes, "BT /F1 24 Tf 72 700 Td (After the slow page) Tj ET"}));
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "default");
        std::vector<std::string> args = {"-s", "pagetime=1", dir.file("slow.pdf"), "-o", dir.file("out.swf")};
        if (quiet) args.insert(args.begin(), "-q");
        RunResult r = testsupport::run(kProgram, args, dir);
        EXPECT_EQ(r.exitCode, 3) << r.err;  // converted with warnings, also when quiet
        EXPECT_EQ(r.err, quiet ? "" : "pdf2swf: warning: page 1 took over 1 s to draw; the rest of its content is left out\n");
        swftest::Movie m = swftest::parse(swftest::readFile(dir.file("out.swf")));
        auto frames = m.frames();
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(placed(frames[1]).size(), 1u);
    }
}

TEST(Pdf2swfContent, UnreadableImageCostsOnlyItself)
{
    // 50 pages; page 25 draws an inline image with 32 bits per component:
    // it is left out with one warning, every page becomes a frame, and the
    // status tells this from a clean conversion.
    TempDir dir;
    std::vector<std::string> pages;
    for (int n = 1; n <= 50; ++n) pages.push_back("BT /F1 24 Tf 72 700 Td (Page " + std::to_string(n) + ") Tj ET");
    pages[24] += "\nq 100 0 0 100 72 500 cm BI /W 2 /H 2 /BPC 32 /CS /G ID \x01\x02\x03\x04 EI Q"
                 "\nBT /F1 24 Tf 72 400 Td (After the image) Tj ET";
    testsupport::writeFile(dir.file("bad.pdf"), testsupport::makePdf(pages));
    RunResult r = testsupport::run(kProgram, {dir.file("bad.pdf"), "-o", dir.file("out.swf")}, dir);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(r.err, "pdf2swf: warning: page 25: an image that cannot be read is left out\n");
    swftest::Movie m = swftest::parse(swftest::readFile(dir.file("out.swf")));
    auto frames = m.frames();
    EXPECT_EQ(frames.size(), 50u);
}

TEST(Pdf2swfContent, PageThatDrawsTooMuchIsCutWithAWarning)
{
    // 200,100 characters are more than a page may draw, however fast: page
    // 1 keeps the first 200,000, page 2 converts as usual.
    TempDir dir;
    testsupport::writeFile(dir.file("busy.pdf"),
                           testsupport::makePdf({"BT /F1 1 Tf 10 10 Td (" + std::string(200100, 'a') + ") Tj ET",
                                                 "BT /F1 24 Tf 72 700 Td (After the busy page) Tj ET"}));
    RunResult r = testsupport::run(kProgram, {dir.file("busy.pdf"), "-o", dir.file("out.swf")}, dir);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(r.err, "pdf2swf: warning: page 1 draws over 200000 characters; the rest of its content is left out\n");
    swftest::Movie m = swftest::parse(swftest::readFile(dir.file("out.swf")));
    auto frames = m.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(placed(frames[1]).size(), 1u);
}

TEST(Pdf2swfContent, ImageDrawnFarBeyondThePageShowsItsVisiblePart)
{
    // Two-pixel images, red then blue, drawn 100,000 points wide so that the
    // line between their pixels crosses the middle of the page. The
    // rasteriser would scale each to a bitmap of 10^10 pixels before
    // clipping (and give up); only the visible part is drawn.
    const std::string redBlue("\xff\x00\x00\x00\x00\xff", 6);
    const std::string rgbImage = "BI /W 2 /H 1 /BPC 8 /CS /RGB ID " + redBlue + " EI";
    const std::string maskImage = "1 0 0 rg BI /W 2 /H 1 /IM true ID \x40 EI"; // paints the first pixel only
    struct Case {
        const char *name;
        std::string content;
        uint32_t topLeft, bottomRight; // XRGB at a quarter and three quarters of the page
    };
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF, white = 0xFFFFFFFF;
    const Case cases[] = {
        {"upright", "q 100000 0 0 100000 -49694 -49604 cm " + rgbImage + " Q", red, blue},
        {"turned a quarter", "q 0 100000 -100000 0 50306 -49604 cm " + rgbImage + " Q", blue, red},
        {"mirrored", "q -100000 0 0 100000 50306 -49604 cm " + rgbImage + " Q", blue, red},
        {"stencil mask", "q 100000 0 0 100000 -49694 -49604 cm " + maskImage + " Q", red, white},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        testsupport::writeFile(dir.file("huge.pdf"), testsupport::makePdf({c.content}));
        swftest::Movie m = convert(dir, {}, dir.file("huge.pdf"));
        auto bitmaps = m.all(kBitsLossless);
        ASSERT_EQ(bitmaps.size(), 1u);
        const swftest::Bytes &body = bitmaps[0].body;
        ASSERT_EQ(body[2], 5); // 32-bit XRGB
        const int w = body[3] | body[4] << 8, h = body[5] | body[6] << 8;
        ASSERT_EQ(w, 612);
        ASSERT_EQ(h, 792);
        std::vector<uint8_t> pixels(size_t(w) * h * 4);
        uLongf size = pixels.size();
        ASSERT_EQ(uncompress(pixels.data(), &size, body.data() + 7, body.size() - 7), Z_OK);
        auto at = [&](int x, int y) {
            const uint8_t *p = &pixels[(size_t(y) * w + x) * 4];
            return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        };
        EXPECT_EQ(at(w / 4, h / 4), c.topLeft);
        EXPECT_EQ(at(3 * w / 4, 3 * h / 4), c.bottomRight);
        // The whole page is covered (the stencil's second pixel paints nothing).
        EXPECT_EQ(at(2, 2), c.topLeft);
        EXPECT_EQ(at(w - 3, h - 3), c.bottomRight);
    }
}

TEST(Pdf2swfErrors, FailuresExplainThemselvesAndLeaveNoOutput)
{
    TempDir inputs;
    testsupport::writeFile(inputs.file("garbage.pdf"), "this is not a PDF at all\n");
    testsupport::writeFile(inputs.file("empty.pdf"), "");
    struct Case {
        const char *name;
        std::vector<std::string> args; // "@OUT@" is the output path
        std::string message;           // expected in standard error
        bool usage;
    } cases[] = {
        {"unknown option", {"--frobnicate", kFourPages, "-o", "@OUT@"}, "unknown option '--frobnicate'", true},
        {"unknown short option", {"-x", kFourPages, "-o", "@OUT@"}, "unknown option '-x'", true},
        {"missing value", {kFourPages, "-o", "@OUT@", "-p"}, "needs a value", true},
        {"bad quality", {"-j", "0", kFourPages, "-o", "@OUT@"}, "invalid JPEG quality", true},
        {"bad version", {"-T", "2", kFourPages, "-o", "@OUT@"}, "invalid flash version", true},
        {"bad frame rate", {"-s", "framerate=fast", kFourPages, "-o", "@OUT@"}, "invalid frame rate", true},
        {"bad page time", {"-s", "pagetime=-1", kFourPages, "-o", "@OUT@"}, "invalid page time", true},
        {"bad range", {"-p", "5-2", kFourPages, "-o", "@OUT@"}, "invalid page range", true},
        {"no output", {kFourPages}, "no output file", true},
        {"two inputs", {kFourPages, kPhoto, "-o", "@OUT@"}, "more than one input", true},
        {"missing input", {inputs.file("absent.pdf"), "-o", "@OUT@"}, "cannot open", false},
        {"folder as input", {inputs.path().string(), "-o", "@OUT@"}, "cannot open", false},
        {"not a PDF", {inputs.file("garbage.pdf"), "-o", "@OUT@"}, "not a readable PDF", false},
        {"empty file", {inputs.file("empty.pdf"), "-o", "@OUT@"}, "not a readable PDF", false},
        {"encrypted", {kEncrypted, "-o", "@OUT@"}, "password is needed", false},
        {"wrong password", {"-P", "guess", kEncrypted, "-o", "@OUT@"}, "wrong password", false},
        {"range outside", {"-p", "9", kFourPages, "-o", "@OUT@"}, "no pages to convert", false},
        {"missing folder", {kFourPages, "-o", "@OUTDIR@/absent/out.swf"}, "cannot write", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> args = c.args;
        for (auto &a : args) {
            if (a == "@OUT@") a = dir.file("out.swf");
            if (a.rfind("@OUTDIR@", 0) == 0) a = dir.path().string() + a.substr(8);
        }
        RunResult r = testsupport::run(kProgram, args, dir);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("pdf2swf: ", 0), 0u) << r.err;
        if (c.usage) EXPECT_NE(r.err.find("Usage:"), std::string::npos);
        else EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "left behind: " << std::filesystem::directory_iterator(dir.path())->path();
    }
}

TEST(Pdf2swfErrors, PasswordOpensTheEncryptedFile)
{
    TempDir dir;
    swftest::Movie m = convert(dir, {"-P", "openpassword", "-q", "-z"}, kEncrypted);
    EXPECT_EQ(m.frameCount, 1);
}

// The password on standard input, as the desktop program hands it over:
// the first line only; of -P and --password-stdin the last given wins.
TEST(Pdf2swfErrors, PasswordFromStandardInput)
{
    struct Case {
        const char *name;
        std::string input;
        std::vector<std::string> switches;
        const char *message; // nullptr: converts
    } cases[] = {
        {"right", "openpassword\n", {"--password-stdin"}, nullptr},
        {"no line feed", "openpassword", {"--password-stdin"}, nullptr},
        {"first line only", "openpassword\nguess\n", {"--password-stdin"}, nullptr},
        {"wrong", "guess\n", {"--password-stdin"}, "wrong password"},
        {"empty input", "", {"--password-stdin"}, "password is needed"},
        {"after -P", "openpassword\n", {"-P", "guess", "--password-stdin"}, nullptr},
        {"before -P", "guess\n", {"--password-stdin", "-P", "openpassword"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> args = c.switches;
        for (const char *a : {"-q", "-z", kEncrypted.c_str(), "-o"}) args.push_back(a);
        args.push_back(dir.file("out.swf"));
        RunResult r = testsupport::run(kProgram, args, dir, &c.input);
        if (!c.message) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(swftest::parse(swftest::readFile(dir.file("out.swf"))).frameCount, 1);
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_FALSE(std::filesystem::exists(dir.file("out.swf")));
        }
    }
}

TEST(Pdf2swfOptions, HelpAndVersion)
{
    TempDir dir;
    for (std::string flag : {"-h", "--help"}) {
        RunResult r = testsupport::run(kProgram, {flag}, dir);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.out.find("Usage:"), std::string::npos);
        EXPECT_NE(r.out.find("--flashversion"), std::string::npos);
    }
    RunResult v = testsupport::run(kProgram, {"--version"}, dir);
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_EQ(v.out.rfind("pdf2swf ", 0), 0u);
    RunResult w = testsupport::run(kProgram, {"-s", "nosuchsetting=1", "-p", "1", kFourPages, "-o", dir.file("o.swf")}, dir);
    EXPECT_EQ(w.exitCode, 0);
    EXPECT_NE(w.err.find("unknown setting 'nosuchsetting'"), std::string::npos);
}

} // namespace
