#include "Unit_FailReason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace varnel {

QString ReasonText(FailReason reason)
{
    switch (reason) {
    case FailReason::None: return {};
    case FailReason::NotPdf: return QStringLiteral("not a PDF or damaged");
    case FailReason::NeedsPassword: return QStringLiteral("needs a password");
    case FailReason::OutputNotWritable: return QStringLiteral("output folder not writable");
    case FailReason::ConverterCrashed: return QStringLiteral("converter ended abnormally");
    case FailReason::ToolMissing: return QStringLiteral("tool missing");
    case FailReason::NotFound: return QStringLiteral("file not found");
    case FailReason::WrongPassword: return QStringLiteral("wrong password");
    case FailReason::WithWarnings: return QStringLiteral("converted with warnings");
    }
    return {};
}

bool FolderWritable(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return false;
    const QByteArray name = QFile::encodeName(folder);
    // A folder without any write permission bit is read-only for everyone,
    // as wordmill treats such files; access() adds read-only mounts and the
    // folder's owner and group.
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || (st.st_mode & 0222) == 0)
        return false;
    return ::access(name.constData(), W_OK | X_OK) == 0;
}

namespace {
// What the first kilobyte and the whole file say about a PDF that failed.
struct PdfLook {
    bool header = false;     // "%PDF-" near the start, as readers accept it
    bool encrypted = false;  // the trailer names an /Encrypt dictionary
};

PdfLook LookAt(const QString& path)
{
    PdfLook look;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return look;
    look.header = f.read(1024).contains("%PDF-");
    if (!look.header)
        return look;
    // The key stands in the trailer or the cross-reference stream's
    // dictionary, never inside a compressed stream; read in overlapping
    // blocks so that a key across a block edge is seen.
    f.seek(0);
    QByteArray tail;
    while (!f.atEnd()) {
        const QByteArray block = tail + f.read(1 << 20);
        if (block.contains("/Encrypt")) {
            look.encrypted = true;
            break;
        }
        tail = block.right(8);
    }
    return look;
}
}  // namespace

FailReason DiagnoseRun(const ConverterRun& run, const QString& input, const QString& outputFolder)
{
    if (!run.started)
        return FailReason::ToolMissing;
    if (run.exitStatus == 0 && run.wroteOutput)
        return run.warnings ? FailReason::WithWarnings : FailReason::None;
    if (run.exitStatus < 0)
        return FailReason::ConverterCrashed;
    if (!QFileInfo(input).isFile())
        return FailReason::NotFound;
    if (!FolderWritable(outputFolder))
        return FailReason::OutputNotWritable;
    const PdfLook look = LookAt(input);
    if (!look.header)
        return FailReason::NotPdf;
    if (look.encrypted)
        return FailReason::NeedsPassword;
    // A converter that reports a failure by its status has refused the
    // document; one that ends "well" without output has not done its work.
    return run.exitStatus != 0 ? FailReason::NotPdf : FailReason::ConverterCrashed;
}

}  // namespace varnel
