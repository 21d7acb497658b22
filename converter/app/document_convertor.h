// The conversion driver: opens one PDF and converts every page with a
// page_convertor; the guards of a page's display (bad images, the work
// budget) and the core's global settings.
#pragma once

#include <memory>
#include <string>

#include "tk_singl.h"
#include "tk_task.h"

class PDFDoc;
class RtfOutputDev;

class document_convertor : public tk_converter, public tk_singleton<document_convertor> {
public:
    // Creates the core's global settings (and silences its diagnostics).
    document_convertor();
    ~document_convertor() override;

    // Converts source into destination. Level-1 and level-2 errors end the
    // process; a general exception is reported on standard error, the RTF
    // is still closed, and failed() becomes true.
    void run() override;
    bool failed() const { return general_failure; }

    std::string password;
    unsigned int current_page = 0;
    unsigned int page_count = 0;

private:
    void convert_pages(PDFDoc& doc);
    bool general_failure = false;
};

// Opens a document with the password as both owner and user password (none
// when empty). Raises level-1 tk_exceptions for an unreadable document
// ("The program cannot read PDF document...") and a wrong password.
std::unique_ptr<PDFDoc> open_document(const std::string& file, const std::string& password);

// Displays page `page` (from 1) through the device and hands it the page's
// links. An image the core cannot read is left out of the page, and a page
// over its work budget is cut; each gives a page warning.
void display_page(PDFDoc& doc, RtfOutputDev& dev, int page);

// Writes "wordmill: warning: page N: TEXT" on standard error and counts it:
// the document is then converted with losses.
void page_warning(int page, const std::string& text);
unsigned page_warnings();

// The exit status of a document written whole but with page warnings.
constexpr int kExitConvertedWithWarnings = 3;

extern const char* const kUnreadableDocument;
// Level 0: a page that the document counts but the core cannot load.
extern const char* const kUnreadablePage;
