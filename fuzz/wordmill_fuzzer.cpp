// libFuzzer target: one PDF held in memory through the whole of wordmill's
// page pipeline (text collection, layout, RTF writer, graphics device, image
// painting, page canvas and JPEG encoder).
//
// The driver ends the process on level-1 errors, which libFuzzer would take
// for a crash, so this target walks the pages the way the driver does and
// stops where the driver would report and exit.
#include <Page.h>
#include <PDFDoc.h>
#include <Stream.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BmpProc.h"
#include "RtfOutputDev.h"
#include "document_convertor.h"
#include "pdf_uline_processor.h"
#include "tk_error.h"
#include "unicode_maps.h"

namespace {

// Pages converted per input: enough for multi-page state (colour table,
// canvas reuse, underline flush), few enough to keep inputs fast.
constexpr int kMaxPages = 3;

void convert_page(PDFDoc& doc, RtfOutputDev& dev, int page) {
    display_page(doc, dev, page);

    char* bytes = nullptr;
    size_t size = 0;
    FILE* jpeg = open_memstream(&bytes, &size);
    if (jpeg == nullptr) return;
    page_canvas().SaveAsJpeg(jpeg, 24);
    std::fclose(jpeg);
    for (size_t i = 0; i < size; ++i) dev.writeHexByte(static_cast<unsigned char>(bytes[i]));
    std::free(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Global settings of the core, silenced diagnostics, switches on; the
    // error handler only has to exist for the singletons that look it up.
    static document_convertor converter;
    static error_handler handler;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* stream = new MemStream(reinterpret_cast<const char*>(data), 0, static_cast<Goffset>(size), Object(objNull));
    PDFDoc doc(stream);
    if (!doc.isOk()) return 0;
    varnel::trim_unicode_maps(doc);
    try {
        pdf_uline_processor ulines;
        RtfOutputDev dev("/dev/null", false, false, false);
        const int pages = std::min(doc.getNumPages(), kMaxPages);
        for (int page = 1; page <= pages; ++page) {
            try {
                convert_page(doc, dev, page);
            } catch (const tk_exception& e) {
                if (e.level != 0) throw;  // the driver ends the run here
            }
            dev.finishPage();
        }
    } catch (const tk_exception&) {
        // Reported and ended by the error handler in the program.
    } catch (const std::exception&) {
        // Reported on standard error by the driver; the RTF is still closed.
    }
    page_canvas().Clear();
    return 0;
}
