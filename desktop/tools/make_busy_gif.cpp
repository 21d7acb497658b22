// Draws the busy animation and writes it as an animated GIF. Run at build
// time: make_busy_gif <output.gif>.
#include <QColor>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kWidth = 125;
constexpr int kHeight = 145;
constexpr int kFrames = 24;
// 24 frames of 5/100 s make one round of 1.2 seconds.
constexpr int kDelayCs = 5;  // 1/100 s per frame

QImage DrawFrame(int frame)
{
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    const QPointF c(kWidth / 2.0, 58);
    // Ring of dots; the head is full teal, the tail fades out.
    const int dots = 12;
    // One full turn over all frames, 15 degrees each, so the step from the last frame back to the
    // first looks like any other.
    const double head = 2 * M_PI * frame / kFrames;
    for (int d = 0; d < dots; ++d) {
        const double a = head - 2 * M_PI * d / dots;
        // Runs from 1 at the head down to 1/12 at the last dot, taking the radius from 5.6 to
        // about 3.2 while the colour pales.
        const double fade = 1.0 - double(d) / dots;
        QColor col = QColor::fromRgbF(0.055 + (1 - fade) * 0.80, 0.486 + (1 - fade) * 0.44, 0.525 + (1 - fade) * 0.41);
        p.setPen(Qt::NoPen);
        p.setBrush(col);
        const double r = 3.0 + 2.6 * fade;
        // Sine for x and minus cosine for y put angle 0 at the top and turn clockwise, as y grows
        // downwards.
        p.drawEllipse(QPointF(c.x() + 40 * std::sin(a), c.y() - 40 * std::cos(a)), r, r);
    }

    // A page with a folded corner in the middle; its lines fill in turn.
    const QRectF page(c.x() - 15, c.y() - 20, 30, 40);
    QPainterPath outline;
    outline.moveTo(page.topLeft());
    outline.lineTo(page.right() - 9, page.top());
    outline.lineTo(page.right(), page.top() + 9);
    outline.lineTo(page.bottomRight());
    outline.lineTo(page.bottomLeft());
    outline.closeSubpath();
    p.setPen(QPen(QColor(0x24, 0x41, 0x4f), 1.6));
    p.setBrush(QColor(0xf3, 0xf8, 0xfa));
    p.drawPath(outline);
    QPainterPath fold;
    fold.moveTo(page.right() - 9, page.top());
    fold.lineTo(page.right() - 9, page.top() + 9);
    fold.lineTo(page.right(), page.top() + 9);
    p.drawPath(fold);
    // One more line lights up every 4 frames: none in frames 0 to 3, all five in 20 to 23. The
    // period of 24 equals kFrames, so the loop has no jump; a new frame count must keep that.
    const int lit = (frame / 4) % 6;
    for (int l = 0; l < 5; ++l) {
        const double y = page.top() + 15 + l * 5;
        const double w = (l == 4) ? 11 : 18;
        p.setPen(QPen(l < lit ? QColor(0x0e, 0x9a, 0xa7) : QColor(0xb8, 0xc7, 0xd0), 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(page.left() + 6, y), QPointF(page.left() + 6 + w, y));
    }

    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x24, 0x41, 0x4f));
    static const char* const kDots[] = {"", ".", "..", "..."};
    const QString text = QStringLiteral("Converting") + QLatin1String(kDots[(frame / 6) % 4]);
    // Left-aligned, so the word stays still while zero to three dots follow it, changing every 6
    // frames.
    p.drawText(QRectF(16, 112, kWidth - 16, 20), Qt::AlignLeft | Qt::AlignVCenter, text);
    return img;
}

// One global palette: the 256 most frequent colours (at 5 bits a channel).
std::vector<QRgb> BuildPalette(const std::vector<QImage>& frames)
{
    // The key packs the top 5 bits of red, green and blue into 15 bits, so near shades are counted
    // together; white becomes 32767.
    std::unordered_map<uint32_t, uint64_t> count;
    for (const QImage& f : frames)
        for (int y = 0; y < f.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(f.constScanLine(y));
            for (int x = 0; x < f.width(); ++x)
                ++count[((qRed(row[x]) >> 3) << 10) | ((qGreen(row[x]) >> 3) << 5) | (qBlue(row[x]) >> 3)];
        }
    std::vector<std::pair<uint64_t, uint32_t>> byCount;
    for (auto& [key, n] : count)
        byCount.emplace_back(n, key);
    std::sort(byCount.begin(), byCount.end(), [](auto& a, auto& b) { return a.first > b.first; });
    std::vector<QRgb> pal;
    for (size_t i = 0; i < byCount.size() && pal.size() < 256; ++i) {
        const uint32_t k = byCount[i].second;
        // Scales 0 to 31 back to 0 to 255: 31 gives 255, so white stays pure, and 16 gives 131.
        pal.push_back(qRgb(((k >> 10) & 31) * 255 / 31, ((k >> 5) & 31) * 255 / 31, (k & 31) * 255 / 31));
    }
    // Padding is required, not cosmetic: the file header declares 256 entries and Nearest reads
    // all of them.
    while (pal.size() < 256)
        pal.push_back(qRgb(0, 0, 0));
    return pal;
}

uint8_t Nearest(const std::vector<QRgb>& pal, QRgb c, std::unordered_map<QRgb, uint8_t>& cache)
{
    // The cache holds palette indexes, so it may be shared between frames only while the palette
    // stays the same.
    auto it = cache.find(c);
    if (it != cache.end())
        return it->second;
    int best = 0;
    long bestD = -1;
    for (int i = 0; i < 256; ++i) {
        const long dr = qRed(c) - qRed(pal[i]), dg = qGreen(c) - qGreen(pal[i]), db = qBlue(c) - qBlue(pal[i]);
        // Differences in green weigh most and in red least. On a tie the lower index wins, which
        // is the more frequent colour.
        const long d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = i;
        }
    }
    cache.emplace(c, uint8_t(best));
    return uint8_t(best);
}

// Packs codes of varying width into bytes, lowest bits first. At most 7 bits remain between calls,
// so with codes of up to 12 bits the accumulator never overflows. Putting 256 in 9 bits writes a 0
// byte and leaves a single 1 bit, which becomes the lowest bit of the next byte.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Put(uint32_t code, int bits)
    {
        acc_ |= code << nbits_;
        nbits_ += bits;
        while (nbits_ >= 8) {
            out_.push_back(uint8_t(acc_ & 0xff));
            acc_ >>= 8;
            nbits_ -= 8;
        }
    }
    void Flush()
    {
        // The last partial byte is filled up with zero bits; without this call the tail of the
        // data would be lost.
        if (nbits_ > 0)
            out_.push_back(uint8_t(acc_ & 0xff));
        acc_ = 0;
        nbits_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint32_t acc_ = 0;
    int nbits_ = 0;
};

// GIF's variable-width LZW over 8-bit indices.
std::vector<uint8_t> Lzw(const std::vector<uint8_t>& idx)
{
    const int minCode = 8;
    // Codes 0 to 255 are the pixels themselves, 256 clears the table and 257 ends the data, so the
    // first learned sequence gets 258.
    const uint32_t clear = 1u << minCode, eoi = clear + 1;
    std::vector<uint8_t> out;
    BitWriter bw(out);
    std::unordered_map<uint32_t, uint32_t> dict;
    int codeSize = minCode + 1;
    uint32_t maxCode = eoi;
    bw.Put(clear, codeSize);
    int64_t cur = -1;
    for (uint8_t v : idx) {
        if (cur < 0) {
            cur = v;
            continue;
        }
        // A sequence is known by the code of its beginning and the next pixel. Pixels 7 7 7 7 give
        // the codes 256, 7, 258, 7, 257, where 258 stands for the pair 7 7 just learned.
        const uint32_t key = (uint32_t(cur) << 8) | v;
        auto it = dict.find(key);
        if (it != dict.end()) {
            cur = it->second;
            continue;
        }
        bw.Put(uint32_t(cur), codeSize);
        dict.emplace(key, ++maxCode);
        // The width grows as soon as a code is assigned that no longer fits: adding 512 moves from
        // 9 to 10 bits, because that code may be the very next one written.
        if (maxCode >= (1u << codeSize))
            ++codeSize;
        // GIF codes end at 12 bits, so the table restarts here. The clear code still goes out at
        // the old width, before codeSize is reset; the other order would garble the stream.
        if (maxCode == 4095) {
            bw.Put(clear, codeSize);
            dict.clear();
            codeSize = minCode + 1;
            maxCode = eoi;
        }
        cur = v;
    }
    if (cur >= 0)
        bw.Put(uint32_t(cur), codeSize);
    bw.Put(eoi, codeSize);
    bw.Flush();
    return out;
}

void Put16(std::vector<uint8_t>& o, int v)
{
    // GIF stores numbers low byte first: 300 becomes 0x2C, 0x01.
    o.push_back(uint8_t(v & 0xff));
    o.push_back(uint8_t((v >> 8) & 0xff));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_busy_gif <output.gif>\n");
        return 2;
    }
    // Must be set before the application object is created; it lets a build machine without a
    // display draw the text.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    std::vector<QImage> frames;
    for (int i = 0; i < kFrames; ++i)
        frames.push_back(DrawFrame(i));
    // All frames are drawn before this, since they share a single colour table.
    const std::vector<QRgb> pal = BuildPalette(frames);

    std::vector<uint8_t> o;
    const char* sig = "GIF89a";
    o.insert(o.end(), sig, sig + 6);
    Put16(o, kWidth);
    Put16(o, kHeight);
    o.push_back(0xF7);  // global colour table of 256 entries
    o.push_back(0);
    o.push_back(0);
    for (QRgb c : pal) {
        o.push_back(uint8_t(qRed(c)));
        o.push_back(uint8_t(qGreen(c)));
        o.push_back(uint8_t(qBlue(c)));
    }
    // Loop for ever.
    const uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0, 0, 0};
    o.insert(o.end(), loop, loop + sizeof loop);

    std::unordered_map<QRgb, uint8_t> cache;
    for (const QImage& f : frames) {
        o.insert(o.end(), {0x21, 0xF9, 0x04, 0x04});  // graphic control: keep the frame in place
        Put16(o, kDelayCs);
        o.push_back(0);
        o.push_back(0);
        o.push_back(0x2C);
        Put16(o, 0);
        Put16(o, 0);
        Put16(o, kWidth);
        Put16(o, kHeight);
        o.push_back(0);
        std::vector<uint8_t> idx;
        idx.reserve(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(f.constScanLine(y));
            for (int x = 0; x < kWidth; ++x)
                idx.push_back(Nearest(pal, row[x] | 0xff000000u, cache));
        }
        // This is the minimum code size and must agree with minCode in Lzw.
        o.push_back(8);
        const std::vector<uint8_t> data = Lzw(idx);
        // A block's length is a single byte, so the data is cut into pieces of at most 255: 600
        // bytes become 255, 255 and 90. The zero length after the loop marks the end of the
        // frame's data.
        for (size_t at = 0; at < data.size(); at += 255) {
            const size_t len = std::min<size_t>(255, data.size() - at);
            o.push_back(uint8_t(len));
            o.insert(o.end(), data.begin() + long(at), data.begin() + long(at + len));
        }
        o.push_back(0);
    }
    o.push_back(0x3B);

    QFile out(QString::fromLocal8Bit(argv[1]));
    // A short write counts as a failure too, so the build stops instead of going on with a
    // truncated picture.
    if (!out.open(QIODevice::WriteOnly) || out.write(reinterpret_cast<const char*>(o.data()), qint64(o.size())) !=
                                               qint64(o.size())) {
        std::fprintf(stderr, "make_busy_gif: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
