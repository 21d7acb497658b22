// The RTF document being written: it owns the output file and writes the
// header (font table, colour table, paragraph style), every page's section
// and body paragraph, and the closing brace. The colour table lists the
// colours the pages use, so the pages go to a temporary file first and
// follow the header when the document is closed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>

#include "RtfFormat.h"
#include "atomic_output.h"

class RtfDocument {
public:
    // Opens a page's body paragraph: the page picture's and the one that
    // anchors the page's frames. One point high at the top of a page
    // without margins, where no frame pushes it down to the next page.
    static constexpr const char* kBodyParagraph = "{\\pard\\plain\\fs2\\sl-20\\slmult0 ";

    // Opens the file. fileName "-" writes to standard output. Raises the
    // level-1 error "Cannot open destination file" when the file (or the
    // temporary file of the pages) cannot be opened. A named file is
    // written under a temporary name and takes its own name only in
    // close().
    explicit RtfDocument(const char* fileName);
    // A document that was not closed is unfinished: a named file is removed
    // (an older file of that name stays), standard output gets its closing
    // brace.
    ~RtfDocument();
    RtfDocument(const RtfDocument&) = delete;
    RtfDocument& operator=(const RtfDocument&) = delete;

    // A page the core started: its section (a break before every page but
    // the first) and the section's size in points.
    void beginPage(double width, double height);
    // The page's section when beginPage did not write it (a page the core
    // could not start); nothing when it did.
    void beginSection();
    // Ends the page: its body paragraph, which anchors the text frames to
    // the page and holds what writePicture writes (the page picture, a
    // shape behind the text; nothing when absent).
    void endPage(const std::function<void()>& writePicture = {});

    // Writes the header, the pages and the closing brace and closes the
    // file (flushes standard output); the finished file then replaces the
    // destination. Raises the
    // level-1 error "Cannot write destination file", leaving no file, when
    // anything written did not reach the file; write() raises it too.
    void close();
    // Writes raw bytes into the document's pages.
    void write(const char* data, size_t length);
    // write() as a function for the page writer and the picture.
    RtfWriteFn writer() {
        return [this](const char* data, size_t length) { write(data, length); };
    }
    // The colour table, which the pages' colours join as they are written.
    Palette& palette() { return colours; }

private:
    void writef(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes bytes to the output file itself.
    void put(const char* data, size_t length);
    void writeHeader();

    FILE* outFile = nullptr;
    FILE* pages = nullptr;  // the pages until close(), an unnamed temporary file
    varnel::atomic_output named;  // the destination file, unless standard output
    Palette colours;
    unsigned pagesFinished = 0;
    bool sectionBegun = false;  // this page's section break is written
};
