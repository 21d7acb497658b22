#include "atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace varnel {
namespace {

// The pending temporary file, for the signal handler: a fixed buffer, as a
// handler may not allocate, and a flag written last.
char pendingName[PATH_MAX + 64];
volatile sig_atomic_t pending = 0;

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void removePending() {
    if (pending) {
        pending = 0;
        ::unlink(pendingName);
    }
}

extern "C" void onStopSignal(int sig) {
    int saved = errno;
    removePending();
    // End by the same signal, so the parent sees how the program ended.
    std::signal(sig, SIG_DFL);
    ::raise(sig);
    errno = saved;
}

extern "C" void onExit() { removePending(); }

}  // namespace

void install_output_cleanup() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(&onExit);
    struct sigaction sa {};
    sa.sa_handler = &onStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : kStopSignals) {
        struct sigaction old {};
        // A signal the caller ignores (nohup, a background job's SIGINT)
        // stays ignored.
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

std::string atomic_output::temporary_prefix(const std::string& destination) {
    std::string::size_type slash = destination.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : destination.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
    return folder + "." + name + ".part-";
}

bool atomic_output::open(const std::string& requested) {
    install_output_cleanup();
    if (file_ != nullptr || pending) {
        errno = EBUSY;
        return false;
    }
    std::string destination = requested;
    struct stat st {};
    if (::lstat(requested.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        if (::realpath(requested.c_str(), target) != nullptr) destination = target;
    }
    if (::stat(destination.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        file_ = std::fopen(destination.c_str(), "wb");
        direct_ = file_ != nullptr;
        return direct_;
    }
    std::string tmpl = temporary_prefix(destination) + "XXXXXX";
    if (tmpl.size() >= sizeof pendingName) {
        errno = ENAMETOOLONG;
        return false;
    }
    // The finished file keeps the permissions of the file it replaces, or
    // gets those of one made by fopen().
    mode_t mode;
    if (::stat(destination.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    destination_ = destination;
    temp_ = temporary_prefix(destination);
    if (openAnonymous(mode)) return true;
    temp_.clear();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    // Signals wait while the name is being recorded, so that a file made
    // here is always one the handler knows of.
    sigset_t all, old;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &old);
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
        std::memcpy(pendingName, name.data(), name.size());
        pending = 1;
    }
    int err = errno;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    if (fd < 0) {
        errno = err;
        return false;
    }
    ::fchmod(fd, mode);
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        err = errno;
        ::close(fd);
        removePending();
        temp_.clear();
        errno = err;
        return false;
    }
    temp_ = name.data();
    return true;
}

// An unnamed file in the destination's folder, when its file system makes
// them and /proc lets commit() give it a name; false (nothing made) else.
bool atomic_output::openAnonymous(mode_t mode) {
    if (::access("/proc/self/fd", X_OK) != 0) return false;
    std::string::size_type slash = destination_.rfind('/');
    std::string folder = slash == std::string::npos ? "." : destination_.substr(0, slash + 1);
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) return false;
    ::fchmod(fd, mode);
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        ::close(fd);
        return false;
    }
    anonymous_ = true;
    return true;
}

// Links the unnamed file under a fresh hidden name and renames that over
// the destination, with signals held so that a stop cannot fall between
// the two; the name is the handler's to remove all the same.
bool atomic_output::linkAndRename() {
    char fdPath[64];
    std::snprintf(fdPath, sizeof fdPath, "/proc/self/fd/%d", ::fileno(file_));
    sigset_t all, old;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &old);
    bool ok = false;
    int err = EEXIST;
    for (unsigned attempt = 0; attempt < 100 && !ok && err == EEXIST; ++attempt) {
        std::snprintf(pendingName, sizeof pendingName, "%s%ld-%u", temp_.c_str(), static_cast<long>(::getpid()),
                      attempt);
        if (::linkat(AT_FDCWD, fdPath, AT_FDCWD, pendingName, AT_SYMLINK_FOLLOW) != 0) {
            err = errno;
            continue;
        }
        pending = 1;
        ok = ::rename(pendingName, destination_.c_str()) == 0;
        err = errno;
        if (ok) pending = 0;
        else removePending();
        break;
    }
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    if (!ok) errno = err;
    return ok;
}

bool atomic_output::commit() {
    if (file_ == nullptr) {
        errno = EBADF;
        return false;
    }
    FILE* f = file_;
    file_ = nullptr;
    bool ok = std::fflush(f) == 0 && std::ferror(f) == 0;
    int err = errno;
    if (direct_) {
        direct_ = false;
        if (std::fclose(f) != 0 && ok) {
            ok = false;
            err = errno;
        }
        if (!ok) errno = err ? err : EIO;
        return ok;
    }
    // On disk before it takes the name: a power cut after the rename must
    // not leave an empty document there.
    if (ok && ::fsync(::fileno(f)) != 0 && errno != EINVAL) {
        ok = false;
        err = errno;
    }
    if (anonymous_) {
        anonymous_ = false;
        file_ = f;
        if (ok && !linkAndRename()) {
            ok = false;
            err = errno;
        }
        file_ = nullptr;
        if (std::fclose(f) != 0 && ok) {
            ok = false;
            err = errno;
        }
        if (!ok) errno = err ? err : EIO;
        temp_.clear();
        return ok;
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp_.c_str(), destination_.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (ok) {
        pending = 0;
    } else {
        removePending();
        errno = err ? err : EIO;
    }
    temp_.clear();
    return ok;
}

void atomic_output::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    direct_ = false;
    if (anonymous_) {
        anonymous_ = false;
        temp_.clear();
    }
    if (!temp_.empty()) {
        removePending();
        temp_.clear();
    }
}

}  // namespace varnel
