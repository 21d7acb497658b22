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
// the caller's environment and current folder, /dev/null as standard input,
// output and error and no other inherited descriptor; then waits for its end
// without a time limit.
// With `input`, standard input is instead a pipe that holds those bytes and
// then ends; they are written before the program starts, so the child's
// argument vector never carries them and the caller never blocks on a child
// that does not read. At most kMaxChildInput bytes: more is not started.
constexpr size_t kMaxChildInput = 4096;
child_end run_child(const std::vector<std::string>& args, const std::string* input = nullptr);

}  // namespace transpage
