// The toolkit's pieces that do not end the process: exceptions, singletons,
// the trace log, file names, file and folder tests, the command-line cursor.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tk_cmdli.h"
#include "tk_excep.h"
#include "tk_file.h"
#include "tk_fname.h"
#include "tk_singl.h"
#include "tk_trace.h"

namespace fs = std::filesystem;

namespace {

// Reads bytes unchanged, so \r\n can be checked; a file that cannot be opened gives an empty
// string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives each test an empty folder and puts the current folder back afterwards, so tests are free
// to change it.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tk-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // Symbolic links are resolved, because tests compare dir with the current folder and with
        // names built from it, and those come back resolved.
        dir = fs::canonical(tmpl);
        old_cwd = fs::current_path();
    }
    void TearDown() override {
        // Done before the removal, so the process does not stay in a folder that no longer exists.
        // The current folder is shared by all tests of the process.
        fs::current_path(old_cwd);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir, old_cwd;
};

// --- exceptions -----------------------------------------------------------

// Callers that know only std::exception (the program's last resort) still
// report the text; an exception without text says so.
TEST(ToolkitExceptions, TextReachesHandlersOfAnyExceptionAndIsNeverEmpty) {
    try {
        throw tk_exception("Cannot open destination file", 1);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Cannot open destination file");
        // The cast to a reference throws std::bad_cast if the object is not a tk_exception, so it
        // checks the type as well.
        EXPECT_EQ(dynamic_cast<const tk_exception&>(e).level, 1);
        EXPECT_EQ(dynamic_cast<const tk_exception&>(e).code, 0);
    }
    EXPECT_STREQ(tk_exception("", 0).what(), "Unknown exception");
}

// The code is the file name, a backslash and the decimal line, each byte as two hex digits: "a.x"
// and 7 give 61 2e 78, 5c, 37. A negative line keeps its sign, so -12 ends in 2d 31 32.
TEST(ToolkitExceptions, AssertionTextCodesTheLocationByteByByte) {
    struct Case {
        const char* file;
        int line;
        const char* code;
    };
    for (const Case& c : {Case{"a.x", 7, "612e785c37"},
                          Case{"\xe9\x7f.h", 0, "e97f2e685c30"},  // bytes above 0x7f stay two digits
                          Case{"tk.cpp", -12, "746b2e6370705c2d3132"}}) {
        EXPECT_EQ(tk_mail_assertion::coded_location(c.file, c.line), c.code) << c.file;
    }
    // The constructor puts the coded location into the text and sets level 2, the one the error
    // handler reports as internal.
    const tk_mail_assertion a("a.x", 7);
    EXPECT_STREQ(a.what(), "Internal error: \ncode=612e785c37");
    EXPECT_EQ(a.level, 2);
    EXPECT_EQ(a.code, 0);
}

// --- singletons -----------------------------------------------------------

struct probe : tk_singleton<probe> {};

// Follows the slot through its states: empty, taken, a refused second object, empty again, taken
// again. find() answers null for an empty slot, where instance() throws.
TEST(ToolkitSingletons, OneLiveObjectAndNoUseWithoutIt) {
    EXPECT_EQ(probe::find(), nullptr);
    EXPECT_THROW(probe::instance(), tk_mail_assertion);
    {
        probe first;
        EXPECT_EQ(&probe::instance(), &first);
        // An object whose constructor throws is never destroyed, so no destructor of the second
        // probe runs that could clear the slot of the first.
        EXPECT_THROW(probe second, tk_mail_assertion);
        EXPECT_EQ(probe::find(), &first);  // the failed second one changed nothing
    }
    EXPECT_EQ(probe::find(), nullptr);
    EXPECT_THROW(probe::instance(), tk_mail_assertion);
    probe again;  // the slot is free again after destruction
    EXPECT_EQ(&probe::instance(), &again);
}

// --- trace log ------------------------------------------------------------

class ToolkitTrace : public TempDir {
protected:
    // Only a name; the file appears when a test or the log writes it.
    fs::path log_file() const { return dir / "trace.log"; }
};

TEST_F(ToolkitTrace, SilentWithoutALog) {
    // A precondition: a log left alive by an earlier test would make the rest meaningless.
    ASSERT_EQ(tk_log::find(), nullptr);
    // With the empty folder as the current one, a file created under a relative name would show up
    // in the last check.
    fs::current_path(dir);
    // Tracing may stand between a failed system call and the code that reads errno, so it must
    // leave the value alone.
    errno = ENOENT;
    tk_trace(3, "nothing %d", 1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(ToolkitTrace, ThresholdTimeStampAndLineEnd) {
    std::ofstream(log_file()) << "earlier run\n";
    tk_log log(log_file(), 2, true, true);
    // Level 1 is under the threshold of 2, yet the first call still removes the earlier run's
    // text.
    tk_trace(1, "below %s", "threshold");  // writes nothing but starts the file afresh
    EXPECT_EQ(read_file(log_file()), "");

    // The clock is read on both sides of the call, since the second may change in between; the
    // stamp must lie within these two times.
    const std::time_t before = std::time(nullptr);
    tk_trace(3, "%s", "abc");
    const std::time_t after = std::time(nullptr);
    tk_trace(2, "op::%s(%d)", "name", 4);

    std::smatch m;
    const std::string text = read_file(log_file());
    // Matches the whole file, so no extra entry can hide. Only the first stamp is captured, as
    // only that entry was timed.
    ASSERT_TRUE(std::regex_match(text, m, std::regex(R"((\d\d):(\d\d):(\d\d) abc\r\n\d\d:\d\d:\d\d op::name\(4\)\r\n)")))
        << text;
    std::tm t{};
    localtime_r(&before, &t);
    // Eight characters of HH:MM:SS and the closing NUL.
    char lo[9], hi[9];
    std::strftime(lo, sizeof lo, "%H:%M:%S", &t);
    localtime_r(&after, &t);
    std::strftime(hi, sizeof hi, "%H:%M:%S", &t);
    const std::string stamp = m[1].str() + ":" + m[2].str() + ":" + m[3].str();
    // Fixed-width times sort as strings just as they do by value. Across midnight, 23:59:59 to
    // 00:00:00, the order is reversed and the two equality tests decide.
    EXPECT_TRUE(stamp == lo || stamp == hi || (stamp > lo && stamp < hi)) << stamp;

    // Entries written later in the run append; the file is emptied once only.
    log.time_stamp = false;
    // With stamp and line end both switched off, two entries run together as "xy".
    log.new_line = false;
    tk_trace(3, "x");
    tk_trace(3, "y");
    EXPECT_TRUE(read_file(log_file()).ends_with("op::name(4)\r\nxy"));
}

// Traces may hold command-line parameters such as a password.
TEST_F(ToolkitTrace, NewLogIsReadableByItsOwnerOnly) {
    // Threshold 1 lets the level 1 entry below through; the file does not exist until then, so its
    // permissions come from the log itself.
    tk_log log(log_file(), 1);
    tk_trace(1, "parameter #%d: %s", 3, "--pswd=secret");
    ASSERT_TRUE(fs::exists(log_file()));
    // Keeps just the group and other bits, all of which must be off; the owner's bits are not
    // looked at.
    EXPECT_EQ(fs::status(log_file()).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
}

TEST_F(ToolkitTrace, DisabledLogTouchesNothingAndFailuresAreSilent) {
    std::ofstream(log_file()) << "keep\n";
    {
        // The block ends this log before the next one is made further down.
        tk_log log(log_file(), 1);
        // Switched off before the first entry, so even the emptying of the file must not happen,
        // although level 3 is over the threshold.
        log.enabled = false;
        tk_trace(3, "hidden");
    }
    EXPECT_EQ(read_file(log_file()), "keep\n");

    // The folder is missing, so the file cannot be opened.
    tk_log log(dir / "no such folder" / "trace.log", 1);
    // Opening a file in a missing folder sets ENOENT; starting from EINTR makes such a change
    // visible.
    errno = EINTR;
    tk_trace(3, "lost");
    EXPECT_EQ(errno, EINTR);
}

// A log is made only when the file variable is set and not empty, whatever the level says. Levels
// 2 and 3 are taken over; no level, 0, 9 or the half-numeric "2x" all end at threshold 1.
TEST(ToolkitTraceConfig, FromEnvironment) {
    struct Case {
        const char* file;
        const char* level;
        bool made;
        int threshold;
    };
    const std::vector<Case> cases = {
        {nullptr, "3", false, 0}, {"", nullptr, false, 0},     {"/tmp/x.log", nullptr, true, 1},
        {"/tmp/x.log", "3", true, 3}, {"/tmp/x.log", "2", true, 2}, {"/tmp/x.log", "9", true, 1},
        {"/tmp/x.log", "0", true, 1}, {"/tmp/x.log", "2x", true, 1},
    };
    for (const Case& c : cases) {
        // Both variables are set or removed in every round, as the environment would otherwise
        // carry over from the case before.
        if (c.file) setenv("VARNEL_TRACE_LOG", c.file, 1); else unsetenv("VARNEL_TRACE_LOG");
        if (c.level) setenv("VARNEL_TRACE_LEVEL", c.level, 1); else unsetenv("VARNEL_TRACE_LEVEL");
        // Lives for one round only, so the previous log is gone before the next is made.
        const auto log = tk_log::from_environment();
        ASSERT_EQ(log != nullptr, c.made) << (c.file ? c.file : "(unset)") << " " << (c.level ? c.level : "");
        if (log) {
            EXPECT_EQ(log->file_name, c.file);
            EXPECT_EQ(log->threshold, c.threshold) << c.level;
            // truncated is still false: the file is emptied with the first entry, not when the log
            // is made.
            EXPECT_TRUE(log->enabled && log->time_stamp && log->new_line && !log->truncated);
        }
    }
    // Leaves no log configured for later tests in this process.
    unsetenv("VARNEL_TRACE_LOG");
    unsetenv("VARNEL_TRACE_LEVEL");
}

// --- file names -----------------------------------------------------------

class ToolkitFileName : public TempDir {};

TEST_F(ToolkitFileName, SplitsAbsoluteNames) {
    // Relative names are completed from the current folder, so the expected folders below can be
    // built from dir.
    fs::current_path(dir);
    const std::string cwd = dir.string() + "/";
    struct Case {
        std::string name, folder, base, extension;
    };
    // The extension starts at the last dot of the name itself: "a.b.pdf" splits into "a.b" and
    // ".pdf", while the dot in the folder "v1.2" does not count. The parts . and .. are resolved
    // in the text, and "-" is a name like any other.
    const std::vector<Case> cases = {
        {"/docs/report.pdf", "/docs/", "report", ".pdf"},
        {"/docs/a.b.pdf", "/docs/", "a.b", ".pdf"},
        {"/docs/README", "/docs/", "README", ""},
        {"/report.pdf", "/", "report", ".pdf"},
        {"/docs/v1.2/notes", "/docs/v1.2/", "notes", ""},
        {"/docs/./old/../a b.pdf", "/docs/", "a b", ".pdf"},
        {"sub/x.pdf", cwd + "sub/", "x", ".pdf"},
        {"../x.pdf", dir.parent_path().string() + "/", "x", ".pdf"},
        {"-", cwd, "-", ""},
    };
    for (const Case& c : cases) {
        const tk_fname f(c.name);
        EXPECT_EQ(f.drive, "") << c.name;
        EXPECT_EQ(f.folder, c.folder) << c.name;
        EXPECT_EQ(f.base, c.base) << c.name;
        EXPECT_EQ(f.extension, c.extension) << c.name;
        EXPECT_EQ(f.folder_part(), c.folder) << c.name;
        // The parts joined again give the absolute name, not the one passed in.
        EXPECT_EQ(f.full_name(), c.folder + c.base + c.extension) << c.name;
    }
}

TEST_F(ToolkitFileName, SetExtensionAndJoin) {
    struct Case {
        const char* name;
        const char* ext;
        const char* full;
    };
    // Only the last extension is replaced, a missing dot is added, and an empty extension removes
    // the old one with its dot.
    for (const Case& c : {Case{"/docs/report.pdf", ".doc", "/docs/report.doc"},
                          Case{"/docs/report.pdf", "rtf", "/docs/report.rtf"},
                          Case{"/docs/README", ".doc", "/docs/README.doc"},
                          Case{"/docs/a.b.pdf", "", "/docs/a.b"}}) {
        tk_fname f(c.name);
        f.set_extension(c.ext);
        EXPECT_EQ(f.full_name(), c.full) << c.name << " + " << c.ext;
        EXPECT_EQ(f.folder_part(), "/docs/");
    }
    // Parts set by hand without their separators are joined with them.
    tk_fname f("/x");
    // The slash after the folder and the dot before the extension are both left out here;
    // full_name() puts them in.
    f.folder = "/docs";
    f.extension = "txt";
    EXPECT_EQ(f.full_name(), "/docs/x.txt");
}

TEST_F(ToolkitFileName, EmptyNameIsTheProgramsFolderAndBadNamesAreInternalErrors) {
    // Resolved like the program's own name, so that a link in the build path does not make the two
    // differ.
    const fs::path self = fs::canonical(TK_TEST_BINARY);
    EXPECT_EQ(tk_module_file_name(), self.string());
    const tk_fname f("");
    EXPECT_EQ(f.folder_part(), self.parent_path().string() + "/");
    EXPECT_EQ(f.base, "");

    // The cast picks the const char* constructor; a bare nullptr would leave the choice to
    // overload resolution.
    EXPECT_THROW(tk_fname(static_cast<const char*>(nullptr)), tk_mail_assertion);
    // 5001 characters, more than the 4096 of PATH_MAX on Linux.
    EXPECT_THROW(tk_fname("/" + std::string(5000, 'a')), tk_mail_assertion);
}

// --- file and folder tests ------------------------------------------------

class ToolkitFileTests : public TempDir {
protected:
    // The base class has to run first, as it creates dir. The entries cover a writable and a
    // read-only file, a folder, a link to a file, a link to nothing and a named pipe.
    void SetUp() override {
        TempDir::SetUp();
        std::ofstream(dir / "rw.pdf") << "x";
        std::ofstream(dir / "ro.pdf") << "x";
        fs::permissions(dir / "ro.pdf", fs::perms::owner_read | fs::perms::group_read);
        fs::create_directory(dir / "folder");
        fs::create_symlink(dir / "rw.pdf", dir / "link.pdf");
        fs::create_symlink(dir / "gone.pdf", dir / "dangling.pdf");
        // Nothing ever opens the other end, so a check that opened the pipe for reading in
        // blocking mode would hang the test.
        ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    }
};

TEST_F(ToolkitFileTests, FileExistsInReadAndReadWriteMode) {
    struct Case {
        const char* name;
        bool read, read_write;
    };
    // Folders are not files here, links count as what they point to, and a named pipe passes in
    // both modes. The read-only file separates the two columns.
    const std::vector<Case> cases = {
        {"rw.pdf", true, true},     {"ro.pdf", true, false},      {"folder", false, false},
        {"missing", false, false},  {"link.pdf", true, true},     {"dangling.pdf", false, false},
        {"fifo", true, true},       {"", false, false},
    };
    // The read checks use bare names relative to this folder, the read-write checks absolute ones,
    // so both forms are covered.
    fs::current_path(dir);
    for (const Case& c : cases) {
        EXPECT_EQ(tk_is_file_exist(c.name, tk_mode_read), c.read) << c.name;
        // For the empty name this is dir itself with a slash at its end, a folder and so no file.
        EXPECT_EQ(tk_is_file_exist((dir / c.name).string(), tk_mode_read_write), c.read_write) << c.name;
        EXPECT_EQ(tk_is_file_exist(c.name, 0), c.read) << c.name << ": any mode but 1 is read";
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));  // never created
}

TEST_F(ToolkitFileTests, PathExistsOnlyForFoldersAndLeavesTheCurrentFolder) {
    struct Case {
        std::string name;
        bool expected;
    };
    fs::create_directory(dir / "folder" / "inner");
    // The empty name stands for the current folder. link.pdf exists but leads to a file, so it is
    // no folder.
    const std::vector<Case> cases = {
        {"folder", true},   {(dir / "folder").string(), true}, {"folder/inner/..", true},
        {"", true},         {"rw.pdf", false},                 {"missing", false},
        {"link.pdf", false}, {"fifo", false},                  {"/", true},
    };
    fs::current_path(dir);
    for (const Case& c : cases) {
        EXPECT_EQ(tk_is_path_exist(c.name), c.expected) << c.name;
        // Checked after each case, since a check made by changing into the folder would also spoil
        // the relative names that follow.
        EXPECT_EQ(fs::current_path(), dir) << c.name;
    }
}

// --- command-line cursor --------------------------------------------------

TEST(ToolkitCommandLine, MatchesOptionsByPrefixInOrder) {
    // The entry with the empty text ends the table. An argument matches when it begins with an
    // option's text, and the rest becomes the value: "--no_pictures" matches "--no_pict" and
    // leaves "ures".
    const tk_option table[] = {{1, "input="}, {2, "--no_graph"}, {3, "--no_pict"}, {4, "--pswd="},
                               {5, "--help"},  {6, "--xp"},       {0, ""}};
    std::vector<std::string> args = {"wordmill", "input=a b.pdf", "--helpme", "Input=x.pdf",
                                     "--xpress", "--pswd=",      "--no_pictures", "bogus"};
    // The pointers refer to the strings in args, which therefore must not change or grow while the
    // cursor is in use.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());

    tk_cmdli c(static_cast<int>(argv.size()), argv.data(), table);
    std::vector<std::pair<int, std::string>> seen;
    // An argument that matches nothing comes out as option -1 with its full text as value. The
    // first argument, the program's name, is skipped.
    for (; c.valid(); c.next()) seen.emplace_back(c.option(), c.value());
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "a b.pdf"}, {5, "me"}, {-1, "Input=x.pdf"}, {6, "ress"}, {4, ""}, {3, "ures"}, {-1, "bogus"}};
    // Case matters, so "Input=x.pdf" is not "input=", and "--pswd=" without a value is a match
    // with an empty one.
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(c.unmatched_count(), 2);
    EXPECT_STREQ(c.unmatched(0), "Input=x.pdf");
    EXPECT_STREQ(c.unmatched(1), "bogus");

    // Past the end every accessor is an internal error.
    EXPECT_THROW(c.option(), tk_mail_assertion);
    EXPECT_THROW(c.value(), tk_mail_assertion);
    EXPECT_THROW(c.next(), tk_mail_assertion);
}

TEST(ToolkitCommandLine, NoArgumentsAndTooManyUnmatched) {
    const tk_option table[] = {{1, "input="}, {0, ""}};
    std::string prog = "wordmill";
    char* only[] = {prog.data(), nullptr};
    // The program's name alone leaves the cursor past its end from the start.
    EXPECT_FALSE(tk_cmdli(1, only, table).valid());

    // None of the arguments matches the table, so each one after the program's name is stored as
    // unmatched.
    std::vector<std::string> args(22, "x");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // Makes a new cursor for every call and goes to the end, so the counts of two calls do not add
    // up.
    auto walk = [&](int argc) {
        tk_cmdli c(argc, argv.data(), table);
        while (c.valid()) c.next();
        return c.unmatched_count();
    };
    // 21 arguments less the program's name are 20, the most the cursor stores.
    EXPECT_EQ(walk(21), 20);
    EXPECT_THROW(walk(22), tk_mail_assertion);  // a 21st unmatched argument
}

}  // namespace
