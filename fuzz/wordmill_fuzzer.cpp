// libFuzzer target: one PDF held in memory through wordmill's own page
// conversion (page_convertor, as the driver's page loop runs it): text
// collection, layout, the RTF writer, the painter, image painting, the
// withheld underline paths (paint_pending), the page canvas, the JPEG
// encoder and the picture group. The document goes to /dev/null.
//
// The driver ends the process on level-1 errors, which libFuzzer would take
// for a crash; here such an error ends the input instead, where the driver
// would report and exit.
#include <PDFDoc.h>
#include <Stream.h>

#include <algorithm>
#include <cstdint>

#include "BmpProc.h"
#include "document_convertor.h"
#include "page_convertor.h"
#include "tk_error.h"
#include "unicode_maps.h"
#include "encoding_maps.h"
#include "page_annots.h"

namespace {

// Pages converted per input: enough for multi-page state (sections, canvas
// reuse, underline flush), few enough to keep inputs fast.
constexpr int kMaxPages = 3;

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
    varnel::bound_encoding_maps(doc);
    varnel::trim_page_annots(doc);
    try {
        page_convertor pages("/dev/null");
        const int count = std::min(doc.getNumPages(), kMaxPages);
        for (int page = 1; page <= count; ++page)
            pages.convert(doc, page, [](const tk_exception& e) {
                if (e.level != 0) throw e;  // the driver ends the run here
            });
        pages.close();
    } catch (const tk_exception&) {
        // Reported and ended by the error handler in the program.
    } catch (const std::exception&) {
        // Reported on standard error by the driver; the RTF is still closed.
    }
    page_canvas().Clear();
    return 0;
}
