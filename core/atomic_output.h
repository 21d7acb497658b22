// An output file that is either complete under its name or not there at all.
//
// The bytes go into a temporary file in the destination's folder (a hidden
// name made from the destination's); commit() renames it over the
// destination once everything is written, flushed and closed. Until then an
// older file of that name stays as it was. Whatever ends the process before
// commit() removes the temporary file: a failure (discard() or the
// destructor), exit(), and the signals a user or the system sends to stop a
// program (SIGINT, SIGTERM, SIGHUP) or that a crash raises (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT); the process then ends by that same signal.
// Where the folder's file system can make a file without a name (O_TMPFILE:
// ext4, xfs, btrfs, tmpfs), the bytes go into such a file, which gets its
// hidden name only for the instant of commit()'s rename: then even SIGKILL
// or a power cut leaves nothing behind. Elsewhere only those two can leave
// a temporary file, never a torn document under the destination's name.
// SIGXFSZ is ignored, so that a file-size limit is an ordinary write error.
//
// A destination that exists and is no regular file (a device such as
// /dev/null, a FIFO) is written directly, as renaming over it would put a
// file in its place; a symbolic link is followed, so the file it names is
// replaced and the link stays.
//
// One output may be pending per process at a time.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace varnel {

class atomic_output {
public:
    atomic_output() = default;
    ~atomic_output() { discard(); }
    atomic_output(const atomic_output&) = delete;
    atomic_output& operator=(const atomic_output&) = delete;

    // Creates the temporary file for `destination`. False, with errno set,
    // when it cannot be created (missing or read-only folder, a second
    // pending output).
    bool open(const std::string& destination);
    // The open temporary file, null before open() and after commit/discard.
    FILE* file() const { return file_; }
    // Flushes, syncs and closes the file and renames it over the
    // destination. False, with errno set and nothing left behind, when any
    // of it fails or a write failed earlier.
    bool commit();
    // Closes and removes the temporary file; nothing when none is open.
    void discard();

    // The temporary name open() would use for `destination` (without the
    // unique suffix): the folder, a dot, the destination's file name.
    static std::string temporary_prefix(const std::string& destination);

private:
    FILE* file_ = nullptr;
    bool direct_ = false;     // written in place: a device or FIFO
    bool anonymous_ = false;  // an O_TMPFILE file: named only in commit()
    bool openAnonymous(mode_t mode);
    bool linkAndRename();
    std::string temp_;
    std::string destination_;
};

// Installs the signal and exit handlers that remove a pending temporary
// file. open() calls it; a program calls it early so that a signal that
// comes before the first output is handled the same way.
void install_output_cleanup();

}  // namespace varnel
