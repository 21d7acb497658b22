// The page canvas: one process-wide 24-bit raster, recreated white at the
// size of each page. White (0xFFFFFF) is transparent when rasters are drawn.
// Colours are packed 0x00BBGGRR; rasters passed in are 32 bits per pixel
// (blue, green, red, unused), rows bottom-up.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>
#include "HugePixels.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

struct BmpPoint {
    int x, y;
};
struct BmpRect {
    int left, top, right, bottom;
};

// Whether two rectangles share a pixel.
inline bool overlap(const BmpRect& a, const BmpRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

class BmpRegion;  // a clip region in canvas pixels (see BmpRegion.h)

class CBmpProc {
public:
    enum FillRule { kEvenOdd = 1, kWinding = 2 };

    CBmpProc();
    ~CBmpProc();
    CBmpProc(const CBmpProc&) = delete;
    CBmpProc& operator=(const CBmpProc&) = delete;

    bool Create(int width, int height, int bitCount, const void* pixels);
    void Clear();
    BmpRect GetRect() const;
    bool FillRect(uint32_t colour, const BmpRect* rect);
    void DrawLines(int x0, int y0, int x1, int y1, int width, uint32_t colour, bool dashed);
    void FillPolygon(const BmpPoint* points, int count, int rule, uint32_t colour);
    void DrawImage(int bitCount, uint32_t maskColour, int width, int height, const void* pixels,
                   int dx, int dy, int dw, int dh);
    bool SaveAsJpeg(FILE* file, int bitCount);

    // How opaque the paths painted from now on are: 0 (not at all) to 1.
    // Polygons and lines then mix their colour with what is below.
    void SetOpacity(double opacity);
    double opacity() const { return opacity_ / 255.0; }

    // Composites a straight-alpha RGBA raster (rows top-down, four bytes a
    // pixel: red, green, blue, alpha) over the canvas, scaled to the
    // rectangle (dx, dy, dw, dh), inside the clip, times the opacity.
    void DrawRgba(int width, int height, const unsigned char* rgba, int dx, int dy, int dw, int dh);

    // A copy of part of the canvas, to fade what is painted after it:
    // FadeFrom mixes the area back toward the copy, keeping `opacity` of
    // the change (a group painted at a constant opacity).
    struct Snapshot {
        BmpRect rect{0, 0, 0, 0};
        std::vector<uint32_t, PixelAllocator<uint32_t>> pixels;
    };
    Snapshot TakeSnapshot(const BmpRect& rect) const;
    void FadeFrom(const Snapshot& before, double opacity);
    // Puts the copied pixels back.
    void PutSnapshot(const Snapshot& before);

    // Largest raster made, so a hostile page size cannot exhaust memory.
    // Larger requests are cut to these limits (right and bottom parts
    // dropped); the graphics device shrinks such pages to fit beforehand.
    static constexpr int kMaxSide = 20000;
    static constexpr long long kMaxPixels = 100LL * 1000 * 1000;

    // Pixel (x, y) from the top-left as 0x00BBGGRR; for tests and tools.
    uint32_t GetPixel(int x, int y) const;
    // Row y from the top: width() pixels as 0x00RRGGBB (the top byte is
    // not used), for writing the canvas out.
    const uint32_t* NativeRow(int y) const { return row(y); }
    int bitCount() const { return bitCount_; }

    bool valid() const { return valid_; }
    int width() const { return width_; }    // header width in pixels
    int height() const { return height_; }  // header height in pixels

    // The caller attaches its clip around a drawing call and detaches after.
    void AttachClip(const BmpRegion* region) { clip_ = region; }
    void DetachClip() { clip_ = nullptr; }

    // Told the area (canvas pixels, before clipping) that DrawLines,
    // FillPolygon, DrawImage or DrawRgba is about to paint, so what is held
    // back from the canvas and lies below can be painted first. It runs
    // without clip and at full opacity, and may paint; none by default.
    using PaintHook = std::function<void(CBmpProc&, const BmpRect&)>;
    void SetBeforePaint(PaintHook hook) { beforePaint_ = std::move(hook); }

private:
    void paint_polygon(const double* xs, const double* ys, int count, int rule, uint32_t colour);
    void paint_quad(double ax, double ay, double bx, double by, double nx, double ny,
                    uint32_t colour);
    void blend_rect(uint32_t colour, const BmpRect& rect);
    void about_to_paint(const BmpRect& area);
    uint32_t* row(int y) const {
        if (whiteDue_[y]) whiten(y);
        return pixels_.get() + (size_t)y * width_;
    }

    bool valid_ = false;
    int kind_ = 0;
    int width_ = 0, height_ = 0, bitCount_ = 0;
    cairo_surface_t* surface_ = nullptr;
    // Kept across pages to spare reallocation; in huge pages where the
    // system gives them, which spares a page fault per 4 KB of a canvas.
    HugePixels pixels_;
    size_t capacity_ = 0;                 // pixels in pixels_
    const BmpRegion* clip_ = nullptr;
    int opacity_ = 255;  // of paths, 0..255
    PaintHook beforePaint_;
    bool inHook_ = false;
    // Rows still to be made white before their first use: a canvas made
    // white whole is whitened row by row as rows are painted or read, so
    // that the rows a page never touches cost nothing.
    mutable std::vector<unsigned char> whiteDue_;
    void whiten(int y) const;
};

// The one canvas of the process.
CBmpProc& page_canvas();
