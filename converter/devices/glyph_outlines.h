// Outlines of the glyphs of a document's embedded composite fonts, read
// with FreeType, for glyphs that stand for no character: the text cannot
// carry them, so the page picture shows them as the PDF draws them.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <poppler/CharTypes.h>

class GfxState;
class XRef;

class GlyphOutlines {
public:
    struct Point {
        double x, y;  // in ems, y up
    };
    using Contour = std::vector<Point>;

    GlyphOutlines();
    ~GlyphOutlines();
    GlyphOutlines(const GlyphOutlines&) = delete;
    GlyphOutlines& operator=(const GlyphOutlines&) = delete;

    // The closed contours of glyph `cid` of the state's font, in ems of the
    // font's design; empty when the font is no embedded composite TrueType
    // or CFF font, or the glyph has no outline.
    std::vector<Contour> outline(GfxState* state, XRef* xref, CharCode cid);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
