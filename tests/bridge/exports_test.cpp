// The library as the desktop program uses it: loaded at run time, exports
// bound by name, run against a fake converter that records its start-up and
// against the real pdftotext and pdftohtml.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "transpage.h"

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

namespace {

// The loaded library and its exports. A pointer stays null when the library or that name is not
// found, which complete() turns into one test. As a member of the fixture, it is loaded anew for
// each test and released after it.
struct Library {
    void* handle = nullptr;
    ConvertPdfToWordFn word = nullptr;
    ConvertPdfToWordExFn word_ex = nullptr;
    ConvertPdfToHtmlFn html = nullptr;
    ConvertPdfToTextFn text = nullptr;
    ConvertPdfToSwfFn swf = nullptr;
    TranspageLastExitStatusFn last_status = nullptr;
    TranspageSetPasswordFn set_password = nullptr;
    TranspageLastOutcomeFn last_outcome = nullptr;
    TranspageStopFn stop = nullptr;

    Library() {
        // RTLD_NOW makes an unresolved symbol fail here rather than at the first call, and
        // RTLD_LOCAL keeps the exports out of the global scope, so they are reached through
        // dlsym() as in a program that loads the library itself.
        handle = dlopen(TRANSPAGE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        word = reinterpret_cast<ConvertPdfToWordFn>(dlsym(handle, "ConvertPdfToWord"));
        word_ex = reinterpret_cast<ConvertPdfToWordExFn>(dlsym(handle, "ConvertPdfToWordEx"));
        html = reinterpret_cast<ConvertPdfToHtmlFn>(dlsym(handle, "ConvertPdfToHtml"));
        text = reinterpret_cast<ConvertPdfToTextFn>(dlsym(handle, "ConvertPdfToText"));
        swf = reinterpret_cast<ConvertPdfToSwfFn>(dlsym(handle, "ConvertPdfToSwf"));
        last_status = reinterpret_cast<TranspageLastExitStatusFn>(dlsym(handle, "TranspageLastExitStatus"));
        set_password = reinterpret_cast<TranspageSetPasswordFn>(dlsym(handle, "TranspageSetPassword"));
        last_outcome = reinterpret_cast<TranspageLastOutcomeFn>(dlsym(handle, "TranspageLastOutcome"));
        stop = reinterpret_cast<TranspageStopFn>(dlsym(handle, "TranspageStop"));
    }
    ~Library() {
        if (handle) dlclose(handle);
    }
    bool complete() const { return word && word_ex && html && text && swf && last_status && set_password && last_outcome && stop; }
};

// A file that cannot be opened reads as an empty string. The scan of /proc further down relies on
// this, since its entries can vanish between listing and reading.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives each test a temporary folder with an input, a fake converter and a record folder. The fake
// is steered through FAKE_ variables, which it inherits through the bridge, and it leaves what it
// saw as files in the record folder.
class BridgeExports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib.complete()) << dlerror();
        // mkdtemp() writes the final name into this buffer, so it has to be a writable array.
        char tmpl[] = "/tmp/bridge-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        record = dir / "record";
        fs::create_directory(record);
        input = dir / "in.pdf";
        std::ofstream(input) << "%PDF-1.4\n";
        converter = install_fake(dir / "conv");
        setenv("FAKE_RECORD", record.c_str(), 1);
    }
    void TearDown() override {
        // The password and the environment both outlast a single call. A variable left set would
        // change the fake in the next test of this process, so a new FAKE_ variable belongs in
        // this list too.
        lib.set_password(nullptr);
        for (const char* v : {"FAKE_RECORD", "FAKE_EXIT", "FAKE_SIGNAL", "FAKE_LEAK_FD", "FAKE_MARK",
                              "FAKE_EXIT_FROM_LAST", "FAKE_WRITE", "FAKE_SUFFIX", "FAKE_SLEEP"})
            unsetenv(v);
        // With an error code remove_all() reports a failed clean-up here instead of throwing.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Copies the fake to a path of the test's choice, creating the folders above it, so that the
    // name itself can be part of what is tested. The owner gets all permissions, including the one
    // to run it.
    static fs::path install_fake(const fs::path& where) {
        fs::create_directories(where.parent_path());
        fs::copy_file(FAKE_CONVERTER, where, fs::copy_options::overwrite_existing);
        fs::permissions(where, fs::perms::owner_all);
        return where;
    }
    // The args record shows that the fake ran. It stays from one call to the next, so tests that
    // make several calls remove it in between.
    bool started() const { return fs::exists(record / "args"); }
    // A zero byte ends each argument rather than separating two, so empty arguments are kept: "a",
    // zero, zero reads as "a" and an empty string.
    Args recorded_args() const {
        Args out;
        std::string all = read_file(record / "args"), cur;
        for (char c : all) {
            if (c == '\0') {
                out.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        return out;
    }

    Library lib;
    fs::path dir, record, input, converter;
};

// Each export drives its converter with its own switches and argument order.
TEST_F(BridgeExports, EachExportStartsTheConverterWithItsArguments) {
    struct Case {
        const char* name;
        std::function<int()> call;
        Args expected;
        int result;  // Html reports the exit status (0 here); the others "started"
    };
    // pdftohtml runs in a temporary folder with the base's last component as
    // a relative base (the pages then name their pictures relative to
    // themselves); pdftotext writes a temporary file beside the output.
    const std::string conv = converter, in = input, out = (dir / "out dir/a.x").string();
    // The 99 passed to html and swf must leave no trace in the arguments.
    const std::vector<Case> cases = {
        {"word", [&] { return lib.word(conv.c_str(), in.c_str(), out.c_str()); },
         {"input=" + in, "output=" + out}, 1},
        {"word, no options", [&] { return lib.word_ex(conv.c_str(), in.c_str(), out.c_str(), 0); },
         {"input=" + in, "output=" + out}, 1},
        {"word, editable; unknown bits ignored",
         [&] { return lib.word_ex(conv.c_str(), in.c_str(), out.c_str(), TRANSPAGE_WORD_EDITABLE | 0x70); },
         {"input=" + in, "output=" + out, "--editable"}, 1},
        {"html", [&] { return lib.html(conv.c_str(), in.c_str(), out.c_str(), 2, 5, 99); },
         {"-f", "2", "-l", "5", "-zoom", "1.5", in, "a.x"}, 0},
        {"text", [&] { return lib.text(conv.c_str(), in.c_str(), out.c_str(), 4, 0); },
         {"-q", "-f", "4", "-l", "0", in, out}, 1},  // its folder is missing: no temporary file
        {"swf", [&] { return lib.swf(conv.c_str(), in.c_str(), out.c_str(), 1, 3, 99, 2); },
         {"-s", "simpleviewer", "-s", "framerate=0.5", "-p", "1-3", "-q", "-z", in, "-o", out}, 1},
    };
    for (const Case& c : cases) {
        // Without this the record of the previous case could pass for that of a call that started
        // nothing.
        fs::remove(record / "args");
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_EQ(lib.last_status(), 0) << c.name;
        ASSERT_TRUE(started()) << c.name;
        EXPECT_EQ(recorded_args(), c.expected) << c.name;
        EXPECT_EQ(read_file(record / "program"), conv) << c.name;
        // The output folder is not tested and not created by the bridge.
        EXPECT_FALSE(fs::exists(dir / "out dir")) << c.name;
    }
}

TEST_F(BridgeExports, BlanksQuotesAndDashesInPathsStayInTheirArgument) {
    // The program path has blanks, quotes and a file name that starts with a dash, so a shell or a
    // split command line would not find it.
    const fs::path conv = install_fake(dir / "my \"tools\" x" / "-conv -q");
    const fs::path in = dir / "in \"a\" -o b.pdf";
    fs::copy_file(input, in);
    const fs::path work = dir / "work";
    fs::create_directory(work);
    std::ofstream(work / "-in.pdf") << "%PDF-1.4\n";

    // A path that starts with a dash has to be relative, which needs a known current folder. That
    // folder belongs to the whole process, so results are kept in variables and it is put back
    // before the first assertion can leave the test.
    const fs::path old_cwd = fs::current_path();
    fs::current_path(work);
    const int text_result = lib.text(conv.c_str(), "-in.pdf", "-", 0, 0);
    // Read at once, because the word call below writes its own record over this one.
    const Args text_args = started() ? recorded_args() : Args{};
    fs::remove(record / "args");
    const int word_result = lib.word(conv.c_str(), in.c_str(), "out\" -x \"y.doc");
    fs::current_path(old_cwd);

    EXPECT_EQ(text_result, 1);
    ASSERT_EQ(text_args.size(), 3u);
    EXPECT_EQ(text_args[1], "./-in.pdf");
    // rfind() with position 0 tests for a prefix; the rest of the temporary name varies.
    EXPECT_EQ(text_args[2].rfind(".-.part-", 0), 0u) << text_args[2];  // the temporary file beside "-"
    EXPECT_TRUE(fs::exists(work / "-"));
    EXPECT_EQ(word_result, 1);
    ASSERT_TRUE(started());
    // The quotes and the -x inside the output name must arrive as part of one argument.
    EXPECT_EQ(recorded_args(), (Args{"input=" + in.string(), "output=out\" -x \"y.doc"}));
    EXPECT_EQ(read_file(record / "program"), conv.string());
}

TEST_F(BridgeExports, ChildInheritsEnvironmentAndFolderButNoConsoleOrDescriptors) {
    const fs::path work = dir / "cur dir";
    fs::create_directory(work);
    // Opened without O_CLOEXEC, and dup2() does not set that flag on its copy either, so
    // descriptor 57 would pass to the child unless the bridge prevents it. The fixed number lets
    // the fake be told where to look.
    int leak = open(input.c_str(), O_RDONLY);  // deliberately inheritable
    ASSERT_GE(leak, 0);
    ASSERT_EQ(dup2(leak, 57), 57);
    close(leak);
    setenv("FAKE_LEAK_FD", "57", 1);
    setenv("FAKE_MARK", "from the caller", 1);

    const fs::path old_cwd = fs::current_path();
    fs::current_path(work);
    const int result = lib.word(converter.c_str(), input.c_str(), "x.doc");
    fs::current_path(old_cwd);
    close(57);

    EXPECT_EQ(result, 1);
    ASSERT_TRUE(started());
    // The child reports its folder with symbolic links resolved, so the expected path is resolved
    // too.
    EXPECT_EQ(read_file(record / "cwd"), fs::canonical(work).string() + "\n");
    EXPECT_EQ(read_file(record / "env"), "from the caller");
    // Without a password, standard input, output and error are all expected to be the null device.
    for (const char* fd : {"fd0", "fd1", "fd2"}) EXPECT_EQ(read_file(record / fd), "/dev/null\n") << fd;
    EXPECT_FALSE(fs::exists(record / "leaked"));
}

// Word, Text and Swf only say that the converter ran; Html passes its exit
// status on; TranspageLastExitStatus tells success from failure for all.
TEST_F(BridgeExports, ResultsAndExitStatusOfAFinishedConverter) {
    struct Case {
        const char* name;
        const char* exit_code;  // FAKE_EXIT, or nullptr
        const char* signal;     // FAKE_SIGNAL, or nullptr
        int html_result, others_result, last_status;
    };
    // A process ending with -1 is seen as 255, because an exit status keeps 8 bits. For death by a
    // signal html returns the negated signal number, while the last status is -1, the same value
    // as for a converter that was not started.
    const std::vector<Case> cases = {
        {"success", "0", nullptr, 0, 1, 0},
        {"failure", "3", nullptr, 3, 1, 3},
        {"exit code -1", "255", nullptr, 255, 1, 255},
        {"killed by a signal", nullptr, "TERM", -SIGTERM, 1, -1},
    };
    const std::string conv = converter, in = input, out = (dir / "out").string();
    for (const Case& c : cases) {
        // Both variables are set or removed for each case, so that a signal or exit code from the
        // previous row does not carry over.
        if (c.exit_code) setenv("FAKE_EXIT", c.exit_code, 1); else unsetenv("FAKE_EXIT");
        if (c.signal) setenv("FAKE_SIGNAL", c.signal, 1); else unsetenv("FAKE_SIGNAL");
        EXPECT_EQ(lib.html(conv.c_str(), in.c_str(), out.c_str(), 0, 0, 0), c.html_result) << c.name;
        EXPECT_EQ(lib.last_status(), c.last_status) << c.name;
        EXPECT_EQ(lib.word(conv.c_str(), in.c_str(), out.c_str()), c.others_result) << c.name;
        EXPECT_EQ(lib.last_status(), c.last_status) << c.name;
        EXPECT_EQ(lib.text(conv.c_str(), in.c_str(), out.c_str(), 0, 0), c.others_result) << c.name;
        EXPECT_EQ(lib.swf(conv.c_str(), in.c_str(), out.c_str(), 0, 0, 0, 2), c.others_result) << c.name;
        EXPECT_EQ(lib.last_status(), c.last_status) << c.name;
    }
}

TEST_F(BridgeExports, NothingStartsWithoutAnExistingConverterAndInput) {
    const fs::path folder = dir / "a folder";
    fs::create_directory(folder);
    const fs::path not_program = dir / "data.bin";
    std::ofstream(not_program) << "#!/bin/sh\nexit 0\n";
    // The file holds a valid script, so the missing execute permission is the one thing that keeps
    // it from being a program.
    fs::permissions(not_program, fs::perms::owner_read | fs::perms::owner_write);
    const std::string conv = converter, in = input, missing = (dir / "missing").string();
    struct Case {
        const char* name;
        const char* converter;
        const char* input;
        const char* output;
    };
    const std::vector<Case> cases = {
        {"missing converter", missing.c_str(), in.c_str(), "out"},
        {"missing input", conv.c_str(), missing.c_str(), "out"},
        {"empty converter path", "", in.c_str(), "out"},
        {"empty input path", conv.c_str(), "", "out"},
        {"folder as converter", folder.c_str(), in.c_str(), "out"},
        {"file that is not a program", not_program.c_str(), in.c_str(), "out"},
        {"null converter", nullptr, in.c_str(), "out"},
        {"null input", conv.c_str(), nullptr, "out"},
        {"null output", conv.c_str(), in.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        // A successful run first, so that a stale status would show.
        ASSERT_EQ(lib.word(conv.c_str(), in.c_str(), "out"), 1);
        ASSERT_EQ(lib.last_status(), 0);
        // Removes the record of the successful run, so that any record found below comes from a
        // call that should have been refused.
        fs::remove(record / "args");
        EXPECT_EQ(lib.word(c.converter, c.input, c.output), 0) << c.name;
        EXPECT_EQ(lib.last_status(), -1) << c.name;
        // For html 0 is also the result of a successful conversion; the status of -1 checked below
        // is what tells the two apart.
        EXPECT_EQ(lib.html(c.converter, c.input, c.output, 0, 0, 0), 0) << c.name;
        EXPECT_EQ(lib.text(c.converter, c.input, c.output, 0, 0), 0) << c.name;
        EXPECT_EQ(lib.swf(c.converter, c.input, c.output, 0, 0, 0, 2), 0) << c.name;
        EXPECT_EQ(lib.last_status(), -1) << c.name;
        EXPECT_FALSE(started()) << c.name;
    }
}

// A blocked signal mask and ignored signals both pass through exec to the new program. Unless the
// bridge resets them, the fake would survive its own SIGTERM and html would not return -SIGTERM.
TEST_F(BridgeExports, CallersBlockedOrIgnoredSignalsDoNotReachTheConverter) {
    sigset_t term, old_mask;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &old_mask), 0);
    struct sigaction ignore {}, old_action {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &ignore, &old_action);
    setenv("FAKE_SIGNAL", "TERM", 1);

    const int result = lib.html(converter.c_str(), input.c_str(), "out", 0, 0, 0);

    // Put back before the check, since the handling of a signal applies to the whole process and
    // would affect later tests.
    sigaction(SIGTERM, &old_action, nullptr);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    EXPECT_EQ(result, -SIGTERM);
}

TEST_F(BridgeExports, ConcurrentCallsEachSeeTheirOwnStatus) {
    // Makes the fake take its exit status from the end of its last argument: output names 10 to 13
    // give statuses 10 to 13, a different one for each thread.
    setenv("FAKE_EXIT_FROM_LAST", "1", 1);
    // Four fakes running at once would write over each other's record files.
    unsetenv("FAKE_RECORD");
    // -100 is no result the calls can give here, so an element that was not written shows. Each
    // thread writes its own element, so no lock is needed.
    std::vector<int> results(4, -100), statuses(4, -100);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            const std::string out = (dir / std::to_string(10 + i)).string();
            results[i] = lib.word(converter.c_str(), input.c_str(), out.c_str());
            // Has to be asked on the thread that made the call, because the status is kept for
            // each thread.
            statuses[i] = lib.last_status();
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(results[i], 1);
        EXPECT_EQ(statuses[i], 10 + i);
    }
    EXPECT_EQ(lib.last_status(), -1);  // this thread made no call
}

// A password reaches the converter through its standard input only: never
// its command line or environment, which any user can read under /proc while
// it runs. pdftotext and pdftohtml could take it only on their command line,
// so they never get it.
TEST_F(BridgeExports, PasswordTravelsOnStandardInputOnly) {
    // Blanks, quotes and bytes outside ASCII would show if the password were quoted, split or
    // recoded on its way. Its plain start, s3cret, is what the search below looks for.
    const std::string pw = "s3cret p\xC3\xA4ss \"word\"";
    ASSERT_EQ(lib.set_password(pw.c_str()), 1);
    struct Case {
        const char* name;
        std::function<int()> call;
        const char* switch_text;  // nullptr: the password is not passed on
    };
    const std::string conv = converter, in = input, out = (dir / "out").string();
    const std::vector<Case> cases = {
        {"word", [&] { return lib.word(conv.c_str(), in.c_str(), out.c_str()); }, "--pswd-stdin"},
        {"word, editable",
         [&] { return lib.word_ex(conv.c_str(), in.c_str(), out.c_str(), TRANSPAGE_WORD_EDITABLE); }, "--pswd-stdin"},
        {"swf", [&] { return lib.swf(conv.c_str(), in.c_str(), out.c_str(), 0, 0, 0, 2); }, "--password-stdin"},
        {"text", [&] { return lib.text(conv.c_str(), in.c_str(), out.c_str(), 0, 0); }, nullptr},
        {"html", [&] { return lib.html(conv.c_str(), in.c_str(), out.c_str(), 0, 0, 0); }, nullptr},
    };
    for (const Case& c : cases) {
        fs::remove(record / "args");
        c.call();
        ASSERT_TRUE(started()) << c.name;
        const Args args = recorded_args();
        // The switch has to be there exactly once; giving it twice counts as an error like leaving
        // it out.
        const bool has_switch = c.switch_text && std::count(args.begin(), args.end(), c.switch_text) == 1;
        EXPECT_EQ(has_switch, c.switch_text != nullptr) << c.name;
        // The password arrives as one line, with a newline added by the bridge. For the converters
        // that do not get it, standard input is empty.
        EXPECT_EQ(read_file(record / "stdin"), c.switch_text ? pw + "\n" : "") << c.name;
        // The name of a pipe continues with a number that differs on each run, so the beginning
        // alone is compared.
        EXPECT_EQ(read_file(record / "fd0").rfind(c.switch_text ? "pipe:" : "/dev/null", 0), 0u) << c.name;
        for (const char* seen : {"cmdline", "environ"})
            EXPECT_EQ(read_file(record / seen).find("s3cret"), std::string::npos) << c.name << " " << seen;
    }

    // Another thread has no password; clearing it here takes the switch away.
    std::string other_stdin;
    // Joined at once, so this thread and the test do not use the record folder at the same time.
    // The password set above belongs to the test's thread and must not show up here.
    std::thread([&] {
        fs::remove(record / "args");
        lib.word(conv.c_str(), in.c_str(), out.c_str());
        other_stdin = read_file(record / "stdin");
    }).join();
    EXPECT_EQ(recorded_args(), (Args{"input=" + in, "output=" + out}));
    EXPECT_EQ(other_stdin, "");
    // An empty string is accepted and clears the password, so the call returns 1 and the next
    // converter gets the null device again.
    ASSERT_EQ(lib.set_password(""), 1);
    lib.word(conv.c_str(), in.c_str(), out.c_str());
    EXPECT_EQ(recorded_args(), (Args{"input=" + in, "output=" + out}));
    EXPECT_EQ(read_file(record / "fd0"), "/dev/null\n");
}

// A caller whose standard input is closed gets descriptor 0 for the pipe;
// the converter must still find the password there.
TEST_F(BridgeExports, PasswordReachesTheConverterWhenTheCallerHasNoStandardInput) {
    // Closing descriptor 0 makes it the lowest free number, which the system hands to the next
    // descriptor opened. The copy in saved brings the original back before the results are
    // checked.
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    close(0);
    ASSERT_EQ(lib.set_password("pw"), 1);
    const int result = lib.word(converter.c_str(), input.c_str(), "out");
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(read_file(record / "stdin"), "pw\n");
}

// A password that cannot travel as one line is refused, and the earlier one
// is gone too, so that the next conversion does not silently use it.
TEST_F(BridgeExports, PasswordThatIsNoSingleLineIsRefused) {
    const std::string conv = converter, in = input;
    // A newline would split the password into two lines, and 1025 bytes is one more than allowed.
    // The 1024 bytes accepted below do not include the newline that the bridge adds.
    for (const std::string& bad : {std::string("two\nlines"), std::string(1025, 'x')}) {
        // Set anew for each refused value, so that the check of the arguments shows the earlier
        // password is gone as well.
        ASSERT_EQ(lib.set_password("earlier"), 1);
        EXPECT_EQ(lib.set_password(bad.c_str()), 0) << bad.size();
        lib.word(conv.c_str(), in.c_str(), "out");
        EXPECT_EQ(recorded_args(), (Args{"input=" + in, "output=out"})) << bad.size();
    }
    EXPECT_EQ(lib.set_password(std::string(1024, 'x').c_str()), 1);
    lib.word(conv.c_str(), in.c_str(), "out");
    EXPECT_EQ(read_file(record / "stdin"), std::string(1024, 'x') + "\n");
}

// Unless the converter succeeded nothing takes the output's name, an older
// output stays, and no temporary file or folder is left; wordmill and
// pdf2swf replace their outputs themselves, so the fake's direct write
// stands for theirs.
TEST_F(BridgeExports, OutputsArePutInPlaceOnlyAfterSuccess) {
    // Makes the fake write "made" to its output, even in the cases where it then fails or is
    // killed. That is the unfinished result which must not replace the older file.
    setenv("FAKE_WRITE", "1", 1);
    const fs::path out_dir = dir / "out";
    fs::create_directory(out_dir);
    const std::string conv = converter, in = input;
    const std::string text_out = (out_dir / "a.txt").string(), html_base = (out_dir / "pages" / "Html").string();
    struct Case {
        const char* name;
        const char* exit_code;
        const char* signal;
        bool converted;
        int outcome;
    };
    const std::vector<Case> cases = {
        {"success", "0", nullptr, true, TRANSPAGE_CONVERTED},
        {"failure", "1", nullptr, false, TRANSPAGE_FAILED},
        {"exit 3 is a failure of these converters", "3", nullptr, false, TRANSPAGE_FAILED},
        {"killed", nullptr, "TERM", false, TRANSPAGE_STOPPED},
    };
    for (const Case& c : cases) {
        // Each case starts from the same state: an older text output and no pages folder.
        fs::remove_all(out_dir);
        fs::create_directory(out_dir);
        std::ofstream(text_out) << "older";
        if (c.exit_code) setenv("FAKE_EXIT", c.exit_code, 1); else unsetenv("FAKE_EXIT");
        if (c.signal) setenv("FAKE_SIGNAL", c.signal, 1); else unsetenv("FAKE_SIGNAL");

        // For text the last argument is the output file itself. For html it is a base name, to
        // which the converter adds an ending, so the suffix is set before that call.
        unsetenv("FAKE_SUFFIX");
        lib.text(conv.c_str(), in.c_str(), text_out.c_str(), 0, 0);
        EXPECT_EQ(lib.last_outcome(), c.outcome) << c.name;
        EXPECT_EQ(read_file(text_out), c.converted ? "made" : "older") << c.name;

        setenv("FAKE_SUFFIX", ".html", 1);
        lib.html(conv.c_str(), in.c_str(), html_base.c_str(), 0, 0, 0);
        EXPECT_EQ(lib.last_outcome(), c.outcome) << c.name;
        // The folder did not exist before the call, so it may appear only when the conversion
        // succeeded.
        EXPECT_EQ(fs::exists(out_dir / "pages"), c.converted) << c.name;
        if (c.converted) {
            EXPECT_EQ(read_file(out_dir / "pages" / "Html.html"), "made") << c.name;
            // a folder as mkdir makes it, not the temporary folder's private one
            struct stat st {};
            ASSERT_EQ(::stat((out_dir / "pages").c_str(), &st), 0);
            // The mask can be read only by setting it, so it is set to 0 and put back at once.
            // With a mask of 022 the folder must have mode 0755, not the 0700 of a private
            // temporary folder.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask) << c.name;
        }

        // Nothing else in the folder: no temporary file or folder.
        Args names;
        // The listing includes names that start with a dot, so hidden temporary files would be
        // found too.
        for (const auto& e : fs::directory_iterator(out_dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.converted ? (Args{"a.txt", "pages"}) : (Args{"a.txt"})) << c.name;
    }

    // Pages into an existing folder join what is there.
    unsetenv("FAKE_EXIT");
    unsetenv("FAKE_SIGNAL");
    // The last case was killed and left no pages folder, so this creates it, with a file that the
    // new pages must not remove.
    fs::create_directory(out_dir / "pages");
    std::ofstream(out_dir / "pages" / "other") << "kept";
    ASSERT_EQ(lib.html(conv.c_str(), in.c_str(), html_base.c_str(), 0, 0, 0), 0);
    EXPECT_EQ(read_file(out_dir / "pages" / "other"), "kept");
    EXPECT_EQ(read_file(out_dir / "pages" / "Html.html"), "made");
    // Exactly the old file and the new page, and nothing temporary beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(out_dir / "pages"), fs::directory_iterator()), 2);
}

// Only wordmill and pdf2swf mean "converted with warnings" by exit 3.
TEST_F(BridgeExports, OutcomeOfOurConvertersWithWarnings) {
    const std::string conv = converter, in = input, out = (dir / "out").string();
    // The same exit code that counts as a failure for text and html in the test before this one.
    setenv("FAKE_EXIT", "3", 1);
    EXPECT_EQ(lib.word(conv.c_str(), in.c_str(), out.c_str()), 1);
    EXPECT_EQ(lib.last_outcome(), TRANSPAGE_CONVERTED_WITH_WARNINGS);
    EXPECT_EQ(lib.swf(conv.c_str(), in.c_str(), out.c_str(), 0, 0, 0, 2), 1);
    EXPECT_EQ(lib.last_outcome(), TRANSPAGE_CONVERTED_WITH_WARNINGS);
    // A call that starts nothing replaces the earlier outcome instead of leaving it to be read
    // again.
    EXPECT_EQ(lib.word((dir / "missing").c_str(), in.c_str(), out.c_str()), 0);
    EXPECT_EQ(lib.last_outcome(), TRANSPAGE_NOT_STARTED);
}

// A stop ends the running converters at once and starts no new one until
// it is lifted.
TEST_F(BridgeExports, StopEndsRunningConvertersAndHoldsBackNewOnes) {
    // Sixty seconds is far longer than the test should take, so the converters can end early only
    // because they are stopped.
    setenv("FAKE_SLEEP", "60", 1);
    unsetenv("FAKE_RECORD");
    const std::string conv = converter, in = input;
    std::vector<int> outcomes(2, -100);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            const std::string out = (dir / ("o" + std::to_string(i))).string();
            lib.text(conv.c_str(), in.c_str(), out.c_str(), 0, 0);
            outcomes[i] = lib.last_outcome();
        });
    // Both children must be running before the stop.
    for (int tries = 0; tries < 500; ++tries) {
        // Looks up to 500 times with 10 ms between, about 5 seconds. A child counts once its
        // command line begins with sleep and its stat entry names this process as its parent;
        // other entries in /proc read as empty or do not match.
        int sleeping = 0;
        for (const auto& e : fs::directory_iterator("/proc")) {
            std::string cmd = read_file(e.path() / "cmdline");
            if (cmd.rfind("sleep", 0) == 0 && cmd.find("60") != std::string::npos) {
                std::string stat = read_file(e.path() / "stat");
                if (stat.find(" " + std::to_string(getpid()) + " ") != std::string::npos) ++sleeping;
            }
        }
        if (sleeping == 2) break;
        usleep(10000);
    }
    // The argument is the signal to send. It ends both calls, so the threads can be joined without
    // waiting for the sleep to run out.
    lib.stop(SIGTERM);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(outcomes, (std::vector<int>{TRANSPAGE_STOPPED, TRANSPAGE_STOPPED}));
    EXPECT_FALSE(fs::exists(dir / "o0"));

    unsetenv("FAKE_SLEEP");
    // The stop stays in force after the running converters have ended, so a new call is refused as
    // not started although its paths are valid.
    EXPECT_EQ(lib.word(conv.c_str(), in.c_str(), "x"), 0);
    EXPECT_EQ(lib.last_outcome(), TRANSPAGE_NOT_STARTED);
    // 0 lifts the stop instead of sending a signal.
    lib.stop(0);
    EXPECT_EQ(lib.word(conv.c_str(), in.c_str(), "x"), 1);
    EXPECT_EQ(lib.last_outcome(), TRANSPAGE_CONVERTED);
    // Temporary names start with a dot and lie beside the output, so any such name left in this
    // folder comes from a stopped call.
    Args left;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string()[0] == '.') left.push_back(e.path().filename());
    EXPECT_EQ(left, Args{});
}

// The real converters on real documents.
class BridgeRealConverters : public BridgeExports {
protected:
    // The documents are only read; results go to the fixture's temporary folder, and the fake
    // installed there is not used.
    const fs::path corpus = fs::path(VARNEL_CORPUS_DIR) / "sample-files";
};

TEST_F(BridgeRealConverters, TextOfAllPagesAndOfARange) {
    // Real converters get blanks and quotes in their paths as well, since the fake merely records
    // them.
    const fs::path out_dir = dir / "text \"out\"";
    fs::create_directory(out_dir);
    const fs::path minimal = out_dir / "minimal document.txt";
    ASSERT_EQ(lib.text(PDFTOTEXT, (corpus / "minimal-document.pdf").c_str(), minimal.c_str(), 0, 0), 1);
    EXPECT_EQ(lib.last_status(), 0);
    EXPECT_NE(read_file(minimal).find("Lorem ipsum dolor sit amet"), std::string::npos);

    // pdftotext ends every page with a form feed; the page number is the
    // last line of each page of this document.
    const fs::path pdf = corpus / "pdflatex-4-pages.pdf";
    const fs::path all = out_dir / "all.txt", range = out_dir / "page 2.txt";
    ASSERT_EQ(lib.text(PDFTOTEXT, pdf.c_str(), all.c_str(), 0, 0), 1);
    // First and last page are both included, so 2 and 2 mean one page.
    ASSERT_EQ(lib.text(PDFTOTEXT, pdf.c_str(), range.c_str(), 2, 2), 1);
    const std::string all_text = read_file(all), page2 = read_file(range);
    EXPECT_EQ(std::count(all_text.begin(), all_text.end(), '\f'), 4);
    EXPECT_EQ(std::count(page2.begin(), page2.end(), '\f'), 1);
    // The single form feed shows that one page was written; the 2 on its last line shows that it
    // was the right one.
    EXPECT_TRUE(page2.ends_with("\n2\n\n\f")) << page2.substr(page2.size() - 10);
}

TEST_F(BridgeRealConverters, HtmlPagesUnderTheOutputBase) {
    const fs::path all = dir / "pdflatex-4-pages_pdf", one = dir / "first page";
    // Both folders exist beforehand, so the pages are moved into a folder that is already there.
    fs::create_directory(all);
    fs::create_directory(one);
    const fs::path pdf = corpus / "pdflatex-4-pages.pdf";
    EXPECT_EQ(lib.html(PDFTOHTML, pdf.c_str(), (all / "Html").c_str(), 0, 0, 0), 0);
    // pdftohtml makes several files from one base name, and each of them has to reach the output
    // folder.
    for (const char* f : {"Html.html", "Html_ind.html", "Htmls.html"})
        EXPECT_TRUE(fs::exists(all / f)) << f;
    const std::string pages = read_file(all / "Htmls.html");
    EXPECT_NE(pages.find("<a name=4>"), std::string::npos);
    EXPECT_NE(pages.find("Huardest"), std::string::npos);

    EXPECT_EQ(lib.html(PDFTOHTML, pdf.c_str(), (one / "Html").c_str(), 1, 1, 0), 0);
    const std::string first = read_file(one / "Htmls.html");
    // The anchors carry page numbers, so finding 1 and not 2 shows that the range was kept.
    EXPECT_NE(first.find("<a name=1>"), std::string::npos);
    EXPECT_EQ(first.find("<a name=2>"), std::string::npos);
}

// The pages name their pictures relative to themselves, so the folder can be
// moved; a relative input is still found from the caller's folder.
TEST_F(BridgeRealConverters, HtmlPicturesAreReferencedRelativeToThePages) {
    // Not created here, so the bridge has to make it for the pages.
    const fs::path pages = dir / "new folder";
    fs::copy_file(fs::path(VARNEL_CORPUS_DIR) / "pdf2docx" / "demo-image-overlap.pdf", dir / "pictures.pdf");
    const fs::path old_cwd = fs::current_path();
    // The input is given relative to this folder while pdftohtml runs in a temporary one, so the
    // test fails if the bridge passes the relative path on as it is.
    fs::current_path(dir);
    const int result = lib.html(PDFTOHTML, "pictures.pdf", (pages / "Html").c_str(), 0, 0, 0);
    fs::current_path(old_cwd);
    ASSERT_EQ(result, 0);
    const std::string html = read_file(pages / "Htmls.html");
    EXPECT_NE(html.find("src=\"Html-1_1.jpg\""), std::string::npos) << html.substr(0, 400);
    // No part of the page may contain the full path of the test's folder, since links with it
    // would break once the pages are moved.
    EXPECT_EQ(html.find(dir.string()), std::string::npos);
    EXPECT_TRUE(fs::exists(pages / "Html-1_1.jpg"));
}

TEST_F(BridgeRealConverters, HtmlPassesTheConvertersFailureOn) {
    // Encrypted with a user password that the bridge does not pass.
    const fs::path pdf = corpus / "libreoffice-writer-password.pdf";
    const int result = lib.html(PDFTOHTML, pdf.c_str(), (dir / "Html").c_str(), 0, 0, 0);
    // Html passes on the converter's own exit status, so the result and the last status have to
    // agree and neither may be 0. No page may be left under the output base.
    EXPECT_NE(result, 0);
    EXPECT_EQ(lib.last_status(), result);
    EXPECT_FALSE(fs::exists(dir / "Html.html"));
}

}  // namespace
