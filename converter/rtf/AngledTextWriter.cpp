#include "AngledTextWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "PageWriter.h"
#include "numbers.h"
#include "pdf_width_getter.h"

void writeAngledText(const TextPage& page, const RtfWriteFn& write, Palette& palette) {
    for (const AngledRun& run : page.angled.runs()) {
        // Blanks at the ends would only widen the shape.
        size_t first = run.text.find_first_not_of(U' ');
        if (first == std::u32string::npos || !run.style) continue;
        const size_t last = run.text.find_last_not_of(U' ');
        const double rad = run.degrees * M_PI / 180;
        // Readers differ in the point a shape turns about (its centre or
        // its top left corner): a shape of one twip makes them the same. Its
        // line, not wrapped, is centred across that point and hangs below
        // it, about three quarters of the size along the turned vertical.
        // The point is set so that the middle of the line, half the height
        // of capitals above the baseline's middle, comes where the PDF has it.
        const double up = 0.35 * run.size + 0.75 * run.size;
        const double cx = (run.x0 + run.x1) / 2 + std::sin(rad) * up;
        const double cy = (run.y0 + run.y1) / 2 - std::cos(rad) * up;
        char head[512];
        std::snprintf(head, sizeof head,
                      "{\\shp{\\*\\shpinst\\shpleft%d\\shptop%d\\shpright%d\\shpbottom%d\n"
                      "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt0\\shpz0\n"
                      "{\\sp{\\sn shapeType}{\\sv 136}}{\\sp{\\sn rotation}{\\sv %d}}\n"
                      "{\\sp{\\sn fLine}{\\sv 0}}{\\sp{\\sn fFilled}{\\sv 0}}{\\sp{\\sn WrapText}{\\sv 2}}\n"
                      "{\\sp{\\sn dxTextLeft}{\\sv 0}}{\\sp{\\sn dxTextRight}{\\sv 0}}"
                      "{\\sp{\\sn dyTextTop}{\\sv 0}}{\\sp{\\sn dyTextBottom}{\\sv 0}}\n"
                      "{\\shptxt \\pard\\plain\\qc ",
                      twips(cx), twips(cy), twips(cx) + 1, twips(cy) + 1,
                      clamp_to_int(std::lround(run.degrees * 65536)));
        put(write, head);
        const TagWord tag(*run.style, findColour(run.style->red, run.style->green, run.style->blue, palette));
        put(write, getTagWord(tag, nullptr, tag.colourIndex));
        // Letters spread out (or pressed together) to the PDF's length of the
        // line, as the reader's face measures it.
        const std::u32string line = run.text.substr(first, last - first + 1);
        if (line.size() > 1) {
            const double set = pdf_width_getter::instance().set_width(line, run.style->faceName, tag.halfPoints / 2.0,
                                                                      run.style->bold, run.style->italic) *
                               tag.charScale / 100;
            const double length = std::hypot(run.x1 - run.x0, run.y1 - run.y0);
            const double extra = std::clamp((length - set) / static_cast<double>(line.size() - 1), -0.3 * run.size,
                                            2.0 * run.size);
            if (set > 0 && std::fabs(extra) >= 0.05) put(write, "\\expndtw" + std::to_string(twips(extra)) + " ");
        }
        for (char32_t c : line) dumpChar(write, c);
        put(write, "\\par}}}\n");
    }
}
