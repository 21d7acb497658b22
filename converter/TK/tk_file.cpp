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
    int fd = ::open(name.c_str(), (mode == tk_mode_read_write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        tk_trace(1, "File not exists!");
        return false;
    }
    struct stat st {};
    bool is_file = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    if (!is_file) tk_trace(1, "File not exists!");
    return is_file;
}

bool tk_is_path_exist(const std::string& name) {
    tk_trace(1, "tk_is_path_exist(%s)", name.c_str());
    std::string path = name.empty() ? tk_fname("").folder_part() : name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

std::string tk_module_file_name() {
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    TK_ASSERT(n > 0);
    return std::string(buf, static_cast<size_t>(n));
}
