// PDF to SWF conversion: one movie frame per page.
#pragma once

#include "options.h"

#include <string>

namespace pdf2swf {

// Converts opt.input into opt.output. Returns true on success; otherwise
// `error` holds a one-line reason and no output file is left behind.
bool convert(const Options &opt, std::string &error);

} // namespace pdf2swf
