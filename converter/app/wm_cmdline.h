// Command line of wordmill: the option table, its parser, the destination
// checks and the usage text.
#pragma once

#include <cstdio>
#include <string>

#include "tk_cmdli.h"

// Values given on the command line; empty until set.
struct wm_options {
    std::string input;
    std::string output;
    std::string password;
    bool password_on_stdin = false;  // "--pswd-stdin": read it once parsed
};
wm_options& options();

extern const tk_option kOptionTable[];

// Acts on every option in order; true when every argument matched one.
// "--help" prints the usage text and ends the process,
// "--version" the version (exit code 0).
bool parse_cmd_line(int argc, char** argv);

// A message followed by the file it is about, on a line of its own, so that
// scripts matching the message text still find it.
std::string naming_file(const std::string& text, const std::string& name);

// The password on the first line of `in`, without its line feed; empty for
// empty input. Reads no further than that line (at most 4096 bytes).
std::string read_password_line(std::FILE* in);

// Raises a level-1 tk_exception when name cannot be the destination file.
void check_destination(const std::string& name);

// The output name used when none is given: the absolute input name with
// its extension replaced by ".doc" (or ".doc" appended).
std::string default_output_name(const std::string& input);

// Writes the usage text on standard error and ends with exit code -1.
[[noreturn]] void usage();
