/*
 * Builds the exception texts and ends the process on internal errors, printing directly so that no
 * error_handler object is needed.
 */
#include "tk_excep.h"

#include <cstdio>
#include <cstdlib>

#include "tk_trace.h"

tk_exception::tk_exception(const std::string& text, int lvl)
    : level(lvl), text_(text.empty() ? std::string("Unknown exception") : text) {}

// Joins file and line with a backslash and writes each byte as two hex digits: "a.c" and 12 give
// 612e635c3132.
std::string tk_mail_assertion::coded_location(const char* source_file, int line) {
    std::string loc = std::string(source_file ? source_file : "") + "\\" + std::to_string(line);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(loc.size() * 2);
    // Unsigned, so bytes above 0x7f cannot give a negative index.
    for (unsigned char c : loc) {
        hex += digits[c >> 4];
        hex += digits[c & 0x0f];
    }
    return hex;
}

tk_mail_assertion::tk_mail_assertion(const char* source_file, int line)
    : tk_exception("Internal error: \ncode=" + coded_location(source_file, line), 2) {
    tk_trace(2, "tk_mail_assertion::ctor(%s)", source_file ? source_file : "");
}

void tk_internal_error(const tk_exception& e) noexcept {
    tk_trace(3, "Internal error:\n%s", e.what());
    std::fputs("Internal error: ", stdout);
    std::fputs(e.what(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    std::exit(-1);
}
