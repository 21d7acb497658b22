/*
 * Reports errors to the trace and the console; handle() uses standard output and returns only for
 * exceptions of levels other than 1 and 2, while fatal_error() uses standard error and always
 * exits.
 */
#include "tk_error.h"

#include <cstdio>
#include <cstdlib>

#include "tk_trace.h"

error_handler::error_handler() { tk_trace(2, "error_handler::empty ctor"); }

void error_handler::handle(const tk_exception& e) {
    tk_trace(2, "error_handler::handle");
    // Does not return, so the prefix is never added to internal errors.
    if (e.level == 2) tk_internal_error(e);

    std::string message;
    if (!prefix.empty()) message = prefix + ": ";
    message += e.what();
    tk_trace(3, "Error:\n%s", message.c_str());
    for (char& c : message)
        if (c == '\n') c = ' ';
    std::fputs("Error:\n", stdout);
    std::fflush(stdout);
    std::fputs(message.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (e.level == 1) {
        tk_trace(1, "Got 1-level error");
        std::exit(-1);
    }
    tk_trace(1, "Got 0-level error");
}

void fatal_error(const std::string& text) {
    tk_trace(3, "%s", text.c_str());
    std::fputs(text.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::exit(-1);
}
