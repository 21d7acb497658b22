#include "Unit_Batch.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>

namespace varnel {

TBatch::TBatch(FILE* err, bool progressLine, QObject* parent) : QObject(parent), err_(err), progressLine_(progressLine)
{
}

void TBatch::Print(const QString& line)
{
    // Clears the progress line first, so that a failure line stands alone.
    if (progressLine_)
        std::fputs("\r\033[K", err_);
    std::fputs(line.toLocal8Bit().constData(), err_);
    std::fputc('\n', err_);
    std::fflush(err_);
}

void TBatch::ShowProgress()
{
    if (!progressLine_)
        return;
    std::fprintf(err_, "\r\033[K[%d/%d] converted %d, failed %d", done_, total_, done_ - failed_, failed_);
    std::fflush(err_);
}

void TBatch::Fail(const QString& path, const QString& reason)
{
    ++failed_;
    Print(QStringLiteral("varnel: %1: %2").arg(path, reason));
}

void TBatch::MarkConverted(const QString& path, FailReason reason)
{
    ++done_;
    if (reason != FailReason::None)
        Fail(path, ReasonText(reason));
    ShowProgress();
}

void TBatch::MarkSkipped(const QString& path)
{
    ++done_;
    Fail(path, ReasonText(FailReason::NotFound));
    ShowProgress();
}

PasswordAnswer TBatch::AskPassword(const QString& path, bool refused)
{
    PasswordAnswer answer;
    const std::optional<QByteArray> password = passwords_.For(path);
    if (!refused && password) {
        answer.skip = false;
        answer.password = *password;
    }
    return answer;
}

QStringList TBatch::CollectFiles(const QStringList& inputs)
{
    QStringList files;
    for (const QString& input : inputs) {
        const QFileInfo fi(input);
        if (fi.isDir()) {
            // The folder's PDFs in name order, as a drop would take them.
            QDir dir(fi.absoluteFilePath());
            dir.setNameFilters({QStringLiteral("*.pdf")});
            dir.setFilter(QDir::Files | QDir::Readable);
            dir.setSorting(QDir::Name);
            for (const QFileInfo& pdf : dir.entryInfoList())
                files << pdf.absoluteFilePath();
        } else if (fi.isFile()) {
            files << fi.absoluteFilePath();
        } else {
            ++total_;
            ++done_;
            Fail(input, ReasonText(FailReason::NotFound));
        }
    }
    files.removeDuplicates();
    return files;
}

int TBatch::Run(const CommandLine& command)
{
    QString passwordError;
    if (!command.passwordFile.isEmpty() && !passwords_.Load(command.passwordFile, &passwordError)) {
        Print(QStringLiteral("varnel: ") + passwordError);
        return 2;
    }
    const QString outDir = ExpandHome(command.outDir);
    if (!FolderWritable(outDir)) {
        Print(QStringLiteral("varnel: the output folder %1 cannot be created or written").arg(outDir));
        return 2;
    }

    JobSpec spec;
    spec.kind = command.kind;
    spec.outputDir = QFileInfo(outDir).absoluteFilePath();
    spec.lanes = std::max(1, QThread::idealThreadCount());
    // Inputs that share a file name would write the same output: the first
    // keeps it, the others fail rather than overwrite it.
    QHash<QString, QString> owner;
    for (const QString& path : CollectFiles(command.inputs)) {
        ++total_;
        const QString out = OutputPathFor(spec.kind, NormalizeOutputDir(spec.outputDir), path);
        if (owner.contains(out)) {
            ++done_;
            Fail(path, QStringLiteral("same output name as %1").arg(owner.value(out)));
            continue;
        }
        owner.insert(out, path);
        spec.files << path;
    }

    // Largest first: a big file started last would leave the other cores
    // idle while it runs alone.
    std::stable_sort(spec.files.begin(), spec.files.end(),
                     [](const QString& a, const QString& b) { return QFileInfo(a).size() > QFileInfo(b).size(); });

    if (total_ == 0)
        Print(QStringLiteral("varnel: no PDF files to convert"));
    if (!spec.files.isEmpty()) {
        QString error;
        // A tool this build lacks fails each file as "tool missing".
        if (!PrepareJobFiles(spec, &error, true)) {
            Print(QStringLiteral("varnel: ") + error);
            return 1;
        }
        ShowProgress();
        Thread_Transpage worker(spec, this, this, nullptr);
        QEventLoop loop;
        connect(&worker, &QThread::finished, &loop, &QEventLoop::quit);
        worker.start();
        loop.exec();
        worker.wait();
    }
    if (progressLine_) {
        Print(QStringLiteral("Converted %1 of %2 files into %3").arg(total_ - failed_).arg(total_).arg(spec.outputDir));
    }
    return failed_ == 0 ? 0 : 1;
}

}  // namespace varnel
