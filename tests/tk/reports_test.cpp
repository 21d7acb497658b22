// Reports and exit statuses of the toolkit, seen from outside the process:
// a helper program runs each scenario and the test reads what it wrote.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// Handed to posix_spawn, which is how variables set with setenv in a test reach the helper.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the \r\n of the trace log as written. A file that cannot be opened reads as an
// empty string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Outcome {
    std::string out, err;
    int status = -1;  // exit status, or -1 when the helper did not exit normally
};

// Gives each test a folder of its own for the helper's output and the trace log, and runs the
// helper as a child process whose result comes back as an Outcome.
class ToolkitReports : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tk-reports-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // The environment belongs to the whole test process; without this, a later test's helper
        // would write a trace log too.
        unsetenv("VARNEL_TRACE_LOG");
        unsetenv("VARNEL_TRACE_LEVEL");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Starts the helper with its standard output and error sent to two files, waits for it, then
    // reads both. Files need no reader while the child runs, so it cannot block on a full pipe.
    Outcome run(const std::string& scenario) {
        const fs::path out = dir / "stdout", err = dir / "stderr";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // O_TRUNC lets several runs in one test reuse the same two files without seeing earlier
        // output.
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A copy, because argv needs writable char pointers.
        std::string prog = REPORT_HELPER;
        char* argv[] = {prog.data(), const_cast<char*>(scenario.c_str()), nullptr};
        pid_t pid;
        Outcome o;
        int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&fa);
        // EXPECT instead of ASSERT, since ASSERT can only be used in functions returning void; the
        // next line leaves by hand, as pid is not set then.
        EXPECT_EQ(rc, 0);
        if (rc != 0) return o;
        int st = 0;
        // A signal may interrupt the wait; only then is it tried again.
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        // A helper killed by a signal leaves status at -1, which no case expects.
        if (WIFEXITED(st)) o.status = WEXITSTATUS(st);
        o.out = read_file(out);
        o.err = read_file(err);
        return o;
    }

    fs::path dir;
};

// Exit code -1 reaches the parent as 255.
TEST_F(ToolkitReports, MessagesAndExitStatus) {
    struct Case {
        const char* scenario;
        std::string out, err;
        int status;
    };
    // Level 1 shows a line feed in the text as a blank, while level 2 and fatal_error keep it.
    // Only fatal_error writes to standard error. The scenarios whose location holds a changing
    // line number are tested separately below.
    const std::vector<Case> cases = {
        {"page-error", "Error:\nPage 3: Cannot open temporary file to store graphics\nreturned\n", "", 0},
        {"line-feed",
         "Error:\nDestination path does not exist. Please verify the correct path was given.\n", "", 255},
        {"empty-text", "Error:\nUnknown exception\n", "", 255},
        {"page1-then-page2",
         "Error:\nPage 1: Cannot open temporary file to store graphics\n"
         "Error:\nPage 2: The program cannot read PDF document. It might be corrupted or "
         "does not comply with Adobe PDF format.\n",
         "", 255},
        {"coded", "Error:\nown text\n", "", 255},  // a code never replaces the text
        {"unknown-level", "Error:\nodd level\nreturned\n", "", 0},
        {"internal-level", "Internal error: broken\ninvariant\n", "", 255},
        {"assertion-a.x", "Internal error: Internal error: \ncode=612e785c37\n", "", 255},
        {"fatal", "",
         "Source file does not exist.\nPlease verify the correct file name was given.\n", 255},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.scenario);
        EXPECT_EQ(o.out, c.out) << c.scenario;
        EXPECT_EQ(o.err, c.err) << c.scenario;
        EXPECT_EQ(o.status, c.status) << c.scenario;
    }
}

// Turns each pair of digits into one byte: "612e785c37" becomes a.x\7. An odd last digit is
// dropped, and stoi throws when a pair starts with no hex digit, so the caller first matches the
// text against [0-9a-f]+.
std::string decode_hex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Assertions name the bare source file the build gives them, and its line.
TEST_F(ToolkitReports, AssertionsCarryTheirCodedSourceLocation) {
    struct Case {
        const char* scenario;
        const char* location;  // regex on the decoded location
    };
    // The backslash pair in each pattern stands for the single backslash between file name and
    // line number. Line numbers are left open, so edits to the sources do not break the test.
    for (const Case& c : {Case{"assertion-here", R"(report_helper\.cpp\\[0-9]+)"},
                          Case{"second-handler", R"(tk_singl\.h\\[0-9]+)"}}) {
        const Outcome o = run(c.scenario);
        std::smatch m;
        // The whole output has to match, so "second handler constructed" in it would fail here.
        // ASSERT, because m[1] is used next.
        ASSERT_TRUE(std::regex_match(o.out, m, std::regex("Internal error: Internal error: \ncode=([0-9a-f]+)\n")))
            << c.scenario << ": " << o.out;
        EXPECT_TRUE(std::regex_match(decode_hex(m[1]), std::regex(c.location))) << decode_hex(m[1]);
        EXPECT_EQ(o.status, 255) << c.scenario;
    }
}

// The trace log keeps every entry written before an exit through an error.
TEST_F(ToolkitReports, ConfiguredTraceLogRecordsTheReport) {
    const fs::path log = dir / "trace.log";
    // The temporary stream closes at the end of the statement, so the old line is on disk before
    // the helper starts. It must be gone afterwards.
    std::ofstream(log) << "left over from an earlier run\n";
    setenv("VARNEL_TRACE_LOG", log.c_str(), 1);

    run("line-feed");
    const std::string all = read_file(log);
    const std::string ts = "[0-2][0-9]:[0-5][0-9]:[0-5][0-9] ";
    // Only the end of an entry is \r\n; line feeds inside the message stay, unlike on standard
    // output, where the same report shows a blank.
    const std::regex expected(
        ts + "error_handler::empty ctor\r\n" +
        ts + "error_handler::handle\r\n" +
        ts + "Error:\nDestination path does not exist.\nPlease verify the correct path was given.\r\n" +
        ts + "Got 1-level error\r\n");
    EXPECT_TRUE(std::regex_match(all, expected)) << all;

    // With threshold 3 just the fatal text remains: the handler's constructor entry, present in
    // the first run, is now left out. The second helper also empties the log of the first.
    setenv("VARNEL_TRACE_LEVEL", "3", 1);
    run("fatal");
    EXPECT_TRUE(std::regex_match(read_file(log),
                                 std::regex(ts + "Source file does not exist.\nPlease verify the correct file "
                                                 "name was given.\r\n")))
        << read_file(log);
}

}  // namespace
