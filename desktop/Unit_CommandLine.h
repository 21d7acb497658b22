// The program's command line: files for the window, or a batch conversion
// without one, or help and version.
#pragma once

#include "Unit_Thread_Transpage.h"

#include <QString>
#include <QStringList>

namespace varnel {

struct CommandLine {
    enum class Mode { Window, Help, Version, Batch, UsageError };
    Mode mode = Mode::Window;
    QStringList inputs;  // window: files to list; batch: files and folders
    ConvertKind kind = KindNone;
    QString outDir;
    bool editable = false;  // batch, doc and rtf: text easy to change
    QString passwordFile;  // batch: where the passwords of encrypted PDFs are
    QString error;  // what is wrong with the command line, for UsageError
};

// `args` without the program name; Qt's own options already taken out.
CommandLine ParseCommandLine(const QStringList& args);

// True when the arguments ask for no window (batch, help or version), so
// that the program needs no display.
bool WantsConsole(const QStringList& args);

// Files named on the command line as absolute paths; file: URLs, as a
// file manager may hand them over, become paths.
QStringList AbsoluteFiles(const QStringList& inputs);

QString UsageText();
QString VersionText();

}  // namespace varnel
