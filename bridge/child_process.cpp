#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

extern char** environ;

namespace transpage {
namespace {

// Owns the spawn attributes so every exit path releases them.
struct spawn_setup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    bool ok = false;

    spawn_setup() {
        if (posix_spawn_file_actions_init(&actions) != 0) return;
        if (posix_spawnattr_init(&attr) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return;
        }
        ok = true;
    }
    ~spawn_setup() {
        if (!ok) return;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }
    spawn_setup(const spawn_setup&) = delete;
    spawn_setup& operator=(const spawn_setup&) = delete;
};

// A pipe whose read end becomes the child's standard input, filled and
// closed for writing before the child starts. A pipe holds at least one page
// (4096 bytes) even when the user's pipe allowance is used up, so the writes
// cannot block; the descriptors are close-on-exec so that programs other
// threads start do not inherit them.
struct input_pipe {
    int read_end = -1;

    bool fill(const std::string& bytes) {
        int fds[2];
        if (bytes.size() > kMaxChildInput || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        // A caller without standard input gets descriptor 0 here; the spawn's
        // dup2 onto itself then clears close-on-exec, as POSIX asks.
        read_end = fds[0];
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fds[1]);
        // The child reads with an ordinary blocking descriptor.
        const int flags = ::fcntl(read_end, F_GETFL);
        return done == bytes.size() && flags >= 0 && ::fcntl(read_end, F_SETFL, flags & ~O_NONBLOCK) == 0;
    }
    ~input_pipe() {
        if (read_end >= 0) ::close(read_end);
    }
};

// The children being waited for, so that a stop reaches them. A child is
// entered under the same lock that checks for a stop, so none can start
// unseen by one.
std::mutex running_lock;
std::set<pid_t> running;
bool stopping = false;

}  // namespace

void stop_children(int sig) {
    std::lock_guard<std::mutex> lock(running_lock);
    stopping = sig != 0;
    if (sig != 0)
        for (pid_t pid : running) ::kill(pid, sig);
}

child_end run_child(const std::vector<std::string>& args, const std::string& folder, const std::string* input) {
    child_end end;
    if (args.empty()) return end;

    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    input_pipe in;
    if (input != nullptr && !in.fill(*input)) return end;

    spawn_setup s;
    if (!s.ok) return end;
    // The converter has no console: nothing to read, its output is dropped.
    // Descriptors the caller left inheritable (other threads may be opening
    // files right now) are closed before the program starts.
    const int stdin_action = input != nullptr
                                 ? posix_spawn_file_actions_adddup2(&s.actions, in.read_end, 0)
                                 : posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdin_action != 0 ||
        posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0) != 0 ||
        posix_spawn_file_actions_adddup2(&s.actions, 1, 2) != 0 ||
        posix_spawn_file_actions_addclosefrom_np(&s.actions, 3) != 0)
        return end;
    if (!folder.empty() && posix_spawn_file_actions_addchdir_np(&s.actions, folder.c_str()) != 0) return end;
    // A caller's blocked or ignored signals must not leak into the converter.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    if (posix_spawnattr_setsigmask(&s.attr, &none) != 0 ||
        posix_spawnattr_setsigdefault(&s.attr, &all) != 0 ||
        posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) != 0)
        return end;

    // posix_spawn reports a failed exec (a folder, a file that is not a
    // program) as its own error, apart from the program's exit status.
    pid_t pid = -1;
    {
        std::lock_guard<std::mutex> lock(running_lock);
        if (stopping) return end;
        if (posix_spawn(&pid, argv[0], &s.actions, &s.attr, argv.data(), environ) != 0) return end;
        running.insert(pid);
    }

    end.how = child_end::unknown;
    // Waited for without reaping first: the child leaves the running set
    // while its number cannot yet belong to another process.
    siginfo_t info{};
    int w;
    do {
        w = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    } while (w < 0 && errno == EINTR);
    {
        std::lock_guard<std::mutex> lock(running_lock);
        running.erase(pid);
    }
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r != pid) return end;  // e.g. SIGCHLD ignored by the caller: reaped already
    if (WIFEXITED(status)) {
        end.how = child_end::exited;
        end.value = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.how = child_end::signalled;
        end.value = WTERMSIG(status);
    }
    return end;
}

}  // namespace transpage
