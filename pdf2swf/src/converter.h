// PDF to SWF conversion: one movie frame per page.
#pragma once

#include "options.h"

#include <string>

namespace pdf2swf {

// Converts opt.input into opt.output. Returns true on success; otherwise
// `error` holds a one-line reason and no output file is left behind.
bool convert(const Options &opt, std::string &error);

// Pages of the latest convert() that lost content: an image the core could
// not read, a damaged JPEG image, a page cut at its work budget. A movie
// written with such losses ends the program with kExitConvertedWithWarnings.
unsigned pagesWithLosses();
constexpr int kExitConvertedWithWarnings = 3;

} // namespace pdf2swf
