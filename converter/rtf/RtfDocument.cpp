#include "RtfDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "numbers.h"
#include "tk_error.h"
#include "tk_trace.h"

namespace {
const char* const kCannotWrite = "Cannot write destination file";
}  // namespace

void RtfDocument::writef(const char* format, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n > 0) write(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

RtfDocument::RtfDocument(const char* fileName) {
    tk_trace(2, "RtfDocument::ctor");
    if (fileName != nullptr) {
        if (std::strcmp(fileName, "-") == 0) {
            outFile = stdout;  // no newline translation on this platform
        } else {
            if (!named.open(fileName)) throw tk_exception("Cannot open destination file", 1);
            outFile = named.file();
        }
    }

    if (outFile != nullptr) {
        // Unnamed: the system removes it however the process ends.
        pages = std::tmpfile();
        if (pages == nullptr) {
            named.discard();
            outFile = nullptr;
            throw tk_exception("Cannot open destination file", 1);
        }
    }
}

void RtfDocument::writeHeader() {
    auto puts = [this](const char* text) { put(text, std::strlen(text)); };
    puts("{\\rtf \\ansi\\ansicpg1252\\deff0\\viewkind1\\margt750\\margb620\r\n");
    puts("{\\fonttbl");
    for (const char* row : kRtfFontTable) puts(row);
    puts(kRtfEastAsianFontRow);
    puts(kRtfKoreanFontRow);
    puts("}\r\n");
    // The header's tables stand in the order readers expect: fonts,
    // colours, styles. With a paragraph style in force LibreOffice draws
    // positioned frames without a background, as Word does, so the page
    // picture shows around the words.
    puts(colours.table().c_str());
    puts("\r\n");
    puts("{\\stylesheet{\\s0 Normal;}}\r\n");
}

RtfDocument::~RtfDocument() {
    if (named.file() != nullptr) {
        named.discard();
        outFile = nullptr;
    }
    try {
        close();
    } catch (const tk_exception&) {
    }
    if (pages != nullptr) std::fclose(pages);
}

void RtfDocument::close() {
    if (outFile == nullptr) return;
    write("}\r\n", 3);
    FILE* body = pages;
    pages = nullptr;
    bool failed = std::fflush(body) != 0 || std::ferror(body) != 0 || std::fseek(body, 0, SEEK_SET) != 0;
    try {
        if (!failed) {
            writeHeader();
            char buf[1 << 16];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, body)) > 0) put(buf, n);
            failed = std::ferror(body) != 0;
        }
    } catch (const tk_exception&) {
        failed = true;
    }
    std::fclose(body);
    FILE* file = outFile;
    outFile = nullptr;
    if (failed) {
        named.discard();
        throw tk_exception(kCannotWrite, 1);
    }
    failed = named.file() != nullptr ? !named.commit() : std::fflush(file) != 0 || std::ferror(file) != 0;
    if (failed) throw tk_exception(kCannotWrite, 1);
}

void RtfDocument::write(const char* data, size_t length) {
    if (pages == nullptr || length == 0) return;
    // A full disk must not pass for a finished document.
    if (std::fwrite(data, 1, length, pages) != length) throw tk_exception(kCannotWrite, 1);
}

void RtfDocument::put(const char* data, size_t length) {
    if (outFile == nullptr || length == 0) return;
    if (std::fwrite(data, 1, length, outFile) != length) throw tk_exception(kCannotWrite, 1);
}

// Every page after the first opens with a section break; the last page ends
// with its text and no break, which would leave a blank page behind it.
void RtfDocument::beginSection() {
    if (sectionBegun) return;
    sectionBegun = true;
    if (pagesFinished > 0) writef("%s%s%s%s%s", "\\sect", "\\sectd", "\\pard", "\\plain", "\r\n");
}

void RtfDocument::beginPage(double width, double height) {
    beginSection();
    writef("%s%d%s%d%s", "\\pgwsxn", clamp_to_int(20 * width), "\\pghsxn", clamp_to_int(20 * height),
           "\\margtsxn0\\margbsxn0");
    write("\r\n", 2);
}

void RtfDocument::endPage(const std::function<void()>& writePicture) {
    TK_ASSERT(outFile != nullptr);
    // A positioned frame is anchored to the paragraph that follows it. This
    // one keeps the page's frames on their page; without it they would
    // hang on the first paragraph of the next section, a page later. One
    // body paragraph a page: even a page a few points high holds it.
    write(kBodyParagraph, std::strlen(kBodyParagraph));
    if (writePicture) writePicture();
    writef("%s%s", "\\par}", "\r\n");
    ++pagesFinished;
    sectionBegun = false;
}
