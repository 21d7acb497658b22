// Shared helpers of the text tests: words built without a graphics state,
// scratch folders, tiny PDFs written on the fly and a device that feeds the
// characters Poppler draws into a TextPage.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TextModel.h"
#include "TextPage.h"

class PDFDoc;

// A word of the given characters, each `advance` wide (0.5 × size when
// negative), starting at x on the baseline yBase; horizontal, no font object.
TextWord* makeWord(const std::u32string& text, double x, double yBase, double size,
                   TextFontInfo* font, int charPos = 0, double advance = -1);

// The first len characters as UTF-8.
std::string utf8(const std::vector<TextChar>& text, int len);
std::string utf8(const TextWord& word);
std::string utf8(const TextLine& line);

// A fresh folder removed again with the object.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A one-page PDF (612 × 792) whose page has the given content stream and
// font resources (text of a /Font dictionary, e.g. "/F1 5 0 R"); extra
// objects are numbered from 5 on.
std::string onePagePdf(const std::string& content, const std::string& fontResources,
                       const std::vector<std::string>& extraObjects);

std::unique_ptr<PDFDoc> openPdf(const std::filesystem::path& file);

// Displays one page (1-based) at 72 dpi into page; buildLayout is not run.
void collectPage(PDFDoc& doc, int pageNo, TextPage& page);
