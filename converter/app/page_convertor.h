// The page loop's work for one page: the PDF core draws the page through
// the forwarding device into the page's text and the painter; the text is
// laid out and written into the RTF document as the page's section, with
// the page's picture behind it.
#pragma once

#include <functional>
#include <memory>

#include "tk_excep.h"

class PDFDoc;

class page_convertor {
public:
    // Opens the destination ("-": standard output) and writes the
    // document's header. Raises the level-1 error "Cannot open destination
    // file" when it cannot be opened.
    explicit page_convertor(const char* destination);
    // Closes the document if close() did not (quietly).
    ~page_convertor();

    // Converts page `page` (from 1) into the page's section. A tk_exception
    // raised while the page is drawn or its picture saved goes to failed,
    // which reports it and may end the run (or throw); otherwise the
    // section is written all the same, without a picture. Writing the
    // document raises "Cannot write destination file" (level 1).
    void convert(PDFDoc& doc, int page, const std::function<void(const tk_exception&)>& failed);

    // Writes the closing brace and closes the file; raises "Cannot write
    // destination file" when anything written did not reach it.
    void close();

private:
    struct parts;
    std::unique_ptr<parts> p;
};
