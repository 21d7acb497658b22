/*
 * Appends printf-style entries to a log file, using the tk_log that find() returns. That object
 * holds the settings and remembers whether the file was emptied; the file itself is opened and
 * closed again for each entry, and an entry is dropped silently when it cannot be opened.
 */
#include "tk_trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {
// The log may hold command-line parameters, so only its owner may read it.
FILE* open_log(const std::string& name, int extra_flags) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | extra_flags, 0600);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "ab");
    // A failed fdopen has not taken over the descriptor, so it would leak here.
    if (!f) ::close(fd);
    return f;
}
}  // namespace

tk_log::tk_log(std::string file, int thr, bool nl, bool ts)
    : file_name(std::move(file)), threshold(thr), new_line(nl), time_stamp(ts) {}

std::unique_ptr<tk_log> tk_log::from_environment() {
    const char* file = std::getenv("VARNEL_TRACE_LOG");
    if (!file || !*file) return nullptr;
    int thr = 1;
    if (const char* lvl = std::getenv("VARNEL_TRACE_LEVEL")) {
        char* end = nullptr;
        long v = std::strtol(lvl, &end, 10);
        // The whole text must be a number: "3x" stops at the x and leaves thr at 1.
        if (end != lvl && *end == '\0' && v >= 1 && v <= 3) thr = static_cast<int>(v);
    }
    return std::make_unique<tk_log>(file, thr);
}

void tk_trace(int level, const char* format, ...) {
    tk_log* log = tk_log::find();
    if (!log || !log->enabled) return;
    // Callers trace between a failing call and their look at errno.
    const int saved_errno = errno;
    // Emptied once, by the first enabled call, even if that call's own level is then dropped. A
    // failed open is not tried again.
    if (!log->truncated) {
        if (FILE* f = open_log(log->file_name, O_TRUNC)) std::fclose(f);
        log->truncated = true;
    }
    // With threshold 2, level 1 is dropped while 2 and 3 are written.
    if (level < log->threshold) {
        errno = saved_errno;
        return;
    }
    FILE* f = open_log(log->file_name, O_APPEND);
    if (!f) {
        errno = saved_errno;
        return;
    }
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
    errno = saved_errno;
}
