// The all-or-nothing output file: what takes the destination's name, what
// stays of an older file, and what is never replaced.
#include "atomic_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A missing file reads as an empty string, because inserting from an unopened buffer adds nothing.
// Where that difference matters, the caller has to ask fs::exists as well.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Nothing is filtered out, so a temporary file left beside the destination shows up under whatever
// name it has. Directory order is unspecified, hence the sort before lists are compared.
std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// Each test gets its own fresh directory, so names(dir) lists just what that test and its writer
// put there.
class AtomicOutput : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this must be a writable array, and dir can be
        // set only after the call.
        char tmpl[] = "/tmp/atomic-output-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(AtomicOutput, OnlyACommittedFileTakesTheName) {
    const fs::path dest = dir / "doc.rtf";
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "over an older file" : "new file");
        // The second pass would otherwise start with "whole" from the first. Removing a file that
        // isn't there is no error.
        fs::remove(dest);
        // The temporary stream closes at the end of the statement, so "older" is on disk before
        // the writer opens.
        if (older) std::ofstream(dest) << "older";
        {
            varnel::atomic_output out;
            ASSERT_TRUE(out.open(dest));
            std::fputs("half", out.file());
            // Without the flush the bytes could sit in the stdio buffer, and a writer working
            // directly on the destination would go unnoticed.
            std::fflush(out.file());
            // Written so far, but not under the name.
            EXPECT_EQ(fs::exists(dest) ? read(dest) : "", older ? "older" : "");
        }  // dropped unfinished
        EXPECT_EQ(names(dir), older ? std::vector<std::string>{"doc.rtf"} : std::vector<std::string>{});
        if (older) EXPECT_EQ(read(dest), "older");

        varnel::atomic_output out;
        ASSERT_TRUE(out.open(dest));
        std::fputs("whole", out.file());
        ASSERT_TRUE(out.commit());
        // The writer is still in scope here, so commit itself must have flushed and named the
        // file, not the destructor.
        EXPECT_EQ(read(dest), "whole");
        EXPECT_EQ(names(dir), std::vector<std::string>{"doc.rtf"});
    }
}

TEST_F(AtomicOutput, ReplacedFileKeepsItsModeAndLinksStay) {
    const fs::path real = dir / "real.rtf", link = dir / "link.rtf";
    std::ofstream(real) << "older";
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    // The target is relative, so it resolves against the link's own folder, not the working
    // directory.
    fs::create_symlink("real.rtf", link);
    varnel::atomic_output out;
    ASSERT_TRUE(out.open(link));
    std::fputs("new", out.file());
    ASSERT_TRUE(out.commit());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(real), "new");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type bits and keeps permissions plus setuid, setgid and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(AtomicOutput, DevicesAreWrittenInPlace) {
    // A rename over /dev/null would put a file in the device's place.
    varnel::atomic_output out;
    ASSERT_TRUE(out.open("/dev/null"));
    std::fputs("gone", out.file());
    EXPECT_TRUE(out.commit());
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    varnel::atomic_output full;
    // Writes to /dev/full fail with ENOSPC. The short text fits in the stdio buffer, so the error
    // appears at the flush and commit has to report it.
    ASSERT_TRUE(full.open("/dev/full"));
    std::fputs("no room", full.file());
    EXPECT_FALSE(full.commit());
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(AtomicOutput, MissingFolderFailsWithNothingMade) {
    varnel::atomic_output out;
    EXPECT_FALSE(out.open(dir / "no such folder" / "doc.rtf"));
    EXPECT_EQ(out.file(), nullptr);
    EXPECT_TRUE(names(dir).empty());
}

TEST_F(AtomicOutput, KilledWriterLeavesNothing) {
    // SIGKILL runs no handler: only a file that never had a name is gone
    // with the process. /tmp is ext4 or tmpfs here, which make such files.
    const fs::path dest = dir / "doc.rtf";
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "over an older file" : "new file");
        if (older) std::ofstream(dest) << "older";
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            varnel::atomic_output out;
            // Exit code 1 marks a failed open, which the parent's WIFSIGNALED check tells apart
            // from the kill. _exit keeps the child from running the test program's own exit
            // handlers.
            if (!out.open(dest)) ::_exit(1);
            std::fputs("half", out.file());
            std::fflush(out.file());
            ::kill(::getpid(), SIGKILL);
            ::_exit(2);
        }
        int status = 0;
        // The directory may be inspected only once the child is dead, since its open files last
        // until then.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(names(dir), older ? std::vector<std::string>{"doc.rtf"} : std::vector<std::string>{});
        if (older) {
            EXPECT_EQ(read(dest), "older");
        }
    }
}

}  // namespace
