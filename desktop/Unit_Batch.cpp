#include "Unit_Batch.h"

#include "Unit_Func_Other.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSocketNotifier>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

namespace varnel {

namespace {

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The signal handler only writes the signal's number into a pipe, which the
// event loop reads.
int signalPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int sig)
{
    const int saved = errno;
    const char byte = char(sig);
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// Catches the stop signals while it lives and puts the old handlers back.
class StopSignals {
public:
    StopSignals()
    {
        if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        struct sigaction sa {};
        sa.sa_handler = &OnStopSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int i = 0; i < 3; ++i)
            ::sigaction(kStopSignals[i], &sa, &old_[i]);
        installed_ = true;
    }
    ~StopSignals()
    {
        if (!installed_)
            return;
        for (int i = 0; i < 3; ++i)
            ::sigaction(kStopSignals[i], &old_[i], nullptr);
    }
    int ReadFd() const { return signalPipe[0]; }
    // A signal that came already, 0 when none.
    static int Pending()
    {
        char byte = 0;
        return signalPipe[0] >= 0 && ::read(signalPipe[0], &byte, 1) == 1 ? int(byte) : 0;
    }

private:
    struct sigaction old_[3] {};
    bool installed_ = false;
};

}  // namespace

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
    if (reason == FailReason::WithWarnings) {
        ++warned_;
        Print(QStringLiteral("varnel: %1: %2").arg(path, ReasonText(reason)));
    } else if (reason != FailReason::None) {
        Fail(path, ReasonText(reason));
    }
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

QStringList TBatch::CollectFiles(const QStringList& inputs, const QString& outDir,
                                 QHash<QString, QString>& outputDirOf)
{
    QStringList files;
    for (const QString& input : inputs) {
        const QFileInfo fi(input);
        if (fi.isDir()) {
            // The tree's PDFs, each folder's in name order as a drop would
            // take them; a subfolder's outputs go into the same subfolder.
            const QDir root(fi.absoluteFilePath());
            QStringList found;
            QDirIterator it(root.path(), {QStringLiteral("*.pdf")}, QDir::Files | QDir::Readable,
                            QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
            while (it.hasNext())
                found << it.next();
            std::sort(found.begin(), found.end());
            for (const QString& pdf : found) {
                const QString sub = root.relativeFilePath(QFileInfo(pdf).path());
                if (sub != QLatin1String("."))
                    outputDirOf.insert(pdf, outDir + QLatin1Char('/') + sub);
                files << pdf;
            }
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

int TBatch::RunWorker(const JobSpec& spec, int stopFd)
{
    int stopSignal = StopSignals::Pending();
    if (stopSignal != 0) {
        // Stopped while the job's tools were written out: nothing ran yet.
        QDir(spec.jobFolder).removeRecursively();
        return stopSignal;
    }
    Thread_Transpage worker(spec, this, this, nullptr);
    QEventLoop loop;
    connect(&worker, &QThread::finished, &loop, &QEventLoop::quit);
    QSocketNotifier notifier(stopFd, QSocketNotifier::Read);
    connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        const int sig = StopSignals::Pending();
        if (sig == 0 || stopSignal != 0)
            return;
        stopSignal = sig;
        Print(QStringLiteral("varnel: stopping: the files in progress are left unconverted"));
        // The converters end and take their partial outputs with them; the
        // worker then removes the job folder and ends.
        worker.Interrupt(SIGTERM);
        StopToolChildren(spec.jobFolder, false);
    });
    worker.start();
    loop.exec();
    worker.wait();
    return stopSignal;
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
    spec.editable = command.editable;
    spec.outputDir = QFileInfo(outDir).absoluteFilePath();
    spec.lanes = std::max(1, QThread::idealThreadCount());
    // Inputs that share a file name would write the same output: the first
    // keeps it, the others fail rather than overwrite it.
    QHash<QString, QString> owner;
    for (const QString& path : CollectFiles(command.inputs, spec.outputDir, spec.outputDirOf)) {
        ++total_;
        const QString out =
            OutputPathFor(spec.kind, NormalizeOutputDir(spec.outputDirOf.value(path, spec.outputDir)), path);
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

    if (total_ == 0) {
        Print(QStringLiteral("varnel: no PDF files to convert"));
        return 2;
    }
    int stopSignal = 0;
    if (!spec.files.isEmpty()) {
        // Caught from before the job folder is made until the job is over.
        StopSignals catcher;
        QString error;
        // A tool this build lacks fails each file as "tool missing".
        if (!PrepareJobFiles(spec, &error, true)) {
            Print(QStringLiteral("varnel: ") + error);
            return 1;
        }
        ShowProgress();
        stopSignal = RunWorker(spec, catcher.ReadFd());
    }
    const QString warned = warned_ > 0 ? QStringLiteral(" (%1 with warnings)").arg(warned_) : QString();
    if (stopSignal != 0) {
        Print(QStringLiteral("Stopped: converted %1 of %2 files%3 into %4")
                  .arg(done_ - failed_)
                  .arg(total_)
                  .arg(warned, spec.outputDir));
        return 128 + stopSignal;
    }
    if (progressLine_) {
        Print(QStringLiteral("Converted %1 of %2 files%3 into %4")
                  .arg(total_ - failed_)
                  .arg(total_)
                  .arg(warned, spec.outputDir));
    }
    return failed_ == 0 ? 0 : 1;
}

}  // namespace varnel
