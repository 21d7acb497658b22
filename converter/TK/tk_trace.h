// printf-style tracing. Silent unless a tk_log exists; wordmill creates one
// only when the environment asks for it (see tk_log::from_environment).
#pragma once

#include <memory>
#include <string>

#include "tk_singl.h"

void tk_trace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

class tk_log : public tk_singleton<tk_log> {
public:
    tk_log(std::string file, int threshold, bool new_line = true, bool time_stamp = true);

    // VARNEL_TRACE_LOG names the log file, VARNEL_TRACE_LEVEL (1..3, default 1;
    // anything else counts as 1) the lowest level written. Entries carry a
    // time stamp and end in CR LF. Returns nullptr when no log file is named.
    // The file is created readable by its owner only.
    static std::unique_ptr<tk_log> from_environment();

    std::string file_name;
    int threshold = 1;
    bool new_line = true;
    bool enabled = true;
    bool truncated = false;
    bool time_stamp = true;
};
