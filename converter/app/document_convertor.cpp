#include "document_convertor.h"

#include <Error.h>
#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <goo/GooString.h>
#include <PDFDoc.h>
#include <Page.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "RtfOutputDev.h"
#include "page_budget.h"
#include "page_convertor.h"
#include "tk_error.h"
#include "tk_trace.h"
#include "unicode_maps.h"
#include "encoding_maps.h"
#include "page_annots.h"
#include "page_losses.h"
#include "pdf_open.h"
#include "wm_settings.h"

// Well above what real pages need (the samples' busiest pages draw 317
// forms, 5859 characters, 2338 words, 26393 paths, each page in under 1.5 s),
// low enough that a hostile page ends within seconds: the layout's work
// grows faster than linearly with the words (10000 scattered words: 6 s),
// and 200000 page-long strokes take 10 s to paint.
// Tiling patterns are drawn cell by cell: 100000 cells are a page covered
// in a 2-point hatch, and take a few seconds.
const page_limits kPageLimits{20.0, 2000, 200000, 10000, 200000, 100000};

const char* const kUnreadablePage = "The page cannot be read; it is left out.";

const char* const kUnreadableDocument =
    "The program cannot read PDF document. It might be corrupted or\ndoes not comply with Adobe PDF format.";

namespace {

// Font encodings the last open_document cut short.
int encodings_cut = 0;

// The core leaves out what it cannot read (an image, a font, a form, part
// of a content stream), says so only here, and draws the rest of the page.
void silentCoreError(ErrorCategory /*category*/, Goffset /*pos*/, const char* msg) {
    varnel::page_losses::note(msg);
}

// The core's abort callback: a spent budget (data) cuts the page.
bool stopDisplay(void* data) { return page_budget::abort_check(data); }

unsigned warningCount = 0;

// True when the document's page tree names at least one kid.
bool listsPages(PDFDoc& doc) {
    const Object catalog = doc.getXRef()->getCatalog();
    if (!catalog.isDict()) return false;
    const Object pages = catalog.dictLookup("Pages");
    if (!pages.isDict()) return false;
    const Object kids = pages.dictLookup("Kids");
    return kids.isArray() && kids.arrayGetLength() > 0;
}

// Traces the start and the end of a conversion with the local time.
class init_conversion {
public:
    init_conversion() {
        tk_trace(2, "init_conversion::ctor");
        stamp("Conversion started on %02d/%02d/%04d at %02d:%02d:%02d\n");
    }
    ~init_conversion() {
        tk_trace(2, "init_conversion::dtor");
        stamp("Conversion ended on %02d/%02d/%04d at %02d:%02d:%02d\n");
    }

private:
    static void stamp(const char* format) {
        std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        tk_trace(3, format, t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    }
};

}  // namespace

std::unique_ptr<PDFDoc> open_document(const std::string& file, const std::string& password) {
    std::optional<GooString> owner, user;
    if (!password.empty()) {
        owner.emplace(password);
        user.emplace(password);
    }
    std::unique_ptr<PDFDoc> doc = varnel::open_pdf(file, owner, user);
    if (!doc->isOk()) {
        if (doc->getErrorCode() == errEncrypted) throw tk_exception("Incorrect password", 1);
        throw tk_exception(kUnreadableDocument, 1);
    }
    varnel::trim_unicode_maps(*doc);
    encodings_cut = varnel::bound_encoding_maps(*doc);
    varnel::trim_page_annots(*doc);
    return doc;
}

document_convertor::document_convertor() {
    globalParams = std::make_unique<GlobalParams>();
    setErrorCallback(&silentCoreError);
    settings().drawPrimitives = true;
    settings().drawPictures = true;
}

document_convertor::~document_convertor() { globalParams.reset(); }

void document_convertor::run() {
    tk_trace(2, "document_convertor::run");
    init_conversion guard;
    TK_ASSERT(!source.empty() && !destination.empty());
    tk_trace(3, "src = [%s]\ndest = [%s]", source.c_str(), destination.c_str());
    try {
        std::unique_ptr<PDFDoc> doc = open_document(source, password);
        page_count = static_cast<unsigned int>(std::max(doc->getNumPages(), 0));
        // A page tree that lists pages the core refuses whole (a page listed
        // 20000 times) must not pass for an empty document.
        if (page_count == 0 && listsPages(*doc)) throw tk_exception(kUnreadableDocument, 1);
        if (encodings_cut > 0) {
            ++warningCount;
            std::fprintf(stderr, "wordmill: warning: left out parts of %d font encodings that loop or span too "
                                 "many codes\n", encodings_cut);
            std::fflush(stderr);
        }
        convert_pages(*doc);
    } catch (const tk_final_exception&) {
    } catch (const tk_exception& e) {
        error_handler::instance().handle(e);
    } catch (const std::exception& e) {
        tk_trace(3, "ERROR:\n%s", e.what());
        std::fputs(e.what(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
        general_failure = true;
    }
}

void page_warning(int page, const std::string& text) {
    ++warningCount;
    std::fprintf(stderr, "wordmill: warning: page %d: %s\n", page, text.c_str());
    std::fflush(stderr);
}

unsigned page_warnings() { return warningCount; }

void display_page(PDFDoc& doc, RtfOutputDev& dev, int page) {
    varnel::page_losses::reset();
    // A page the core cannot load (its page tree is damaged) would
    // otherwise pass as an empty page.
    if (doc.getPage(page) == nullptr) throw tk_exception(kUnreadablePage, 0);
    page_budget budget(kPageLimits);
    if (const int links = varnel::page_annots_left_out(doc, page)) {
        char what[64];
        std::snprintf(what, sizeof what, "%d of its links", links);
        budget.leave_out(what);
    }
    dev.setBudget(&budget);
    doc.displayPage(&dev, page, 72, 72, 0, false, true, false, &stopDisplay, &budget);
    dev.setBudget(nullptr);
    tk_trace(3, "page %d drew %s", page, budget.usage().c_str());
    for (const std::string& lost : varnel::page_losses::warnings()) page_warning(page, lost);
    if (budget.spent())
        page_warning(page, budget.reason() + ", the rest of the page is left out");
    else if (!budget.left_out().empty())
        page_warning(page, "left out " + budget.left_out());
    if (Page* p = doc.getPage(page)) p->processLinks(&dev);
}

void document_convertor::convert_pages(PDFDoc& doc) {
    page_convertor pages(destination.c_str());
    for (current_page = 0; current_page < page_count; ++current_page) {
        pages.convert(doc, static_cast<int>(current_page) + 1, [this](const tk_exception& e) {
            char prefix[32];
            std::snprintf(prefix, sizeof prefix, "Page %u", current_page + 1);
            error_handler::instance().prefix = prefix;
            error_handler::instance().handle(e);
        });
    }
    pages.close();
}
