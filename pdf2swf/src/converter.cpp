/*
 * Converts the selected pages of a PDF into one SWF movie with a frame per page, written under the
 * output path. The entry point checks the input, trims the opened document, picks the pages and
 * hands them to a writer, which fixes the stage from the first page and then converts the pages in
 * order. A page is drawn through one reused device that leaves a bitmap and a list of glyphs;
 * these become a bitmap shape, text blocks or plain outlines, with link buttons above. Characters
 * are defined before the tags that place them. The verbose flag and the loss count are globals
 * reset by each conversion, so conversions must not overlap in one process.
 */
#include "converter.h"

#include "core_jpeg_messages.h"
#include "jpeg_encoder.h"
#include "link_policy.h"
#include "page_budget.h"
#include "page_device.h"
#include "numbers.h"
#include "pdf_open.h"
#include "unicode_maps.h"
#include "encoding_maps.h"
#include "page_annots.h"
#include "page_losses.h"
#include "swf/writer.h"
#include "atomic_output.h"

#include <Annot.h>
#include <Error.h>
#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <Link.h>
#include <PDFDoc.h>
#include <Page.h>
#include <splash/SplashBitmap.h>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace pdf2swf {

namespace {

// Page objects count up from depth 1. At most 10000 links are placed from here, so the last
// possible link depth is 29999 and the viewer buttons at 65000 and 65001 stay above them.
constexpr uint16_t kLinkDepth = 20000;
constexpr uint16_t kViewerDepth = 65000;
constexpr int kMaxBitmapSide = 8000;   // pixels; larger pages get a lower resolution
// Pixels for the shorter side of the page; the upper limit above wins when both cannot be met.
constexpr int kMinBitmapSide = 256;
constexpr int kMaxAnimationSteps = 64; // objects revealed one by one per page

// Global because the error callback receives no options; convert sets it anew on each call.
bool gVerbose = false;
// Pages that left something out, for the exit status.
unsigned gPagesWithLosses = 0;

// What one page may draw besides its time: far above real pages (the
// samples' busiest draw 317 forms, 5859 characters, 26393 paths), low
// enough that forms drawing forms, text storms and rule storms end soon.
page_limits pageLimits(double seconds) { return {seconds, 2000, 200000, 0, 200000, 100000}; }

// The core prints some complaints straight to standard error, past its
// error channel ("Bogus memory allocation size" for a bitmap of absurd
// size): while a page draws, standard error goes to /dev/null unless the
// run is verbose.
class QuietStderr {
public:
    explicit QuietStderr(bool quiet)
    {
        if (!quiet) return;
        // Text still buffered for the real standard error has to leave before the descriptor
        // changes.
        std::fflush(stderr);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        // The copy is asked for at descriptor 3 or above, clear of the standard streams. If
        // opening or copying fails, saved_ stays negative and standard error is left as it was.
        saved_ = null < 0 ? -1 : fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved_ >= 0) dup2(null, 2);
        // Descriptor 2 now refers to /dev/null by itself, so the extra descriptor can go.
        if (null >= 0) ::close(null);
    }
    ~QuietStderr()
    {
        if (saved_ < 0) return;
        // Anything buffered while silenced must be flushed into /dev/null now, or it would appear
        // once the descriptor is restored.
        std::fflush(stderr);
        dup2(saved_, 2);
        ::close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

private:
    // Copy of the original standard error, or -1 when nothing was redirected.
    int saved_ = -1;
};

void popplerMessage(ErrorCategory category, Goffset pos, const char *msg)
{
    // Recorded before the verbose test, because the loss report of a page depends on these
    // messages even when none is printed.
    varnel::page_losses::note(msg);
    if (gVerbose) std::fprintf(stderr, "pdf2swf: pdf: %s\n", msg);
}

// The page bitmap as one JPEG stream, with the shared encoder.
swf::Bytes encodeJpeg(const SplashBitmap &bmp, int quality)
{
    const unsigned char *data = const_cast<SplashBitmap &>(bmp).getDataPtr();
    // The stride may include padding, so rows are found with rowSize but only width * 3 bytes are
    // copied. At 5 pixels a row holds 15 bytes, while a stride padded to 4 bytes would be 16.
    const size_t rowSize = size_t(bmp.getRowSize());
    const size_t rowBytes = size_t(bmp.getWidth()) * 3;
    std::vector<unsigned char> jpeg = encodeJpegToMemory(
        bmp.getWidth(), bmp.getHeight(), jpeg_image_kind::rgb,
        [&](int y, unsigned char *row) {
            const unsigned char *src = data + size_t(y) * rowSize;
            std::copy(src, src + rowBytes, row);
        },
        quality);
    return swf::Bytes(jpeg.begin(), jpeg.end());
}

// The bitmap as DefineBitsLossless data (XRGB rows, zlib), or nothing as
// soon as the compressed form grows beyond `limit` bytes. Rows are converted
// and compressed one at a time: a full-size copy of an 8000-pixel page
// would cost a quarter of a gigabyte.
std::optional<swf::Bytes> losslessWithin(const SplashBitmap &bmp, size_t limit)
{
    // Zeroed so that zlib finds null allocator fields and uses its default allocator.
    z_stream z{};
    if (deflateInit(&z, swf::Movie::kZlibLevel) != Z_OK) throw std::runtime_error("zlib failed");
    const int w = bmp.getWidth(), h = bmp.getHeight();
    const unsigned char *data = const_cast<SplashBitmap &>(bmp).getDataPtr();
    std::vector<uint8_t> xrgb(size_t(w) * 4);
    swf::Bytes out;
    uint8_t buf[65536];
    bool over = false;
    // Runs h + 1 times: the extra turn at y == h supplies no pixels and only asks deflate to
    // finish the stream.
    for (int y = 0; y <= h && !over; ++y) {
        const bool last = y == h;
        if (!last) {
            const unsigned char *row = data + size_t(y) * bmp.getRowSize();
            for (int x = 0; x < w; ++x) {
                xrgb[4 * x] = 0xFF;
                xrgb[4 * x + 1] = row[3 * x];
                xrgb[4 * x + 2] = row[3 * x + 1];
                xrgb[4 * x + 3] = row[3 * x + 2];
            }
        }
        z.next_in = last ? nullptr : xrgb.data();
        z.avail_in = last ? 0 : static_cast<uInt>(xrgb.size());
        // A completely filled buffer means deflate may hold more output, so it is called again
        // until it leaves room. The limit is tested after each chunk, so `out` can pass it by at
        // most one buffer before the work stops.
        do {
            z.next_out = buf;
            z.avail_out = sizeof buf;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
            over = out.size() > limit;
        } while (z.avail_out == 0 && !over);
    }
    // Reached both after a finished stream and after giving up, so the zlib state is released
    // either way.
    deflateEnd(&z);
    if (over) return std::nullopt;
    return out;
}

// The movie background is white, so a bitmap without any other colour would add nothing and the
// caller skips it. Row padding is not examined, since its bytes are not pixels.
bool allWhite(const SplashBitmap &bmp)
{
    const unsigned char *data = const_cast<SplashBitmap &>(bmp).getDataPtr();
    size_t rowBytes = size_t(bmp.getWidth()) * 3;
    for (int y = 0; y < bmp.getHeight(); ++y) {
        const unsigned char *row = data + size_t(y) * bmp.getRowSize();
        for (size_t i = 0; i < rowBytes; ++i)
            if (row[i] != 0xFF) return false;
    }
    return true;
}

// The 1-based page a link jumps to, or 0.
int linkTargetPage(PDFDoc &doc, const LinkGoTo *go)
{
    // Owns a destination looked up by name. It is declared at this level so that `dest` stays
    // valid until the return.
    std::unique_ptr<LinkDest> named;
    const LinkDest *dest = go->getDest();
    if (!dest && go->getNamedDest()) {
        named = doc.findDest(go->getNamedDest());
        dest = named.get();
    }
    // Covers a name that was not found as well as a broken destination. The caller looks the
    // result up among the converted pages and drops the link when it is not there.
    if (!dest || !dest->isOk()) return 0;
    if (dest->isPageRef()) return doc.findPage(dest->getPageRef());
    return dest->getPageNum();
}

// Builds one movie from one document. The options and the document are held by reference and must
// outlive the writer. The private methods use movie_, which exists only once run has created it.
class Writer {
public:
    Writer(const Options &opt, PDFDoc &doc, std::vector<int> pages) : opt_(opt), doc_(doc), pages_(std::move(pages)) {}

    std::optional<swf::Bytes> run(std::string &error);

private:
    void defineViewerButtons();
    uint16_t defineArrowButton(bool next);
    void convertPage(size_t index);
    std::vector<uint16_t> glyphShapes(const PageDevice &dev, double scale);

    const Options &opt_;
    PDFDoc &doc_;
    // PDF page numbers in frame order: the position in this list is the 0-based frame number that
    // link jumps use.
    std::vector<int> pages_;
    std::unique_ptr<swf::Movie> movie_;
    // Reused for all pages, so its bitmap and glyphs belong to the latest drawing and must be read
    // before the next page is drawn.
    PageDevice dev_;
    // Depths filled by the previous page, to be emptied when the next frame is built. The viewer
    // buttons are not listed here, which is why they persist.
    std::vector<uint16_t> liveDepths_;
    int32_t stageW_ = 0, stageH_ = 0;
};

// Needs at least one page, which convert checks beforehand. The stage is sized once; later pages
// of another size are not rescaled to fit it.
std::optional<swf::Bytes> Writer::run(std::string &error)
{
    int first = pages_.front();
    // Crop sizes are those before rotation, so a quarter turn swaps them: a 612 x 792 page rotated
    // by 90 gives a stage of 792 x 612 points, or 15840 x 12240 twips.
    bool swap = doc_.getPageRotate(first) % 180 != 0;
    double w = swap ? doc_.getPageCropHeight(first) : doc_.getPageCropWidth(first);
    double h = swap ? doc_.getPageCropWidth(first) : doc_.getPageCropHeight(first);
    // At least one point each way, so that a degenerate crop box still yields a stage with an
    // area.
    stageW_ = std::max(twips_nearest(w), 20);
    stageH_ = std::max(twips_nearest(h), 20);
    movie_ = std::make_unique<swf::Movie>(opt_.flashVersion, opt_.frameRate, swf::Rect{0, stageW_, 0, stageH_});
    movie_->setBackground({255, 255, 255, 255});
    dev_.startDoc(&doc_);
    // Done before the page loop so that the buttons are placed ahead of the first frame's end.
    if (opt_.simpleViewer) defineViewerButtons();
    for (size_t i = 0; i < pages_.size(); ++i) convertPage(i);
    return movie_->finish(opt_.zlib);
}

// Defines the characters of one viewer button and returns the button's id without placing it. The
// background square changes with the mouse state while the arrow is shared by the visible states.
uint16_t Writer::defineArrowButton(bool next)
{
    constexpr int32_t size = 24 * 20;
    auto square = [&](swf::RGBA c) {
        swf::Shape s;
        s.setFill(s.addFill(swf::FillStyle::solid(c)));
        s.rect({0, size, 0, size});
        uint16_t id = movie_->newId();
        movie_->defineShape(id, s);
        return id;
    };
    uint16_t up = square({64, 64, 64, 150});
    uint16_t over = square({32, 32, 32, 210});
    swf::Shape arrow;
    arrow.setFill(arrow.addFill(swf::FillStyle::solid({255, 255, 255, 255})));
    // With size 480 these are 120, 360 and 240. The next arrow has its base at x = 140 and its tip
    // at 380; the previous arrow has its base at 340 and its tip at 100.
    const int32_t a = size / 4, b = size * 3 / 4, m = size / 2;
    if (next) { arrow.moveTo(a + 20, a); arrow.lineTo(b + 20, m); arrow.lineTo(a + 20, b); }
    else { arrow.moveTo(b - 20, a); arrow.lineTo(b - 20, b); arrow.lineTo(a - 20, m); }
    arrow.close();
    uint16_t arrowId = movie_->newId();
    movie_->defineShape(arrowId, arrow);

    std::vector<swf::ButtonRecord> recs;
    swf::ButtonRecord r;
    r.up = true; r.characterId = up; r.depth = 1; recs.push_back(r);
    // Resetting the record clears the flags of the one before. The hit area is the whole square,
    // so clicks beside the arrow count too.
    r = {}; r.over = r.down = true; r.hitTest = true; r.characterId = over; r.depth = 1; recs.push_back(r);
    r = {}; r.up = r.over = r.down = true; r.characterId = arrowId; r.depth = 2; recs.push_back(r);
    swf::Actions act;
    if (next) act.nextFrame(); else act.prevFrame();
    uint16_t id = movie_->newId();
    movie_->defineButton(id, recs, act);
    return id;
}

void Writer::defineViewerButtons()
{
    uint16_t prev = defineArrowButton(false);
    uint16_t next = defineArrowButton(true);
    const int32_t margin = 4 * 20, size = 24 * 20;
    // Buttons sit in the lower right corner. On a 12240 x 15840 stage the previous button starts
    // at x = 11120 and the next one at 11680, both at y = 15280, which leaves 80 twips between
    // them and to the edges.
    swf::Matrix mp = swf::Matrix::translate(stageW_ - 2 * size - 2 * margin, stageH_ - size - margin);
    swf::Matrix mn = swf::Matrix::translate(stageW_ - size - margin, stageH_ - size - margin);
    // Placed on the first frame and kept: they stay on top of every page.
    movie_->place(kViewerDepth, prev, &mp);
    movie_->place(kViewerDepth + 1, next, &mn);
}

// Glyph outline in device pixels as shape edges in twips; a glyph met
// before carries no steps of its own and is placed from its em outline.
void addOutline(swf::Shape &s, const GlyphOutline &g, const EmGlyph *em, double scale)
{
    std::vector<GlyphOutline::Step> placed;
    // With neither steps of its own nor an em outline, the glyph adds no edges.
    if (g.steps.empty() && em) {
        placed = em->steps;
        for (GlyphOutline::Step &st : placed)
            for (int k = 0; k < 3; ++k) {
                // Both coordinates are read first, because x is overwritten before y is computed
                // from it. The result is in device pixels; the conversion to twips follows in the
                // loop below.
                double ex = st.x[k], ey = st.y[k];
                st.x[k] = g.ox + g.m[0] * ex + g.m[2] * ey;
                st.y[k] = g.oy + g.m[1] * ex + g.m[3] * ey;
            }
    }
    for (const GlyphOutline::Step &st : g.steps.empty() ? placed : g.steps) {
        switch (st.op) {
        case GlyphOutline::Op::Move: s.moveTo(std::lround(st.x[0] * scale), std::lround(st.y[0] * scale)); break;
        case GlyphOutline::Op::Line: s.lineTo(std::lround(st.x[0] * scale), std::lround(st.y[0] * scale)); break;
        case GlyphOutline::Op::Cubic:
            s.cubicTo(st.x[0] * scale, st.y[0] * scale, st.x[1] * scale, st.y[1] * scale, st.x[2] * scale, st.y[2] * scale, 1.0);
            break;
        case GlyphOutline::Op::Close: s.close(); break;
        }
    }
}

// Em outline (y up) as a font glyph shape: 20480 units per em, y down.
swf::Shape glyphShape(const EmGlyph &em)
{
    // The curve tolerance of 8 units is relative to this em: for 12 point text, 240 twips high, it
    // comes to about 0.09 twip.
    constexpr double k = 20480.0;
    swf::Shape s;
    for (const GlyphOutline::Step &st : em.steps) {
        switch (st.op) {
        case GlyphOutline::Op::Move: s.moveTo(std::lround(st.x[0] * k), std::lround(-st.y[0] * k)); break;
        case GlyphOutline::Op::Line: s.lineTo(std::lround(st.x[0] * k), std::lround(-st.y[0] * k)); break;
        case GlyphOutline::Op::Cubic:
            s.cubicTo(st.x[0] * k, -st.y[0] * k, st.x[1] * k, -st.y[1] * k, st.x[2] * k, -st.y[2] * k, 8.0);
            break;
        case GlyphOutline::Op::Close: s.close(); break;
        }
    }
    return s;
}

// Sorts the glyphs of the drawn page into fonts, text blocks and loose outlines, then defines them
// and returns the ids of the drawable ones in animation order. Nothing is placed here; fonts are
// defined but not returned, since only text blocks refer to them.
std::vector<uint16_t> Writer::glyphShapes(const PageDevice &dev, double scale)
{
    const auto &glyphs = dev.glyphs();
    std::vector<uint16_t> ids;
    if (glyphs.empty()) return ids;
    // Text objects are the animation steps; very busy pages merge
    // neighbouring text objects. Without animation everything is one step.
    int groups = dev.groupCount();
    // Rounded up so that the step limit holds: 200 groups give (200 + 63) / 64 = 4 groups per step
    // and so 50 steps, while up to 64 groups keep a step each.
    int perStep = opt_.animate ? std::max(1, (groups + kMaxAnimationSteps - 1) / kMaxAnimationSteps) : groups;

    // Fonts hold each glyph used on the page once; DefineText2 blocks place
    // them. A block shares one text matrix (orientation and skew; the size
    // goes into the records' text height).
    struct PageFont {
        // 0 means not assigned yet; the movie hands out ids from 1.
        uint16_t id = 0;
        std::string name;
        std::vector<swf::Shape> shapes;
        // Character code to position in `shapes`. Text records store that position, so shapes may
        // only be appended, never reordered.
        std::map<unsigned, uint32_t> index;
    };
    struct Block {
        int step = 0;
        swf::Matrix m;
        // Inverse of the 2 x 2 part of m, used to bring stage positions into text space.
        double inv[4] = {1, 0, 0, 1};
        std::vector<swf::TextRecord> records;
        // Text-space x of the newest glyph, needed to fill in its advance when the next one
        // arrives.
        int32_t lastX = 0;
        bool haveBounds = false;
        double bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    };
    std::map<std::pair<int, int>, PageFont> fonts;
    std::vector<Block> blocks;
    // The block now being filled for each step and text matrix, kept as an index because `blocks`
    // may move its elements as it grows.
    std::map<std::tuple<int, long, long, long, long>, size_t> open;
    std::map<int, swf::Shape> loose; // glyphs without a usable font, as plain outlines
    // For each step, packed RGBA to fill index, so that glyphs of one colour share a fill style.
    std::map<int, std::map<uint32_t, int>> looseFills;

    for (const GlyphOutline &g : glyphs) {
        const int step = g.group / perStep;
        // DefineFont3 exists from version 8 on; older movies get plain outlines.
        const EmGlyph *em = g.fromFont && opt_.flashVersion >= 8 ? dev.emGlyph(g.fontGlyph) : nullptr;
        const double M[4] = {g.m[0] * scale, g.m[1] * scale, g.m[2] * scale, g.m[3] * scale};
        // Square root of the area scale, that is the font size in twips whatever the rotation:
        // {240, 0, 0, -240} gives 240, or 12 points.
        const double h = std::sqrt(std::abs(M[0] * M[3] - M[1] * M[2]));
        const double ox = g.ox * scale, oy = g.oy * scale;
        // Font text needs an outline, a height that fits 16 bits and a moderate position; other
        // glyphs become plain shapes. Writing the height test as a negated range also sends a NaN
        // here, and the lower bound keeps the later division by height away from zero.
        if (!em || em->steps.empty() || !(h >= 1 && h <= 65535) || std::abs(ox) > 1e7 || std::abs(oy) > 1e7) {
            swf::Shape &s = loose[step];
            uint32_t rgba = uint32_t(g.r) << 24 | uint32_t(g.g) << 16 | uint32_t(g.b) << 8 | g.a;
            auto &fm = looseFills[step];
            auto it = fm.find(rgba);
            if (it == fm.end()) it = fm.emplace(rgba, s.addFill(swf::FillStyle::solid({g.r, g.g, g.b, g.a}))).first;
            s.setFill(it->second);
            // Looked up again because `em` is null for movies below version 8, while a repeated
            // glyph still needs its em outline.
            addOutline(s, g, g.fromFont ? dev.emGlyph(g.fontGlyph) : nullptr, scale);
            continue;
        }
        const uint16_t height = static_cast<uint16_t>(std::lround(h));
        // Text matrix: em map with y flipped (font glyphs are y down), per unit height.
        const long qa = std::lround(M[0] / height * 65536), qb = std::lround(-M[2] / height * 65536);
        const long qc = std::lround(M[1] / height * 65536), qd = std::lround(-M[3] / height * 65536);
        // Rounding to 1/65536 lets glyphs whose matrices differ only by floating-point noise share
        // a block. Upright text at 240 twips gives (65536, 0, 0, 65536). At 240.4 the height is
        // stored as 240 and qa becomes 65645, so the matrix carries the fraction that the
        // whole-number height loses.
        const auto key = std::make_tuple(step, qa, qb, qc, qd);

        auto fkey = std::make_pair(std::get<0>(g.fontGlyph), std::get<1>(g.fontGlyph));
        PageFont &font = fonts[fkey];
        if (!font.id) {
            font.id = movie_->newId();
            font.name = dev.fontName(fkey.first, fkey.second);
        }
        unsigned code = std::get<2>(g.fontGlyph);
        auto gi = font.index.find(code);
        if (gi == font.index.end()) {
            // The index is the size before the append, so this must come before push_back.
            gi = font.index.emplace(code, static_cast<uint32_t>(font.shapes.size())).first;
            font.shapes.push_back(glyphShape(*em));
        }

        // Starts a block whose origin is the current glyph and makes it the open one for this key;
        // the earlier block stays in `blocks` but receives no more glyphs.
        auto newBlock = [&]() {
            Block b;
            b.step = step;
            b.m.sx = qa / 65536.0; b.m.r1 = qb / 65536.0; b.m.r0 = qc / 65536.0; b.m.sy = qd / 65536.0;
            b.m.tx = static_cast<int32_t>(std::lround(ox));
            b.m.ty = static_cast<int32_t>(std::lround(oy));
            // The matrix rows are (sx, r1) and (r0, sy), which gives the usual 2 x 2 inverse.
            double det = b.m.sx * b.m.sy - b.m.r1 * b.m.r0;
            b.inv[0] = b.m.sy / det; b.inv[1] = -b.m.r1 / det; b.inv[2] = -b.m.r0 / det; b.inv[3] = b.m.sx / det;
            blocks.push_back(std::move(b));
            open[key] = blocks.size() - 1;
        };
        auto it = open.find(key);
        if (it == open.end()) newBlock();
        // Taken only after a possible newBlock, since adding a block can move the others and
        // invalidate pointers.
        Block *blk = &blocks[open[key]];
        // Origin in text space (twips before the text matrix).
        auto local = [&](const Block &b, double &tx, double &ty) {
            double dx = ox - b.m.tx, dy = oy - b.m.ty;
            tx = b.inv[0] * dx + b.inv[1] * dy;
            ty = b.inv[2] * dx + b.inv[3] * dy;
        };
        double tx, ty;
        local(*blk, tx, ty);
        if (std::abs(tx) > 30000 || std::abs(ty) > 30000) { // offsets are 16-bit
            // The new block begins at this glyph, so its offset drops to about zero: a glyph 32000
            // twips along the line would otherwise pass the limit.
            newBlock();
            blk = &blocks.back();
            local(*blk, tx, ty);
        }
        const int32_t xi = static_cast<int32_t>(std::lround(tx)), yi = static_cast<int32_t>(std::lround(ty));
        swf::RGBA color{g.r, g.g, g.b, g.a};
        swf::TextRecord *rec = blk->records.empty() ? nullptr : &blk->records.back();
        // A run goes on only with the same font, size, baseline and colour. Its previous glyph
        // then gets its real advance: glyphs at x = 0, 130 and 250 end with advances 130, 120 and
        // 0. A step to the left gives a negative advance.
        if (rec && rec->fontId == font.id && rec->height == height && rec->y == yi && rec->color == color && !rec->glyphs.empty()) {
            rec->glyphs.back().second = xi - blk->lastX;
        } else {
            swf::TextRecord r;
            r.fontId = font.id;
            r.color = color;
            r.x = xi;
            r.y = yi;
            r.height = height;
            blk->records.push_back(std::move(r));
            rec = &blk->records.back();
        }
        rec->glyphs.push_back({gi->second, 0});
        blk->lastX = xi;
        // Glyph box in text space.
        double k = height;
        // The em box has y up and text space has y down, so top and bottom swap. With the baseline
        // at 0, height 240 and a box from -0.25 to 0.75, y runs from -180 to 60.
        double x0 = xi + em->box.x0 * k, x1 = xi + em->box.x1 * k, y0 = yi - em->box.y1 * k, y1 = yi - em->box.y0 * k;
        // The first glyph sets the box; starting from the zero defaults would stretch it to the
        // block origin.
        if (!blk->haveBounds) { blk->bx0 = x0; blk->by0 = y0; blk->bx1 = x1; blk->by1 = y1; blk->haveBounds = true; }
        blk->bx0 = std::min(blk->bx0, x0); blk->by0 = std::min(blk->by0, y0);
        blk->bx1 = std::max(blk->bx1, x1); blk->by1 = std::max(blk->by1, y1);
    }

    // Written only now, when each font has collected its glyphs, and before the text blocks that
    // name the font ids.
    for (auto &[key, f] : fonts) movie_->defineFont3(f.id, f.name, f.shapes);
    std::vector<std::pair<int, uint16_t>> objects;
    for (const Block &b : blocks) {
        uint16_t id = movie_->newId();
        // A huge font size or text matrix puts the bounds beyond int.
        swf::Rect r{clamp_to_int(std::floor(b.bx0)), clamp_to_int(std::ceil(b.bx1)), clamp_to_int(std::floor(b.by0)),
                    clamp_to_int(std::ceil(b.by1))};
        movie_->defineText2(id, r, b.m, b.records);
        objects.push_back({b.step, id});
    }
    for (auto &[step, s] : loose) {
        // Glyphs without any edges can leave a shape with nothing to draw.
        if (s.empty()) continue;
        uint16_t id = movie_->newId();
        movie_->defineShape(id, s);
        objects.push_back({step, id});
    }
    // Stable, so that within a step the text blocks keep their order and stay ahead of the loose
    // outlines.
    std::stable_sort(objects.begin(), objects.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &o : objects) ids.push_back(o.second);
    return ids;
}

// Draws one page, defines its characters and closes its frame. A page that cannot be read still
// gets a frame, which keeps the frame numbers used by links in step with pages_.
void Writer::convertPage(size_t index)
{
    int pageNo = pages_[index];
    Page *page = doc_.getPage(pageNo);

    double dpi = opt_.zoom;
    double pw = doc_.getPageCropWidth(pageNo), ph = doc_.getPageCropHeight(pageNo);
    double small = std::min(pw, ph), side = std::max(pw, ph);
    // Tiny pages still get a usable bitmap; huge ones stay within player limits.
    if (small > 0 && small * dpi / 72.0 < kMinBitmapSide) dpi = kMinBitmapSide * 72.0 / small;
    // Applied after the minimum so that it wins on long thin pages: 10 x 2000 points is first
    // raised to 1843.2 dpi, then cut to 288, giving 40 x 8000 pixels.
    if (side > 0 && side * dpi / 72.0 > kMaxBitmapSide) dpi = kMaxBitmapSide * 72.0 / side;
    // At 144 dpi one pixel is 10 twips.
    const double scale = 20.0 * 72.0 / dpi; // device pixel -> twips

    // A page whose content would take longer than the time limit to draw
    // (millions of operators, huge shadings) keeps what was drawn by then, so
    // that one page cannot hold up the whole conversion.
    const unsigned long jpegMessages = dropped_core_jpeg_messages();
    // The loss notes start afresh for each page, whereas the JPEG message counter keeps running
    // and is compared with its value from before the drawing.
    varnel::page_losses::reset();
    std::optional<QuietStderr> quietCore(std::in_place, !opt_.verbose);
    page_budget first(pageLimits(opt_.pageTime));
    if (const int links = varnel::page_annots_left_out(doc_, pageNo)) first.leave_out(std::to_string(links) + " of its links");
    if (!page && !opt_.quiet) std::fprintf(stderr, "pdf2swf: warning: page %d cannot be read; it is left out\n", pageNo);
    // The device is reused, so glyphs forced into the bitmap on the previous page must be
    // forgotten first.
    dev_.setForceRaster({});
    dev_.setBudget(&first);
    doc_.displayPage(&dev_, pageNo, dpi, dpi, 0, false, true, false, &page_budget::abort_check, &first);
    // The second drawing has what is left of the page's time, not a time of
    // its own.
    const double left = opt_.pageTime > 0 ? std::max(opt_.pageTime - first.elapsed(), 0.001) : 0;
    page_budget second(pageLimits(left));
    const page_budget *spent = first.spent() ? &first : nullptr;
    // A page already cut short by its limits is not drawn a second time.
    if (!spent && !dev_.covered().empty()) {
        // Something painted later hides part of the text: draw that text into
        // the bitmap so the stacking order stays right.
        dev_.setForceRaster(dev_.covered());
        dev_.setBudget(&second);
        doc_.displayPage(&dev_, pageNo, dpi, dpi, 0, false, true, false, &page_budget::abort_check, &second);
        if (second.spent()) spent = &second;
    }
    // Both budgets are local to this call, so the device must not keep a pointer to either.
    dev_.setBudget(nullptr);
    // Standard error is restored here so that the warnings below can be seen.
    quietCore.reset();
    const bool damagedJpeg = dropped_core_jpeg_messages() != jpegMessages;
    // Counts a page once however many things it lost, and also in quiet mode, because the exit
    // status relies on it.
    if (damagedJpeg || varnel::page_losses::any() || spent) ++gPagesWithLosses;
    if (damagedJpeg && !opt_.quiet)
        std::fprintf(stderr, "pdf2swf: warning: page %d has a damaged JPEG image\n", pageNo);
    if (!opt_.quiet)
        for (const std::string &lost : varnel::page_losses::warnings())
            std::fprintf(stderr, "pdf2swf: warning: page %d: %s\n", pageNo, lost.c_str());
    if (spent && !opt_.quiet) {
        if (spent->timed_out())
            std::fprintf(stderr, "pdf2swf: warning: page %d took over %g s to draw; the rest of its content is left out\n",
                         pageNo, opt_.pageTime);
        else
            std::fprintf(stderr, "pdf2swf: warning: page %d draws %s; the rest of its content is left out\n", pageNo,
                         spent->reason().c_str());
    } else if (!first.left_out().empty() && !opt_.quiet) {
        std::fprintf(stderr, "pdf2swf: warning: page %d: left out %s\n", pageNo, first.left_out().c_str());
    }

    std::vector<uint16_t> objects;
    const char *bitmapKind = "none";
    SplashBitmap *bmp = dev_.getBitmap();
    if (bmp && bmp->getWidth() > 0 && bmp->getHeight() > 0 && !allWhite(*bmp)) {
        swf::Bytes jpeg = encodeJpeg(*bmp, opt_.jpegQuality);
        // Line art compresses well without loss and keeps sharp edges; photos
        // are far smaller as JPEG. Take lossless unless it costs much more.
        std::optional<swf::Bytes> lossless = losslessWithin(*bmp, jpeg.size() * 5 / 4);
        uint16_t bid = movie_->newId();
        // The lossless form was given up to 5/4 of the JPEG size: beside a JPEG of 100000 bytes it
        // is kept up to 125000.
        if (!lossless) {
            movie_->defineBitsJpeg(bid, jpeg);
            bitmapKind = "jpeg";
        } else {
            movie_->defineBitsLosslessZ(bid, bmp->getWidth(), bmp->getHeight(), *lossless);
            bitmapKind = "lossless";
        }
        swf::Shape s;
        swf::Matrix m;
        // Bitmap space is in pixels, so the fill matrix scales each one to its size in twips.
        m.sx = m.sy = scale;
        s.setFill(s.addFill(swf::FillStyle::bitmap(bid, m, false)));
        s.rect({0, static_cast<int32_t>(std::lround(bmp->getWidth() * scale)), 0, static_cast<int32_t>(std::lround(bmp->getHeight() * scale))});
        uint16_t sid = movie_->newId();
        movie_->defineShape(sid, s);
        // First in the list and therefore at the lowest depth, with the text above it.
        objects.push_back(sid);
    }
    std::vector<uint16_t> text = glyphShapes(dev_, scale);
    objects.insert(objects.end(), text.begin(), text.end());

    // Links: invisible buttons over the link rectangles.
    std::vector<std::pair<uint16_t, swf::Rect>> links;
    // A damaged page tree can count a page that does not exist.
    if (auto linkSet = page ? page->getLinks() : nullptr) {
        // Set to 72 dpi with y down, so link corners come out in points like the stage, whatever
        // resolution the bitmap has. The crop box and rotation are taken into account.
        GfxState state(72.0, 72.0, page->getCropBox(), page->getRotate(), true);
        for (AnnotLink *link : linkSet->getLinks()) {
            LinkAction *action = link->getAction();
            if (!action) continue;
            swf::Actions act;
            if (action->getKind() == actionURI) {
                const std::string &uri = static_cast<LinkURI *>(action)->getURI();
                if (!varnel::is_clickable_uri(uri)) continue;
                act.getUrl(uri, "_blank");
            } else if (action->getKind() == actionGoTo) {
                int target = linkTargetPage(doc_, static_cast<LinkGoTo *>(action));
                auto it = std::find(pages_.begin(), pages_.end(), target);
                // A jump to a page outside the selection has no frame to go to, so it gets no
                // button.
                if (it == pages_.end()) continue;
                // The frame is the position in the selection, not the page number: with pages 5 to
                // 7 converted, a link to page 6 goes to frame 1.
                act.gotoFrame(static_cast<uint16_t>(it - pages_.begin()));
                if (opt_.stopEachPage) act.stop();
                else act.play();
            } else {
                continue;
            }
            double x1, y1, x2, y2, dx1, dy1, dx2, dy2;
            link->getRect(&x1, &y1, &x2, &y2);
            state.transform(x1, y1, &dx1, &dy1);
            state.transform(x2, y2, &dx2, &dy2);
            // The flip and any rotation can exchange the corners, hence the minimum and maximum.
            swf::Rect r{twips_nearest(std::min(dx1, dx2)), twips_nearest(std::max(dx1, dx2)), twips_nearest(std::min(dy1, dy2)), twips_nearest(std::max(dy1, dy2))};
            // Areas under one point in either direction are dropped.
            if (r.xmax - r.xmin < 20 || r.ymax - r.ymin < 20) continue;
            swf::Shape area;
            // The colour is never seen, because the shape is used only as the button's hit area.
            area.setFill(area.addFill(swf::FillStyle::solid({0, 0, 255, 255})));
            area.rect(r);
            uint16_t sid = movie_->newId();
            movie_->defineShape(sid, area);
            swf::ButtonRecord hit;
            hit.hitTest = true;
            hit.characterId = sid;
            uint16_t bid = movie_->newId();
            movie_->defineButton(bid, {hit}, act);
            links.push_back({bid, r});
        }
    }

    // Display list of this frame.
    for (uint16_t d : liveDepths_) movie_->remove(d);
    // The list is refilled below with what this frame places.
    liveDepths_.clear();
    if (opt_.animate && !objects.empty()) {
        // The sprite shows one more object per frame, since placed objects stay on its display
        // list. Its own timeline lets the page build up while the main movie rests on a single
        // frame.
        swf::Timeline sprite;
        for (size_t i = 0; i < objects.size(); ++i) {
            sprite.place(static_cast<uint16_t>(i + 1), objects[i]);
            // Without this the sprite would start over and reveal the page again and again.
            if (i + 1 == objects.size()) sprite.doAction(swf::Actions().stop());
            sprite.showFrame();
        }
        uint16_t spriteId = movie_->newId();
        movie_->defineSprite(spriteId, sprite);
        movie_->place(1, spriteId);
        liveDepths_.push_back(1);
    } else {
        for (size_t i = 0; i < objects.size(); ++i) {
            movie_->place(static_cast<uint16_t>(i + 1), objects[i]);
            liveDepths_.push_back(static_cast<uint16_t>(i + 1));
        }
    }
    // The cap keeps link depths clear of the viewer buttons; links beyond it are defined but not
    // placed.
    for (size_t i = 0; i < links.size() && i < 10000; ++i) {
        movie_->place(static_cast<uint16_t>(kLinkDepth + i), links[i].first);
        liveDepths_.push_back(static_cast<uint16_t>(kLinkDepth + i));
    }
    // Actions belong to the frame closed by the next showFrame, so the stop has to come before it.
    if (opt_.stopEachPage) movie_->doAction(swf::Actions().stop());
    movie_->showFrame();

    if (opt_.verbose)
        std::printf("page %d: %zu glyph outlines, bitmap %s, %zu links\n", pageNo, dev_.glyphs().size(), bitmapKind, links.size());
}

// Writes the bytes under a temporary name beside `path` and renames them
// into place, so that neither a failure nor a signal leaves a partial movie.
bool writeAtomically(const std::string &path, const swf::Bytes &data, std::string &error)
{
    varnel::atomic_output out;
    // Each step runs only if the one before succeeded, so an incomplete write is never committed.
    bool ok = out.open(path) && std::fwrite(data.data(), 1, data.size(), out.file()) == data.size() && out.commit();
    if (!ok) {
        // The message is built before discard, which could change errno.
        error = "cannot write '" + path + "': " + std::strerror(errno);
        out.discard();
    }
    return ok;
}

} // namespace

// Refers to the latest call of convert, which sets the count back to zero when it starts.
unsigned pagesWithLosses() { return gPagesWithLosses; }

// Returns false with `error` set when the input, the page range or the output fails. Pages that
// lost content do not make it fail; they are counted instead.
bool convert(const Options &opt, std::string &error)
{
    gVerbose = opt.verbose;
    gPagesWithLosses = 0;
    // Created on the first call and kept for later ones in the same process.
    if (!globalParams) globalParams = std::make_unique<GlobalParams>();
    setErrorCallback(popplerMessage);

    // Opened once just for the system's reason, such as a missing file or denied permission, which
    // the PDF error code would not give.
    if (FILE *f = std::fopen(opt.input.c_str(), "rb")) {
        std::fclose(f);
    } else {
        error = "cannot open '" + opt.input + "': " + std::strerror(errno);
        return false;
    }
    struct stat st;
    // Opening a directory for reading can succeed on Linux, so it needs a test of its own.
    if (stat(opt.input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot open '" + opt.input + "': Is a directory";
        return false;
    }

    // The one password is handed over for both password arguments; an empty one is passed as
    // absent.
    std::optional<GooString> pw;
    if (!opt.password.empty()) pw = GooString(opt.password);
    const std::unique_ptr<PDFDoc> opened = varnel::open_pdf(opt.input, pw, pw);
    PDFDoc& doc = *opened;
    if (!doc.isOk()) {
        if (doc.getErrorCode() == errEncrypted)
            error = "'" + opt.input + "' is encrypted: " + (opt.password.empty() ? "a password is needed (-P)" : "wrong password");
        else
            error = "'" + opt.input + "' is not a readable PDF file (error " + std::to_string(doc.getErrorCode()) + ")";
        return false;
    }
    // The trimming comes before any page is drawn or its links are read, so that later steps work
    // on the reduced data.
    varnel::trim_unicode_maps(doc);
    if (const int cut = varnel::bound_encoding_maps(doc); cut > 0 && !opt.quiet)
        std::fprintf(stderr, "pdf2swf: warning: left out parts of %d font encodings that loop or span too many codes\n", cut);
    varnel::trim_page_annots(doc);
    int count = doc.getNumPages();
    std::vector<int> pages;
    if (opt.pages.empty()) {
        for (int p = 1; p <= count; ++p) pages.push_back(p);
    } else if (auto sel = parsePageRange(opt.pages, count)) {
        pages = *sel;
    } else {
        error = "invalid page range '" + opt.pages + "'";
        return false;
    }
    // Reached when the document reports no pages or the range selects none; the writer depends on
    // a non-empty list.
    if (pages.empty()) {
        error = "no pages to convert in '" + opt.input + "' (" + std::to_string(count) + " pages, range '" + opt.pages + "')";
        return false;
    }
    if (pages.size() > 0xFFFF) pages.resize(0xFFFF); // the frame counter is 16 bits

    // The writer refers to `opt` and `doc`, both of which last until this function returns.
    Writer writer(opt, doc, pages);
    auto bytes = writer.run(error);
    if (!bytes) return false;
    if (!writeAtomically(opt.output, *bytes, error)) return false;
    if (opt.verbose) std::printf("wrote %s: %zu pages, %zu bytes\n", opt.output.c_str(), pages.size(), bytes->size());
    return true;
}

} // namespace pdf2swf
