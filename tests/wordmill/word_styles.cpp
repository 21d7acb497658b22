// Prints every word of a PDF with the facts its font gives, for the
// round-trip measure of type style (fidelity.py): the words are the ones
// pdftotext -bbox-layout reads (same text device, same boxes), each with its
// font's name, descriptor flags, weight and italic angle, its size, fill
// colour, whether its glyphs are filled and stroked (a word processor's
// emboldening of a face that has no bold) and whether its font is a Type 3
// font (whose size is in units of the font's own, which the reader guesses).
//
//   wordmill_word_styles [-cropbox] [-upw PASSWORD] FILE.pdf
//
// One line per word, tab-separated:
//   page xMin yMin xMax yMax flags weight italicAngle size r g b stroked type3 font text
// weight is 100..900 or 0 when the font does not say; r, g, b are 0..255.
#include <GlobalParams.h>
#include <GfxFont.h>
#include <GfxState.h>
#include <PDFDoc.h>
#include <TextOutputDev.h>
#include <XRef.h>
#include <goo/GooString.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct FontFacts
{
    int flags = 0;
    int weight = 0;
    double italicAngle = 0;
    std::string name;
    bool type3 = false;
};

// The descriptor of a simple font, or of a composite font's descendant.
Object fontDescriptor(XRef *xref, const Ref &ref)
{
    Object font = xref->fetch(ref);
    if (!font.isDict()) {
        return Object();
    }
    Object desc = font.dictLookup("FontDescriptor");
    if (desc.isDict()) {
        return desc;
    }
    Object kids = font.dictLookup("DescendantFonts");
    if (kids.isArray() && kids.arrayGetLength() > 0) {
        Object kid = kids.arrayGet(0);
        if (kid.isDict()) {
            return kid.dictLookup("FontDescriptor");
        }
    }
    return Object();
}

FontFacts factsOf(XRef *xref, const GfxFont *font)
{
    FontFacts f;
    f.flags = font->getFlags();
    f.type3 = font->getType() == fontType3;
    f.weight = font->getWeight() == GfxFont::WeightNotDefined ? 0 : 100 * static_cast<int>(font->getWeight());
    if (font->getName()) {
        f.name = *font->getName();
    }
    if (font->getID()->num >= 0) {
        Object desc = fontDescriptor(xref, *font->getID());
        if (desc.isDict()) {
            Object angle = desc.dictLookup("ItalicAngle");
            if (angle.isNum()) {
                f.italicAngle = angle.getNum();
            }
        }
    }
    return f;
}

// Text device that also keeps each font met on the page (to look a word's
// font up by its reference) and the places of glyphs drawn filled and
// stroked.
class StyleTextDev : public TextOutputDev
{
public:
    StyleTextDev() : TextOutputDev(nullptr, false, 0, false, false) { }

    void updateFont(GfxState *state) override
    {
        TextOutputDev::updateFont(state);
        const std::shared_ptr<GfxFont> &font = state->getFont();
        if (font && (fonts.empty() || fonts.back() != font)) {
            fonts.emplace_back(font);
        }
    }

    void drawChar(GfxState *state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode c, int nBytes, const Unicode *u, int uLen) override
    {
        TextOutputDev::drawChar(state, x, y, dx, dy, originX, originY, c, nBytes, u, uLen);
        if ((state->getRender() & 3) == 2) {
            double px, py;
            state->transform(x + dx / 2, y + dy / 2, &px, &py);
            stroked.emplace_back(px, py);
        }
    }

    void startPage(int pageNum, GfxState *state, XRef *xref) override
    {
        TextOutputDev::startPage(pageNum, state, xref);
        fonts.clear();
        stroked.clear();
    }

    std::vector<std::shared_ptr<GfxFont>> fonts;
    std::vector<std::pair<double, double>> stroked;
};

} // namespace

int main(int argc, char **argv)
{
    bool cropBox = false;
    const char *password = nullptr;
    const char *file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-cropbox")) {
            cropBox = true;
        } else if (!std::strcmp(argv[i], "-upw") && i + 1 < argc) {
            password = argv[++i];
        } else {
            file = argv[i];
        }
    }
    if (!file) {
        std::fprintf(stderr, "usage: %s [-cropbox] [-upw PASSWORD] FILE.pdf\n", argv[0]);
        return 2;
    }
    globalParams = std::make_unique<GlobalParams>();
    globalParams->setErrQuiet(true);
    std::optional<GooString> upw;
    if (password) {
        upw.emplace(password);
    }
    PDFDoc doc(std::make_unique<GooString>(file), upw, upw);
    if (!doc.isOk()) {
        std::fprintf(stderr, "%s: cannot open\n", file);
        return 1;
    }
    StyleTextDev dev;
    for (int page = 1; page <= doc.getNumPages(); ++page) {
        doc.displayPage(&dev, page, 72, 72, 0, !cropBox, false, false);
        std::map<const TextFontInfo *, FontFacts> known;
        for (const TextFlow *flow = dev.getFlows(); flow; flow = flow->getNext()) {
            for (const TextBlock *block = flow->getBlocks(); block; block = block->getNext()) {
                for (const TextLine *line = block->getLines(); line; line = line->getNext()) {
                    for (const TextWord *word = line->getWords(); word; word = word->getNext()) {
                        const TextFontInfo *info = word->getFontInfo(0);
                        auto it = known.find(info);
                        if (it == known.end()) {
                            FontFacts facts;
                            for (const auto &font : dev.fonts) {
                                if (info && info->matches(font->getID())) {
                                    facts = factsOf(doc.getXRef(), font.get());
                                    break;
                                }
                            }
                            it = known.emplace(info, facts).first;
                        }
                        double x0, y0, x1, y1, r, g, b;
                        word->getBBox(&x0, &y0, &x1, &y1);
                        word->getColor(&r, &g, &b);
                        bool stroked = false;
                        for (const auto &[px, py] : dev.stroked) {
                            if (px >= x0 && px <= x1 && py >= y0 && py <= y1) {
                                stroked = true;
                                break;
                            }
                        }
                        std::unique_ptr<GooString> text(word->getText());
                        std::string name = it->second.name;
                        for (char &ch : name) {
                            if (ch == '\t' || ch == '\n') {
                                ch = ' ';
                            }
                        }
                        std::printf("%d\t%.3f\t%.3f\t%.3f\t%.3f\t%d\t%d\t%.2f\t%.3f\t%d\t%d\t%d\t%d\t%d\t%s\t%s\n", page, x0, y0,
                                    x1, y1, it->second.flags, it->second.weight, it->second.italicAngle,
                                    word->getFontSize(), static_cast<int>(std::lround(r * 255)),
                                    static_cast<int>(std::lround(g * 255)), static_cast<int>(std::lround(b * 255)),
                                    stroked ? 1 : 0, it->second.type3 ? 1 : 0, name.empty() ? "-" : name.c_str(), text->c_str());
                    }
                }
            }
        }
    }
    return 0;
}
