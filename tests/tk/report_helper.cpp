// Runs one reporting scenario of the toolkit in its own process, since
// error_handler::handle and fatal_error end the process. The scenario is the
// first argument; the test checks standard output, standard error, the exit
// status and, when VARNEL_TRACE_LOG is set, the trace log.
#include <cstdio>
#include <cstring>
#include <memory>

#include "tk_error.h"
#include "tk_excep.h"
#include "tk_trace.h"

namespace {

// Flushed at once, so the line is in the output however the process ends afterwards.
void reached(const char* what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
}

// The handler is built before the scenario is chosen, so each scenario runs with one alive. Status
// 0 means the chosen branch came back: the test expects that for levels 0 and 5, while levels 1
// and 2 end the process inside handle with 255.
int run(const char* scenario) {
    error_handler handler;
    auto is = [&](const char* name) { return std::strcmp(scenario, name) == 0; };

    if (is("page-error")) {
        handler.prefix = "Page 3";
        // Level 0 only reports, so the next line is reached.
        handler.handle(tk_exception("Cannot open temporary file to store graphics", 0));
        reached("returned");
    } else if (is("line-feed")) {
        handler.handle(
            tk_exception("Destination path does not exist.\nPlease verify the correct path was given.", 1));
        reached("not reached");
    } else if (is("empty-text")) {
        handler.handle(tk_exception("", 1));
    } else if (is("page1-then-page2")) {
        handler.prefix = "Page 1";
        // Returns, which lets the same handler report a second time under a new prefix.
        handler.handle(tk_exception("Cannot open temporary file to store graphics", 0));
        handler.prefix = "Page 2";
        handler.handle(tk_exception(
            "The program cannot read PDF document. It might be corrupted or\n"
            "does not comply with Adobe PDF format.",
            1));
    } else if (is("coded")) {
        tk_exception e("own text", 1);
        // A non-zero code must leave the reported text as it is.
        e.code = 7;
        handler.handle(e);
    } else if (is("unknown-level")) {
        // Level 5 is none of the levels 0 to 2 used elsewhere here; the test expects a plain
        // report and a return.
        handler.handle(tk_exception("odd level", 5));
        reached("returned");
    } else if (is("internal-level")) {
        handler.handle(tk_exception("broken\ninvariant", 2));
    } else if (is("assertion-a.x")) {
        try {
            // Thrown and caught through the base class, as a caller knowing only tk_exception
            // would do it.
            throw tk_mail_assertion("a.x", 7);
        } catch (const tk_exception& e) {
            handler.handle(e);
        }
    } else if (is("assertion-here")) {
        try {
            // False for the 14 characters of "assertion-here", so the macro throws with this
            // file's name and line.
            TK_ASSERT(std::strlen(scenario) == 0);
        } catch (const tk_exception& e) {
            handler.handle(e);
        }
    } else if (is("second-handler")) {
        try {
            // The outer handler is still alive, so this constructor throws and the line after it
            // must not print.
            error_handler second;
            reached("second handler constructed");
        } catch (const tk_exception& e) {
            handler.handle(e);
        }
    } else if (is("fatal")) {
        fatal_error("Source file does not exist.\nPlease verify the correct file name was given.");
    } else {
        std::fprintf(stderr, "unknown scenario %s\n", scenario);
        // Differs from 0 and 255, so a misspelt scenario name cannot pass for a real result.
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Made before run, so that the log already exists when the handler's constructor writes its
    // trace entry; it is null when no log is configured.
    std::unique_ptr<tk_log> log = tk_log::from_environment();
    if (argc != 2) return 2;
    return run(argv[1]);
}
