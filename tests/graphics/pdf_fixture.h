// Tiny one-page PDFs built in memory, displayed through PBMOutputDev the
// way the converter displays pages (72 dpi, upside down, crop box).
#pragma once

#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/Stream.h>

#include <memory>
#include <string>
#include <vector>

#include "PBMOutputDev.h"
#include "RtfOutputDev.h"
#include "TextPage.h"
#include "pdf_assembly.h"
#include "pdf_uline_processor.h"
#include "pdf_width_getter.h"

namespace fixture {

// An object body such as "<< /Type /XObject ... >>\nstream\n...\nendstream".
inline std::string stream_object(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// A page of w x h points whose content is `content`; xobjects become
// /Im0, /Im1 ... in the page's resources (objects 5, 6 ...); `resources`
// adds entries such as "/ExtGState << ... >>".
inline std::string make_pdf(const std::string& content, const std::vector<std::string>& xobjects = {},
                            int w = 200, int h = 200, const std::string& resources = "") {
    std::vector<std::string> objs;
    const int firstX = 5;
    const int contentObj = firstX + static_cast<int>(xobjects.size());
    std::string xres;
    for (size_t i = 0; i < xobjects.size(); ++i)
        xres += " /Im" + std::to_string(i) + " " + std::to_string(firstX + i) + " 0 R";
    objs.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objs.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " +
                   std::to_string(h) + "] /Resources << /Font << /F1 4 0 R >> /XObject <<" + xres +
                   " >> " + resources + " >> /Contents " + std::to_string(contentObj) + " 0 R >>");
    objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (const std::string& x : xobjects) objs.push_back(x);
    objs.push_back(stream_object("", content));

    return testpdf::assemble(objs);
}

inline void init_poppler() {
    if (!globalParams) globalParams = std::make_unique<GlobalParams>();
    setErrorCallback([](ErrorCategory, Goffset, const char*) {});
}

// Displays page 1 of `pdf` through `dev`.
inline bool display(const std::string& pdf, PBMOutputDev& dev) {
    init_poppler();
    auto* str = new MemStream(pdf.data(), 0, static_cast<Goffset>(pdf.size()), Object(objNull));
    PDFDoc doc(str);
    if (!doc.isOk()) return false;
    doc.displayPage(&dev, 1, 72, 72, 0, false, true, false);
    return true;
}

// Displays page 1 of `pdf` through the whole output device, as the
// converter does: its text into `text`, its picture through `graphics`.
inline bool display_whole(const std::string& pdf, TextPage& text, PBMOutputDev& graphics) {
    init_poppler();
    pdf_uline_processor ulines;
    pdf_width_getter widths;
    RtfOutputDev dev(text, graphics);
    auto* str = new MemStream(pdf.data(), 0, static_cast<Goffset>(pdf.size()), Object(objNull));
    PDFDoc doc(str);
    if (!doc.isOk()) return false;
    doc.displayPage(&dev, 1, 72, 72, 0, false, true, false);
    text.endWord();
    return true;
}

}  // namespace fixture
