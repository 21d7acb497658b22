// The library's exports. Each checks its inputs, builds the converter's
// command, runs it and waits. Nothing may escape to a C caller, so any
// exception (memory exhaustion while building the command) means that
// nothing was started.
#define TRANSPAGE_BUILDING 1
#include "transpage.h"

#include <sys/stat.h>

#include "child_process.h"
#include "command_line.h"
#include "password.h"

namespace {

thread_local int last_exit_status = -1;

bool exists(const char* name) {
    struct stat st {};
    return name != nullptr && ::stat(name, &st) == 0;
}

// Runs the command; false when nothing was started.
bool run(const transpage::command& c, transpage::child_end& end) {
    std::string line;
    if (c.reads_password) line = transpage::thread_password() + "\n";
    end = transpage::run_child(c.arguments(), c.reads_password ? &line : nullptr);
    if (end.how == transpage::child_end::exited) last_exit_status = end.value;
    return end.how != transpage::child_end::not_started;
}

template <class Build>
int convert(const char* converter, const char* input, const char* output, bool want_status,
            Build build) noexcept {
    last_exit_status = -1;
    try {
        if (!exists(converter) || !exists(input) || output == nullptr) return 0;
        transpage::child_end end;
        if (!run(build(), end)) return 0;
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

TRANSPAGE_API int ConvertPdfToWord(const char* ConverterPath, const char* InputFile,
                                   const char* OutputFile) {
    return convert(ConverterPath, InputFile, OutputFile, false, [&] {
        return transpage::word_command(ConverterPath, InputFile, OutputFile,
                                       !transpage::thread_password().empty());
    });
}

TRANSPAGE_API int ConvertPdfToHtml(const char* ConverterPath, const char* InputFile,
                                   const char* OutputBase, int FirstPage, int LastPage,
                                   int /*Reserved*/) {
    return convert(ConverterPath, InputFile, OutputBase, true, [&] {
        return transpage::html_command(ConverterPath, InputFile, OutputBase, FirstPage, LastPage);
    });
}

TRANSPAGE_API int ConvertPdfToText(const char* ConverterPath, const char* InputFile,
                                   const char* OutputFile, int FirstPage, int LastPage) {
    return convert(ConverterPath, InputFile, OutputFile, false, [&] {
        return transpage::text_command(ConverterPath, InputFile, OutputFile, FirstPage, LastPage);
    });
}

TRANSPAGE_API int ConvertPdfToSwf(const char* ConverterPath, const char* InputFile,
                                  const char* OutputFile, int FirstPage, int LastPage,
                                  int /*Reserved*/, int ViewerFlags) {
    return convert(ConverterPath, InputFile, OutputFile, false, [&] {
        return transpage::swf_command(ConverterPath, InputFile, OutputFile, FirstPage, LastPage,
                                      ViewerFlags, !transpage::thread_password().empty());
    });
}

TRANSPAGE_API int TranspageLastExitStatus(void) { return last_exit_status; }

}  // extern "C"
