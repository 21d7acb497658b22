// A page's rule and box records written as drawing shapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RtfShapes.h"

namespace {

std::string written(const std::vector<VectorShape>& shapes) {
    std::string out;
    // The writer hands over pieces with their lengths, so they are appended in order by length and
    // need no terminating null.
    writeShapes([&out](const char* data, size_t length) { out.append(data, length); }, shapes);
    return out;
}

// The shape groups of the output, one string each.
std::vector<std::string> groups(const std::string& rtf) {
    std::vector<std::string> out;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        // The depth changes on each brace, but a start is noted only when leaving depth 0, so
        // nested groups stay inside their outermost one. Braces are counted plainly, with no
        // allowance for escaped ones, and text between outermost groups is dropped.
        if (rtf[i] == '{' && depth++ == 0) start = i;
        if (rtf[i] == '}' && --depth == 0) out.push_back(rtf.substr(start, i + 1 - start));
        EXPECT_GE(depth, 0) << rtf;
    }
    EXPECT_EQ(depth, 0) << rtf;
    return out;
}

// The value's closing braces are part of the string, so a search for 6350 cannot be satisfied by
// 63500.
std::string prop(const char* name, long long value) {
    return std::string("{\\sp{\\sn ") + name + "}{\\sv " + std::to_string(value) + "}}";
}

// Width and colours are set even when stroked is false. The cases that only fill therefore also
// show that this 1.5 point line width is not used: they expect a width taken from the box instead.
VectorShape box(double l, double t, double r, double b, bool filled, bool stroked) {
    VectorShape s = VectorShape::box(l, t, r, b);
    s.filled = filled;
    s.fillColour = 0x336699;
    s.stroked = stroked;
    s.lineWidth = 1.5;
    s.lineColour = 0x0000FF;
    return s;
}

TEST(RtfShapes, EachRecordIsOneShapeAtItsPlaceWithItsLineAndFill) {
    // Places are in twips, 20 to the point, and line widths in EMU, 12700 to the point. The first
    // rule's 100.02 gives 2000.4, rounded to 2000, and its width of 0.5 gives 6350. The wide fill
    // spans 20 to 30, so its line runs at 25, which is 500 twips, and is 10 points or 127000 EMU
    // thick. The tall fill does the same across its width, with its middle at 15, or 300 twips.
    struct Case {
        const char* what;
        VectorShape shape;
        std::string place;              // \shpleft ... \shpbottom in twips
        std::vector<std::string> has;   // properties it must carry
        // Bare property names, unlike the entries above, so that a property is refused whatever
        // its value.
        std::vector<std::string> lacks;
    } cases[] = {
        {"horizontal rule", VectorShape::rule(72, 100.02, 540, 100.02, 0.5, 0x0000FF),
         "\\shpleft1440\\shptop2000\\shpright10800\\shpbottom2000",
         {prop("shapeType", 20), prop("lineColor", 255), prop("lineWidth", 6350)},
         {"lineEndCapStyle", "fillColor"}},
        {"vertical rule with square caps", VectorShape::rule(36.5, 10, 36.5, 90, 2, 0, VectorShape::Cap::square),
         "\\shpleft730\\shptop200\\shpright730\\shpbottom1800",
         {prop("shapeType", 20), prop("lineWidth", 25400), prop("lineEndCapStyle", 1)}, {}},
        {"round caps", VectorShape::rule(0, 5, 10, 5, 1, 0, VectorShape::Cap::round), "",
         {prop("lineEndCapStyle", 0)}, {}},
        {"thinnest rule", VectorShape::rule(0, 5, 10, 5, 0, 0), "", {prop("lineWidth", 0)}, {}},
        {"wide fill: a line through its middle as thick as the box",
         box(10, 20, 110, 30, true, false), "\\shpleft200\\shptop500\\shpright2200\\shpbottom500",
         {prop("shapeType", 20), prop("lineColor", 0x336699), prop("lineWidth", 127000)}, {"fillColor"}},
        {"tall fill: a line down its middle", box(10, 20, 20, 220, true, false),
         "\\shpleft300\\shptop400\\shpright300\\shpbottom4400",
         {prop("shapeType", 20), prop("lineWidth", 127000)}, {}},
        {"outlined fill: a rectangle", box(10, 20, 110, 30, true, true),
         "\\shpleft200\\shptop400\\shpright2200\\shpbottom600",
         {prop("shapeType", 1), prop("fillColor", 0x336699), prop("lineColor", 255), prop("lineWidth", 19050)},
         {"fFilled", "fLine"}},
        {"outline alone", box(10, 20, 110, 30, false, true), "",
         {prop("shapeType", 1), prop("fFilled", 0), prop("lineWidth", 19050)}, {"fillColor"}},
        {"fill thicker than any line: a rectangle without line", box(0, 0, 2000, 2000, true, false),
         "\\shpleft0\\shptop0\\shpright40000\\shpbottom40000",
         {prop("shapeType", 1), prop("fLine", 0), prop("fillColor", 0x336699)}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> g = groups(written({c.shape}));
        // This has to be an ASSERT, since g[0] below needs at least one group.
        ASSERT_EQ(g.size(), 1u) << c.what;
        const std::string& s = g[0];
        EXPECT_NE(s.find(c.place), std::string::npos) << c.what << "\n" << s;
        for (const std::string& p : c.has) EXPECT_NE(s.find(p), std::string::npos) << c.what << ": " << p << "\n" << s;
        for (const std::string& p : c.lacks) EXPECT_EQ(s.find(p), std::string::npos) << c.what << ": " << p;
    }
}

// Behind the text, placed from the page's corner for old and new readers,
// and stacked in the order painted, above the page picture (\shpz0).
TEST(RtfShapes, ShapesLieBehindTheTextInPaintingOrder) {
    // A filled box between two rules checks that the stacking follows the order of the list and is
    // not sorted by kind of record.
    const std::string rtf = written({VectorShape::rule(0, 5, 10, 5, 1, 0), box(10, 20, 110, 30, true, false),
                                     VectorShape::rule(5, 0, 5, 10, 1, 0)});
    const std::vector<std::string> g = groups(rtf);
    ASSERT_EQ(g.size(), 3u);
    for (size_t i = 0; i < g.size(); ++i) {
        EXPECT_EQ(g[i].rfind("{\\shp{\\*\\shpinst\\shpleft", 0), 0u) << g[i];
        // Numbering starts at 1, which leaves 0 to the page picture. The newline ends the number,
        // so \shpz1 cannot match \shpz10. The two "ignore" words tell newer readers to take the
        // anchor from posrelh and posrelv, while older ones use \shpbxpage and \shpbypage.
        EXPECT_NE(g[i].find("\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz" +
                            std::to_string(i + 1) + "\n"),
                  std::string::npos)
            << g[i];
        // These repeat as properties what the control words above say, so the two sets must be
        // changed together or readers will place the shape differently.
        for (const std::string& p : {prop("fBehindDocument", 1), prop("posrelh", 1), prop("posrelv", 1)})
            EXPECT_NE(g[i].find(p), std::string::npos) << p;
    }
    // Compared as raw output, because groups() would not show stray text outside a group.
    EXPECT_EQ(written({}), "");
}

}  // namespace
