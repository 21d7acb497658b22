#include "page_convertor.h"

#include <PDFDoc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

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
#include "document_convertor.h"
#include "pdf_uline_processor.h"
#include "pdf_width_getter.h"
#include "tk_trace.h"
#include "wm_settings.h"

namespace {

// An unnamed file for the page picture: created in $TMPDIR (else /tmp) and
// unlinked at once, so it vanishes when closed and nobody else can reach it.
FILE* anonymous_file() {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = "/tmp";
    std::string name = std::string(dir) + "/wordmill-XXXXXX";
    int fd = ::mkstemp(name.data());
    if (fd < 0) return nullptr;
    ::unlink(name.c_str());
    FILE* f = ::fdopen(fd, "w+b");
    if (f == nullptr) ::close(fd);
    return f;
}

struct file_closer {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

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
    std::unique_ptr<FILE, file_closer> jpeg;
    p->rules.clear();
    try {
        display_page(doc, p->dev, page);
        tk_trace(2, "Right after processing page #%d", page - 1);

        jpeg.reset(anonymous_file());
        if (!jpeg) throw tk_exception("Cannot open temporary file to store graphics", 0);
        // A flat path still withheld as a possible underline belongs in
        // this page's picture; painted after saving it would be lost.
        p->ulines.paint_pending();
        page_canvas().SaveAsJpeg(jpeg.get(), 24);
        std::fflush(jpeg.get());
        // A canvas that could not be made yields no picture; the page
        // then simply has none.
        if (std::ftell(jpeg.get()) <= 0) jpeg.reset();
    } catch (const tk_exception& e) {
        jpeg.reset();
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
    const CBmpProc& canvas = page_canvas();
    const PBMOutputDev& graphics = p->graphics;
    rtf.endPage([&] {
        if (jpeg)
            writePicture(rtf.writer(), jpeg.get(), canvas.width(), canvas.height(), graphics.pagePixelWidth(),
                         graphics.pagePixelHeight());
        writeShapes(rtf.writer(), graphics.shapes());
    });
}
