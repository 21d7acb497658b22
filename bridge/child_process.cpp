#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

child_end run_child(const std::vector<std::string>& args) {
    child_end end;
    if (args.empty()) return end;

    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    spawn_setup s;
    if (!s.ok) return end;
    // The converter has no console: nothing to read, its output is dropped.
    // Descriptors the caller left inheritable (other threads may be opening
    // files right now) are closed before the program starts.
    if (posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0) != 0 ||
        posix_spawn_file_actions_adddup2(&s.actions, 1, 2) != 0 ||
        posix_spawn_file_actions_addclosefrom_np(&s.actions, 3) != 0)
        return end;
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
    if (posix_spawn(&pid, argv[0], &s.actions, &s.attr, argv.data(), environ) != 0) return end;

    end.how = child_end::unknown;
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
