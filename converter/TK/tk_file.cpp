#include "tk_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tk_excep.h"
#include "tk_fname.h"
#include "tk_trace.h"

bool tk_is_file_exist(const std::string& name, int mode) {
    tk_trace(1, "tk_is_file_exist(%s)", name.c_str());
    const bool read_write = mode == tk_mode_read_write;
    // O_NONBLOCK: a FIFO must not hang the test waiting for a writer.
    int fd = ::open(name.c_str(),
                    (read_write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    bool ok = false;
    if (fd >= 0) {
        struct stat st {};
        ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
        // A file without any write permission bit is read-only for everyone:
        // root's override must not let the caller overwrite it.
        if (ok && read_write && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) ok = false;
        ::close(fd);
    }
    if (!ok) tk_trace(1, "File not exists!");
    return ok;
}

bool tk_is_path_exist(const std::string& name) {
    tk_trace(1, "tk_is_path_exist(%s)", name.c_str());
    std::string path = name.empty() ? tk_fname("").folder_part() : name;
    // Asks the same question as entering the folder would (search permission
    // on it and its ancestors) without ever changing the current folder.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::string tk_module_file_name() {
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    TK_ASSERT(n > 0);
    return std::string(buf, static_cast<size_t>(n));
}
