// Collects the page's rules and boxes (shape_records.h) in place of their
// pixels, and decides which must go into the page picture after all.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "BmpProc.h"
#include "shape_records.h"

// Collects a page's shapes in painting order. A shape is held back from
// the page canvas; when something painted into the canvas afterwards would
// cover it (the canvas lies under every shape in the document), the shape
// is painted into the canvas after all, just before that, together with
// the shapes before it that it covers, so the page looks as painted.
class VectorShapes {
public:
    // Paints a held-back shape into the canvas as the canvas would have.
    using Painter = std::function<void(CBmpProc&)>;

    // More shapes than this on a page (after joining rules) cost a word
    // processor too much to open (LibreOffice's time grows faster than the
    // shapes of a page): the page's shapes then go into its picture.
    static constexpr size_t kMaxPerPage = 500;

    // Told the area (canvas pixels) of every held-back shape painted into
    // the canvas after all.
    std::function<void(const BmpRect&)> onPaint;

    // Starts a page whose canvas has `canvasScale` pixels per point; drops
    // what the last page left.
    void startPage(double canvasScale);
    // Adds the shapes one painting operation made, with the painter that
    // paints all of them.
    void add(std::vector<VectorShape> shapes, Painter paint);
    // Called before the canvas paints into `area` (canvas pixels).
    void beforePaint(CBmpProc& canvas, const BmpRect& area);
    // Ends the page: turns outlines into rules, joins what continues
    // each other, and paints everything into the canvas when too many
    // shapes are left. The page's shapes are then rules and plain fills.
    void finishPage(CBmpProc& canvas);

    // The page's shapes in painting order, once the page is finished.
    const std::vector<VectorShape>& shapes() const { return finished; }
    // Shapes that had to go into the canvas on this page.
    size_t painted() const { return paintedCount; }

    // Stroked boxes as their fill and four rules, so that the sides that
    // neighbouring cells share can be joined.
    static std::vector<VectorShape> outlinesAsRules(const std::vector<VectorShape>& shapes);
    // Joins rules of one colour, width and cap that lie on one line and
    // touch or overlap, and fills of one colour that continue each other
    // in a row or column, unless a shape painted between them covers them.
    static std::vector<VectorShape> joinShapes(std::vector<VectorShape> shapes);

private:
    struct Held {
        std::vector<VectorShape> shapes;
        std::shared_ptr<Painter> paint;  // shared by the shapes of one operation
        BmpRect area;                    // canvas pixels this operation paints
        bool inCanvas = false;
    };
    void paintHeld(CBmpProc& canvas, Held& held);

    std::vector<Held> held;
    std::vector<VectorShape> finished;
    double scale = 1;
    size_t paintedCount = 0;
    bool painting = false;  // held shapes are being painted into the canvas
};
