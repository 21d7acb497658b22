// Runs one program as a child process and waits for its end.
#pragma once

#include <string>
#include <vector>

namespace transpage {

struct child_end {
    enum how_t { not_started, exited, signalled, unknown };
    how_t how = not_started;
    int value = 0;  // exit status for exited, signal number for signalled
};

// Starts args[0] (no PATH search, no shell) with args as its argument vector,
// the caller's environment, /dev/null as standard input, output and error
// and no other inherited descriptor; then waits for its end without a time
// limit. The child runs in `folder`, or in the caller's current folder when
// it is empty. Nothing is started while a stop is in force.
// With `input`, standard input is instead a pipe that holds those bytes and
// then ends; they are written before the program starts, so the child's
// argument vector never carries them and the caller never blocks on a child
// that does not read. At most kMaxChildInput bytes: more is not started.
constexpr size_t kMaxChildInput = 4096;
child_end run_child(const std::vector<std::string>& args, const std::string& folder = {},
                    const std::string* input = nullptr);

// Sends `sig` to every child that run_child is waiting for, in any thread,
// and starts no new child until stop_children(0) lifts the stop.
void stop_children(int sig);

}  // namespace transpage
