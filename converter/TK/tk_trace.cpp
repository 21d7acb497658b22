#include "tk_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

tk_log::tk_log(std::string file, int thr, bool nl, bool ts)
    : file_name(std::move(file)), threshold(thr), new_line(nl), time_stamp(ts) {}

std::unique_ptr<tk_log> tk_log::from_environment() {
    const char* file = std::getenv("VARNEL_TRACE_LOG");
    if (!file || !*file) return nullptr;
    int thr = 1;
    if (const char* lvl = std::getenv("VARNEL_TRACE_LEVEL")) thr = std::atoi(lvl);
    return std::make_unique<tk_log>(file, thr);
}

void tk_trace(int level, const char* format, ...) {
    tk_log* log = tk_log::find();
    if (!log || !log->enabled) return;
    if (!log->truncated) {
        if (FILE* f = std::fopen(log->file_name.c_str(), "wb")) std::fclose(f);
        log->truncated = true;
    }
    if (level < log->threshold) return;
    FILE* f = std::fopen(log->file_name.c_str(), "ab");
    if (!f) return;
    if (log->time_stamp) {
        std::time_t now = std::time(nullptr);
        std::tm tmv{};
        localtime_r(&now, &tmv);
        std::fprintf(f, "%02d:%02d:%02d ", tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    if (log->new_line) std::fputs("\r\n", f);
    std::fclose(f);
}
