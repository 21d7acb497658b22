#include "RtfPicture.h"

#include <cstdio>

#include "numbers.h"

// LibreOffice stacks positioned paragraph frames above every shape, so a
// picture in such a frame would cover the text boxes of vertical text; a
// shape behind the text lies under frames and text boxes alike, in Word as
// in LibreOffice. It stands in the page's body paragraph, after the text.
// Readers apply \picscale to the goal size, so 100 keeps the page's size.
// \shpbxpage/\shpbypage place the shape relative to the page for readers
// of the older control words; the ignore words tell the newer ones to take
// the place from the posrelh/posrelv properties instead (1: the page), so
// both must be there.
void writePicture(const RtfWriteFn& write, FILE* jpeg, int W, int H, int pageW, int pageH) {
    const int W20 = clamp_to_int(static_cast<unsigned int>(pageW) * 20.0);
    const int H20 = clamp_to_int(static_cast<unsigned int>(pageH) * 20.0);
    const int scale = 100;
    char buf[512];
    int n = std::snprintf(buf, sizeof buf,
                          "{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright%d\\shpbottom%d\n"
                          "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz0\n"
                          "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn fBehindDocument}{\\sv 1}}{\\sp{\\sn fLine}{\\sv 0}}\n"
                          "{\\sp{\\sn posrelh}{\\sv 1}}{\\sp{\\sn posrelv}{\\sv 1}}\n"
                          "{\\sp{\\sn pib}{\\sv ",
                          W20, H20);
    write(buf, static_cast<size_t>(n));
    n = std::snprintf(buf, sizeof buf, "{\\pict\\jpegblip\\picw%d \\pich%d\n", W, H);
    write(buf, static_cast<size_t>(n));
    n = std::snprintf(buf, sizeof buf, "\\picwgoal%d \\pichgoal%d\n", W20, H20);
    write(buf, static_cast<size_t>(n));
    n = std::snprintf(buf, sizeof buf, "\\picscalex%d \\picscaley%d\n", scale, scale);
    write(buf, static_cast<size_t>(n));

    std::rewind(jpeg);
    static const char digits[] = "0123456789abcdef";
    unsigned char in[32768];
    char hex[2 * sizeof in];
    size_t got;
    while ((got = std::fread(in, 1, sizeof in, jpeg)) > 0) {
        for (size_t i = 0; i < got; ++i) {
            hex[2 * i] = digits[in[i] >> 4];
            hex[2 * i + 1] = digits[in[i] & 0x0F];
        }
        write(hex, 2 * got);
    }

    // picture, value, property, instruction, shape
    n = std::snprintf(buf, sizeof buf, "\n}}}}}");
    write(buf, static_cast<size_t>(n));
}
