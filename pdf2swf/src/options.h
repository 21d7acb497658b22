// Command line of pdf2swf.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace pdf2swf {

struct Options {
    std::string input;
    std::string output;
    std::string password;
    bool passwordStdin = false; // --password-stdin: read it from standard input
    std::string pages;        // empty = all pages
    bool quiet = false;
    bool verbose = false;
    bool zlib = false;        // CWS instead of FWS
    bool stopEachPage = false;
    int jpegQuality = 85;
    int flashVersion = 10;
    double frameRate = 1.0;
    bool simpleViewer = false;
    bool animate = false;
    double zoom = 72.0;       // resolution of the page bitmaps, dots per inch
    double pageTime = 20.0;   // seconds a page's drawing may take; 0 = no limit
    std::vector<std::string> warnings; // settings that were ignored
};

enum class ParseStatus { Run, Help, Version, Error };

// Fills `opt`; on Error, `error` holds a one-line reason.
ParseStatus parseCommandLine(int argc, const char *const *argv, Options &opt, std::string &error);

std::string usageText(const char *program);

// The first line of `in` without its line feed (at most 4096 bytes); empty
// for empty input. Reads no further.
std::string readPasswordLine(std::FILE *in);

// Pages selected by a range such as "3", "3-5", "1,4,6,9-11", "2-" or "2-0"
// (a last page of 0 or none means the last page of the document). Pages past
// the end are dropped; the result is ascending without repeats. nullopt when
// the text is not a valid range.
std::optional<std::vector<int>> parsePageRange(const std::string &text, int pageCount);

} // namespace pdf2swf
