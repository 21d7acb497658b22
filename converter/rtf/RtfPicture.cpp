#include "RtfPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "numbers.h"

namespace {
int nearestTwips(double points) { return clamp_to_int(std::round(points * 20)); }
}  // namespace

// LibreOffice stacks positioned paragraph frames above every shape, so a
// picture in such a frame would cover the text boxes of vertical text; a
// shape behind the text lies under frames and text boxes alike, in Word as
// in LibreOffice. It stands in the page's body paragraph, after the text.
// Readers apply \picscale to the goal size, so 100 keeps the shape's size.
// \shpbxpage/\shpbypage place the shape relative to the page for readers
// of the older control words; the ignore words tell the newer ones to take
// the place from the posrelh/posrelv properties instead (1: the page), so
// both must be there. A mirrored picture is flipped by the shape. A
// picture in front of the text (half-transparent, drawn over it) is the
// same shape above the text.
void writePicture(const RtfWriteFn& write, const PlacedPicture& placed, int z) {
    const EncodedPicture& pic = placed.picture;
    const int left = nearestTwips(placed.left), top = nearestTwips(placed.top);
    const int right = nearestTwips(placed.right), bottom = nearestTwips(placed.bottom);
    char buf[640];
    int n = std::snprintf(buf, sizeof buf,
                          "{\\shp{\\*\\shpinst\\shpleft%d\\shptop%d\\shpright%d\\shpbottom%d\n"
                          "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt%d\\shpz%d\n"
                          "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn fBehindDocument}{\\sv %d}}{\\sp{\\sn fLine}{\\sv 0}}\n"
                          "{\\sp{\\sn posrelh}{\\sv 1}}{\\sp{\\sn posrelv}{\\sv 1}}\n",
                          left, top, right, bottom, placed.inFront ? 0 : 1, z, placed.inFront ? 0 : 1);
    write(buf, static_cast<size_t>(n));
    if (pic.flipH || pic.flipV) {
        n = std::snprintf(buf, sizeof buf, "{\\sp{\\sn fFlipH}{\\sv %d}}{\\sp{\\sn fFlipV}{\\sv %d}}\n", pic.flipH ? 1 : 0,
                          pic.flipV ? 1 : 0);
        write(buf, static_cast<size_t>(n));
    }
    n = std::snprintf(buf, sizeof buf,
                      "{\\sp{\\sn pib}{\\sv {\\pict\\%s\\picw%d \\pich%d\n"
                      "\\picwgoal%d \\pichgoal%d\n"
                      "\\picscalex100 \\picscaley100\n",
                      pic.format == EncodedPicture::Format::png ? "pngblip" : "jpegblip", pic.width, pic.height,
                      right - left, bottom - top);
    write(buf, static_cast<size_t>(n));

    static const char digits[] = "0123456789abcdef";
    char hex[2 * 32768];
    for (size_t at = 0; at < pic.bytes.size();) {
        const size_t got = std::min(pic.bytes.size() - at, sizeof hex / 2);
        for (size_t i = 0; i < got; ++i) {
            const unsigned char b = pic.bytes[at + i];
            hex[2 * i] = digits[b >> 4];
            hex[2 * i + 1] = digits[b & 0x0F];
        }
        write(hex, 2 * got);
        at += got;
    }
    // picture, value, property, instruction, shape
    static const char close[] = "\n}}}}}";
    write(close, sizeof close - 1);
}
