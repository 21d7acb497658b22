// Turns thin flat paths drawn under a run of text into underline marks of
// that text; paths that turn out not to be underlines are painted later.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "BmpProc.h"
#include "tk_singl.h"
#include "vector_shapes.h"

// A drawing withheld from the canvas until it is known not to be an underline.
struct uline_drawing {
    uint32_t colour = 0;            // 0x00BBGGRR
    std::vector<BmpPoint> points;
    int count = 0;
    int fill = 0;                   // 1 for a nonzero fill
    int width = 1;                  // pixels
    bool dashed = false;
    // What the drawing is as shapes; when there are any, a drawing that is
    // not an underline goes to `sink` instead of being painted.
    std::vector<VectorShape> shapes;
    VectorShapes* sink = nullptr;
};

class pdf_uline_processor : public tk_singleton<pdf_uline_processor> {
public:
    pdf_uline_processor();
    ~pdf_uline_processor() override;

    bool set_points(int count, const BmpPoint* points);
    void process_line(std::unique_ptr<uline_drawing> drawing);
    void set_text_xy(double x0, double x1, double y);
    bool is_underline(double x, double y) const;
    void flush();
    // Paints a withheld drawing now, keeping the page's underlines: for the
    // end of a page's display, before its picture is saved.
    void paint_pending() { write_line(); }

    struct Underline {
        double xMin, xMax, y;
    };
    const std::vector<Underline>& underlines() const { return underlines_; }

private:
    void set_line(double x0, double x1, double y);
    bool is_duplicated() const;
    bool process_as_underline();
    void set_undo_info(std::unique_ptr<uline_drawing> drawing);
    void write_line();

    std::unique_ptr<uline_drawing> pending_;
    std::vector<Underline> underlines_;
    double txMin_ = 0, txMax_ = 0, ty_ = 0;
    double lxMin_ = 0, lxMax_ = 0, ly_ = 0;
};
