// Run-time binding to the conversion bridge library: loaded from the job's
// folder and its exports looked up by name.
#pragma once

#include <QString>

#include <type_traits>

namespace varnel {

extern "C" {
using ConvertPdfToWordFn = int (*)(const char* converter, const char* input, const char* output);
using ConvertPdfToWordExFn = int (*)(const char* converter, const char* input, const char* output, int options);
using ConvertPdfToHtmlFn = int (*)(const char* converter, const char* input, const char* outputBase, int first,
                                   int last, int reserved);
using ConvertPdfToTextFn = int (*)(const char* converter, const char* input, const char* output, int first,
                                   int last);
using ConvertPdfToSwfFn = int (*)(const char* converter, const char* input, const char* output, int first,
                                  int last, int reserved, int viewerFlags);
using LastExitStatusFn = int (*)();
using SetPasswordFn = int (*)(const char* password);
using LastOutcomeFn = int (*)();
using StopFn = void (*)(int signal);
}

#if __has_include("transpage.h")
}  // namespace varnel
#include "transpage.h"
namespace varnel {
// The library's own declarations must agree with the types bound here.
static_assert(std::is_same_v<ConvertPdfToWordFn, ::ConvertPdfToWordFn>);
static_assert(std::is_same_v<ConvertPdfToWordExFn, ::ConvertPdfToWordExFn>);
static_assert(std::is_same_v<ConvertPdfToHtmlFn, ::ConvertPdfToHtmlFn>);
static_assert(std::is_same_v<ConvertPdfToTextFn, ::ConvertPdfToTextFn>);
static_assert(std::is_same_v<ConvertPdfToSwfFn, ::ConvertPdfToSwfFn>);
static_assert(std::is_same_v<LastExitStatusFn, ::TranspageLastExitStatusFn>);
static_assert(std::is_same_v<SetPasswordFn, ::TranspageSetPasswordFn>);
static_assert(std::is_same_v<LastOutcomeFn, ::TranspageLastOutcomeFn>);
static_assert(std::is_same_v<StopFn, ::TranspageStopFn>);
#endif

// ConvertPdfToWordEx's option bits (transpage.h).
enum WordOption { WordEditable = 1 };
#if __has_include("transpage.h")
static_assert(WordEditable == TRANSPAGE_WORD_EDITABLE);
#endif

// TranspageLastOutcome's values (transpage.h).
enum BridgeOutcome { OutcomeConverted = 0, OutcomeWithWarnings = 1, OutcomeFailed = 2, OutcomeNotStarted = 3,
                     OutcomeStopped = 4 };
#if __has_include("transpage.h")
static_assert(OutcomeConverted == TRANSPAGE_CONVERTED && OutcomeWithWarnings == TRANSPAGE_CONVERTED_WITH_WARNINGS &&
              OutcomeFailed == TRANSPAGE_FAILED && OutcomeNotStarted == TRANSPAGE_NOT_STARTED &&
              OutcomeStopped == TRANSPAGE_STOPPED);
#endif

class TranspageBridge {
public:
    TranspageBridge() = default;
    ~TranspageBridge();
    TranspageBridge(const TranspageBridge&) = delete;
    TranspageBridge& operator=(const TranspageBridge&) = delete;

    // Loads the library and binds the four exports. False (and unloaded)
    // when the library or any of the four is missing.
    bool Load(const QString& path);
    void Unload();
    bool IsLoaded() const { return module_ != nullptr; }
    QString ErrorText() const { return error_; }

    ConvertPdfToWordFn ConvertPdfToWord = nullptr;
    // The Word conversion with options (WordEditable); absent in older
    // builds of the library, which only keep the page layout.
    ConvertPdfToWordExFn ConvertPdfToWordEx = nullptr;
    ConvertPdfToHtmlFn ConvertPdfToHtml = nullptr;
    ConvertPdfToTextFn ConvertPdfToText = nullptr;
    ConvertPdfToSwfFn ConvertPdfToSwf = nullptr;
    // Exit status of the last converter run on the calling thread; absent in
    // older builds of the library.
    LastExitStatusFn LastExitStatus = nullptr;
    // Password for the calling thread's next Word and Flash conversions;
    // absent in older builds of the library, which then take none.
    SetPasswordFn SetPassword = nullptr;
    // How the last run on the calling thread went (BridgeOutcome), and the
    // stop of all running converters; absent in older builds too.
    LastOutcomeFn LastOutcome = nullptr;
    StopFn Stop = nullptr;

private:
    void* module_ = nullptr;
    QString error_;
};

}  // namespace varnel
