// The library's exports. Each checks its inputs, builds the converter's
// command, runs it and waits. Nothing may escape to a C caller, so any
// exception (memory exhaustion while building the command) means that
// nothing was started.
#define TRANSPAGE_BUILDING 1
#include "transpage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "child_process.h"
#include "command_line.h"
#include "password.h"
#include "staged_output.h"

namespace {

thread_local int last_exit_status = -1;
thread_local int last_outcome = TRANSPAGE_NOT_STARTED;

// The exit status the converters of this system use for a document
// written whole with parts of pages left out.
constexpr int kConvertedWithWarnings = 3;

enum class converter_kind { ours, foreign };

int outcome_of(const transpage::child_end& end, converter_kind kind) {
    switch (end.how) {
        case transpage::child_end::not_started: return TRANSPAGE_NOT_STARTED;
        case transpage::child_end::signalled: return TRANSPAGE_STOPPED;
        case transpage::child_end::exited:
            if (end.value == 0) return TRANSPAGE_CONVERTED;
            if (kind == converter_kind::ours && end.value == kConvertedWithWarnings)
                return TRANSPAGE_CONVERTED_WITH_WARNINGS;
            return TRANSPAGE_FAILED;
        default: return TRANSPAGE_FAILED;
    }
}

bool converted(int outcome) {
    return outcome == TRANSPAGE_CONVERTED || outcome == TRANSPAGE_CONVERTED_WITH_WARNINGS;
}

// A relative input named from another folder than the caller's.
std::string absolute(const char* path) {
    if (path[0] == '/') return path;
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
    return std::string(cwd) + "/" + path;
}

bool exists(const char* name) {
    struct stat st {};
    return name != nullptr && ::stat(name, &st) == 0;
}

// Runs the command in `folder` (the caller's when empty); false when
// nothing was started. `publish` puts a converted output in place.
template <class Publish>
bool run(const transpage::command& c, transpage::child_end& end, converter_kind kind, const std::string& folder,
         Publish publish) {
    std::string line;
    if (c.reads_password) line = transpage::thread_password() + "\n";
    end = transpage::run_child(c.arguments(), folder, c.reads_password ? &line : nullptr);
    if (end.how == transpage::child_end::exited) last_exit_status = end.value;
    last_outcome = outcome_of(end, kind);
    if (converted(last_outcome) && !publish()) last_outcome = TRANSPAGE_FAILED;
    return end.how != transpage::child_end::not_started;
}

// Checks the inputs and calls build(run): build makes the command and calls
// run(command, folder, publish) once, with the folder to run it in and the
// function that puts a converted output in place.
template <class Build>
int convert(const char* converter, const char* input, const char* output, bool want_status, converter_kind kind,
            Build build) noexcept {
    last_exit_status = -1;
    last_outcome = TRANSPAGE_NOT_STARTED;
    try {
        if (!exists(converter) || !exists(input) || output == nullptr) return 0;
        transpage::child_end end;
        if (!build([&](const transpage::command& c, const std::string& folder, auto publish) {
                return run(c, end, kind, folder, publish);
            }))
            return 0;
        if (!want_status) return 1;
        switch (end.how) {
            case transpage::child_end::exited: return end.value;
            case transpage::child_end::signalled: return -end.value;
            default: return 0;
        }
    } catch (...) {
        return 0;
    }
}

}  // namespace

extern "C" {

TRANSPAGE_API int ConvertPdfToWordEx(const char* ConverterPath, const char* InputFile,
                                     const char* OutputFile, int Options) {
    // wordmill writes its document under a temporary name itself.
    return convert(ConverterPath, InputFile, OutputFile, false, converter_kind::ours, [&](auto run) {
        return run(transpage::word_command(ConverterPath, InputFile, OutputFile,
                                               !transpage::thread_password().empty(),
                                               (Options & TRANSPAGE_WORD_EDITABLE) != 0),
                   {}, [] { return true; });
    });
}

TRANSPAGE_API int ConvertPdfToWord(const char* ConverterPath, const char* InputFile,
                                   const char* OutputFile) {
    return ConvertPdfToWordEx(ConverterPath, InputFile, OutputFile, 0);
}

TRANSPAGE_API int ConvertPdfToHtml(const char* ConverterPath, const char* InputFile,
                                   const char* OutputBase, int FirstPage, int LastPage,
                                   int /*Reserved*/) {
    return convert(ConverterPath, InputFile, OutputBase, true, converter_kind::foreign, [&](auto run) {
        transpage::staged_pages pages(OutputBase);
        if (!pages.ready())
            return run(transpage::html_command(ConverterPath, InputFile, OutputBase, FirstPage, LastPage), {},
                       [] { return true; });
        const std::string input = absolute(InputFile);
        const std::string base = pages.base();
        return run(transpage::html_command(ConverterPath, input.c_str(), base.c_str(), FirstPage, LastPage),
                   pages.folder(), [&] { return pages.publish(); });
    });
}

TRANSPAGE_API int ConvertPdfToText(const char* ConverterPath, const char* InputFile,
                                   const char* OutputFile, int FirstPage, int LastPage) {
    return convert(ConverterPath, InputFile, OutputFile, false, converter_kind::foreign, [&](auto run) {
        transpage::staged_file text(OutputFile);
        return run(transpage::text_command(ConverterPath, InputFile, text.path().c_str(), FirstPage, LastPage), {},
                   [&] { return text.publish(); });
    });
}

TRANSPAGE_API int ConvertPdfToSwf(const char* ConverterPath, const char* InputFile,
                                  const char* OutputFile, int FirstPage, int LastPage,
                                  int /*Reserved*/, int ViewerFlags) {
    // pdf2swf writes its movie under a temporary name itself.
    return convert(ConverterPath, InputFile, OutputFile, false, converter_kind::ours, [&](auto run) {
        return run(transpage::swf_command(ConverterPath, InputFile, OutputFile, FirstPage, LastPage, ViewerFlags,
                                             !transpage::thread_password().empty()),
                   {}, [] { return true; });
    });
}

TRANSPAGE_API int TranspageLastExitStatus(void) { return last_exit_status; }

TRANSPAGE_API int TranspageLastOutcome(void) { return last_outcome; }

TRANSPAGE_API void TranspageStop(int Signal) {
    transpage::stop_children(Signal < 0 || Signal >= NSIG ? SIGTERM : Signal);
}

}  // extern "C"
