// Why a file could not be converted, in the few words its line shows. The
// converters' own messages are lost (they run without a console), so the
// reason is worked out from what can be seen: whether the converter could
// be started, how it ended, the output folder and the input file itself.
#pragma once

#include <QString>

namespace varnel {

// WithWarnings is no failure: the output is there, but the converter left
// parts of pages out (an image it could not read, a page over its budget).
enum class FailReason {
    None,
    NotPdf,
    NeedsPassword,
    OutputNotWritable,
    ConverterCrashed,
    ToolMissing,
    NotFound,
    WrongPassword,  // the password given for it did not open it
    WithWarnings
};

// True for the results that leave an output: None and WithWarnings.
inline bool Converted(FailReason reason) { return reason == FailReason::None || reason == FailReason::WithWarnings; }

QString ReasonText(FailReason reason);

// How one bridge call went.
struct ConverterRun {
    bool started = false;     // the bridge started the converter
    int exitStatus = 0;       // its exit status; -1 when a signal ended it
    bool wroteOutput = false;  // fresh, non-empty output is there
    bool warnings = false;     // converted, with parts of pages left out
};

// The reason for a run that did not convert `input`; None when it did.
FailReason DiagnoseRun(const ConverterRun& run, const QString& input, const QString& outputFolder);

// True when the folder exists (or can be made) and this user may write
// there. A folder without any write permission bit counts as read-only.
bool FolderWritable(const QString& folder);

}  // namespace varnel
