// Reporting of tk_exceptions and fatal errors, with the process exit codes.
#pragma once

#include <string>

#include "tk_excep.h"
#include "tk_singl.h"

class error_handler : public tk_singleton<error_handler> {
public:
    error_handler();
    // Reports e on standard output. Returns for level 0; ends the process
    // with exit code -1 for levels 1 and 2.
    void handle(const tk_exception& e);

    std::string prefix;
};

// Writes text and a line feed on standard error and ends with exit code -1.
[[noreturn]] void fatal_error(const std::string& text);
