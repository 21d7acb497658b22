#include "page_convertor.h"

#include <PDFDoc.h>

#include <optional>

#include "BmpProc.h"
#include "EditableWriter.h"
#include "PageRules.h"
#include "PBMOutputDev.h"
#include "PageWriter.h"
#include "RtfDocument.h"
#include "RtfOutputDev.h"
#include "RtfPicture.h"
#include "RtfShapes.h"
#include "TextPage.h"
#include "page_picture.h"
#include "document_convertor.h"
#include "pdf_uline_processor.h"
#include "pdf_width_getter.h"
#include "tk_trace.h"
#include "wm_settings.h"


// The width measurer and the underline detector are process-wide (the text
// model and the painter find them); the document is opened last, so that a
// destination that cannot be opened leaves nothing half made.
struct page_convertor::parts {
    explicit parts(const char* destination) : rtf(destination), dev(text, graphics) {
        text.charPlaced = [this](double x0, double x1, double y) { ulines.set_text_xy(x0, x1, y); };
        dev.pageStarted = [this](double width, double height) { rtf.beginPage(width, height); };
        if (settings().editable) graphics.rules = &rules;
    }

    // The page's rules and boxes, for its tables (editable mode only).
    PageRules rules;

    pdf_uline_processor ulines;
    pdf_width_getter widths;
    PBMOutputDev graphics;
    TextPage text;
    RtfDocument rtf;
    RtfOutputDev dev;
};

page_convertor::page_convertor(const char* destination) : p(std::make_unique<parts>(destination)) {}

page_convertor::~page_convertor() = default;

void page_convertor::close() { p->rtf.close(); }

void page_convertor::convert(PDFDoc& doc, int page, const std::function<void(const tk_exception&)>& failed) {
    std::optional<PlacedPicture> picture;
    p->rules.clear();
    bool displayed = false;
    try {
        display_page(doc, p->dev, page);
        tk_trace(2, "Right after processing page #%d", page - 1);
        // A flat path still withheld as a possible underline belongs in
        // this page's picture; painted after saving it would be lost.
        p->ulines.paint_pending();
        displayed = true;
        // A canvas that could not be made, or that nothing was painted
        // into, yields no picture; the page then simply has none.
        picture = pagePicture(page_canvas(), p->graphics.touchedArea(), p->graphics.scale());
    } catch (const tk_exception& e) {
        picture.reset();
        failed(e);
    }

    // A page the core could not start still gets its (empty) section.
    RtfDocument& rtf = p->rtf;
    rtf.beginSection();
    p->text.buildLayout();
    pdf_uline_processor& ulines = p->ulines;
    if (settings().editable)
        writeEditablePageText(p->text, p->rules, rtf.writer(), rtf.palette());
    else
        writePageText(p->text, rtf.writer(), rtf.palette(),
                      [&ulines](double x, double y) { return ulines.is_underline(x, y); });
    ulines.flush();
    const PBMOutputDev& graphics = p->graphics;
    rtf.endPage([&] {
        // Stacked as painted: the page picture below, the images above it,
        // the shapes on top (a shape painted under an image went into the
        // page picture).
        int z = 0;
        if (picture) writePicture(rtf.writer(), *picture, z);
        if (displayed)
            for (const PlacedPicture& image : graphics.pictures()) writePicture(rtf.writer(), image, ++z);
        z = writeShapes(rtf.writer(), graphics.shapes(), z);
        // Half-transparent images drawn over the text lie above it all.
        if (displayed)
            for (const PlacedPicture& image : graphics.frontPictures()) writePicture(rtf.writer(), image, ++z);
    });
}
