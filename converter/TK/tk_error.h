// Reporting of tk_exceptions and fatal errors, with the process exit codes.
#pragma once

#include <map>
#include <string>

#include "tk_excep.h"
#include "tk_singl.h"

// Message texts by code. Nothing registers entries, so reports show the
// exception's own text; kept as the single place to localise messages.
class tk_error_converter {
public:
    tk_error_converter();
    std::string convert(int code) const;
    std::map<int, std::string> table;
};

class error_handler : public tk_singleton<error_handler> {
public:
    error_handler();
    // Reports e on standard output. Returns for level 0; ends the process
    // with exit code -1 for levels 1 and 2.
    void handle(const tk_exception& e);

    std::string prefix;
    tk_error_converter messages;
};

// Writes text and a line feed on standard error and ends with exit code -1.
[[noreturn]] void fatal_error(const std::string& text);
