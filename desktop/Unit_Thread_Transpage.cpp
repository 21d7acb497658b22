/*
 * Runs a conversion job on a worker thread. PrepareJobFiles first writes the bridge and one
 * converter into a private folder; run() then loads the bridge and starts lanes that draw file
 * indexes from the shared counter next_. A lane converts its file, reports the result through a
 * blocking call on the interface thread and steps the progress bar. stop_ ends the lanes between
 * files, while Interrupt also signals running converters through bridgeStop_. Teardown keeps a
 * fixed order: lanes joined, empty folders removed, stop pointer cleared, bridge unloaded, job
 * files deleted.
 */
#include "Unit_Thread_Transpage.h"

#include "Unit_Bridge.h"
#include "Unit_Func_Other.h"
#include "Unit_Thread_StretchImageProgress.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <thread>
#include <vector>

namespace varnel {

ConvertKind KindFromTypeText(const QString& text)
{
    static const struct {
        const char* selector;
        ConvertKind kind;
    } table[] = {{".Doc", KindWord}, {".Rtf", KindRtf}, {".Html", KindHtml}, {".Txt", KindText}, {".Swf", KindFlash}};
    for (const auto& row : table)
        if (text.contains(QLatin1String(row.selector), Qt::CaseSensitive))
            return row.kind;
    return KindNone;
}

// Word and RTF share one tool. KindNone gives an empty name here and in ToolFileFor.
QString ToolResourceFor(ConvertKind kind)
{
    switch (kind) {
    case KindWord:
    case KindRtf: return QStringLiteral("WORDMILL");
    case KindHtml: return QStringLiteral("PDF2HTM");
    case KindText: return QStringLiteral("PDF2TEXT");
    case KindFlash: return QStringLiteral("PDF2SWF");
    default: return {};
    }
}

QString ToolFileFor(ConvertKind kind)
{
    switch (kind) {
    case KindWord:
    case KindRtf: return QStringLiteral("wordmill");
    case KindHtml: return QStringLiteral("pdf2htm");
    case KindText: return QStringLiteral("pdf2text");
    case KindFlash: return QStringLiteral("pdf2swf");
    default: return {};
    }
}

QString NormalizeOutputDir(const QString& typed)
{
    return typed.endsWith(QLatin1Char('/')) ? typed : typed + QLatin1Char('/');
}

QString OutputPathFor(ConvertKind kind, const QString& outputDir, const QString& inputPath)
{
    // With no slash lastIndexOf gives -1, so the whole text is the name. The input's extension
    // stays: "/in/a.pdf" becomes "a.pdf.DOC" in the output folder, or the folder "a_pdf" for HTML.
    const QString name = inputPath.mid(inputPath.lastIndexOf(QLatin1Char('/')) + 1);
    switch (kind) {
    case KindWord: return outputDir + name + QStringLiteral(".DOC");
    case KindRtf: return outputDir + name + QStringLiteral(".RTF");
    case KindText: return outputDir + name + QStringLiteral(".TXT");
    case KindFlash: return outputDir + name + QStringLiteral(".SWF");
    case KindHtml: {
        QString folder = name;
        folder.replace(QLatin1Char('.'), QLatin1Char('_'));
        return outputDir + folder;
    }
    default: return {};
    }
}

QString ExpandHome(const QString& typed)
{
    if (typed == QLatin1String("~"))
        return QDir::homePath();
    // mid(1) keeps the slash, so "~/x" becomes the home path plus "/x". A form such as "~name" is
    // left unchanged.
    if (typed.startsWith(QLatin1String("~/")))
        return QDir::homePath() + typed.mid(1);
    return typed;
}

QString HtmlBaseFor(const QString& htmlFolder) { return htmlFolder + QStringLiteral("/Html"); }

int ProgressPer(int n, int steps)
{
    // Pixels per file when files are few, files per pixel when they are many: 12 files on 290
    // pixels give 24, 700 files give 2. Without files or a bar it is 0, which ProgressStepAfter
    // turns into no step.
    if (n <= 0 || steps <= 0)
        return 0;
    return n > steps ? n / steps : steps / n;
}

int ProgressStepAfter(int i, int n, int steps, int per)
{
    if (n < steps)
        return per;
    // Testing per first avoids a division by zero when there is no bar. With 700 files and per 2,
    // files 0, 2, 4 and so on add one pixel each.
    return (per > 0 && i % per == 0) ? 1 : 0;
}

Thread_Transpage::Thread_Transpage(JobSpec spec, JobHost* host, QObject* hostObject,
                                   Thread_StretchImageProgress* progress, QObject* parent)
    : QThread(parent), spec_(std::move(spec)), host_(host), hostObject_(hostObject), progress_(progress)
{
}

template <typename F>
void Thread_Transpage::Synchronize(F f)
{
    // The caller sleeps until f has run, so f may use the caller's locals. It must not be called
    // on the thread of hostObject_, where it would wait for itself, and that thread has to keep
    // handling events while the job runs.
    QMetaObject::invokeMethod(hostObject_, f, Qt::BlockingQueuedConnection);
}

namespace {
// True when the converter left a non-empty output written during this call.
bool FreshOutput(const QString& path, const QDateTime& since)
{
    // The time test keeps an output of an earlier run from passing as this one's. ConvertOne sets
    // since two seconds back: a file written at 5.9 s but stamped 5 still passes when the call
    // began at 5.7, as the limit is then 3.7.
    const QFileInfo fi(path);
    return fi.isFile() && fi.size() > 0 && fi.lastModified() >= since;
}

// The bridge's outcome, where it has one, says which exit status of its
// converter means "converted with warnings".
void ApplyOutcome(TranspageBridge& bridge, ConverterRun& run)
{
    if (bridge.LastOutcome && bridge.LastOutcome() == OutcomeWithWarnings) {
        run.exitStatus = 0;
        run.warnings = true;
    }
}

bool FreshHtmlOutput(const QString& folder, const QDateTime& since)
{
    // The pattern matches the base name that HtmlBaseFor hands to the converter; one fresh,
    // non-empty file is enough.
    const auto entries = QDir(folder).entryInfoList({QStringLiteral("Html*")}, QDir::Files);
    for (const QFileInfo& fi : entries)
        if (fi.size() > 0 && fi.lastModified() >= since)
            return true;
    return false;
}
}  // namespace

FailReason Thread_Transpage::ConvertOne(TranspageBridge& bridge, const QString& path)
{
    if (!bridge.IsLoaded())
        return FailReason::ToolMissing;
    const QString outDir = NormalizeOutputDir(spec_.outputDirOf.value(path, spec_.outputDir));
    const QString out = OutputPathFor(spec_.kind, outDir, path);
    // HTML pages go into a folder of their own, which the bridge makes only
    // when the pages are there.
    const QString folder = outDir;
    // Noted before the checks and the conversion, because a folder created by then would no longer
    // count as missing and would not be tidied up at the end.
    NoteFoldersToMake(folder);
    if (!FolderWritable(folder))
        return FailReason::OutputNotWritable;
    if (spec_.kind == KindHtml && QFileInfo::exists(out) && !FolderWritable(out))
        return FailReason::OutputNotWritable;
    // The encoded names are held in locals because the bridge gets bare pointers into them, which
    // must stay valid through the call.
    const QByteArray conv = QFile::encodeName(spec_.converterPath);
    const QByteArray in = QFile::encodeName(path);
    const QByteArray target = QFile::encodeName(spec_.kind == KindHtml ? HtmlBaseFor(out) : out);
    // File times may be coarser than the clock: allow for that.
    const QDateTime since = QDateTime::currentDateTime().addSecs(-2);

    ConverterRun run;
    int result = 0;
    switch (spec_.kind) {
    case KindWord:
    case KindRtf:
        // Without the extended export an editable job falls back to the plain Word conversion.
        if (spec_.editable && bridge.ConvertPdfToWordEx)
            result = bridge.ConvertPdfToWordEx(conv.constData(), in.constData(), target.constData(), WordEditable);
        else
            result = bridge.ConvertPdfToWord(conv.constData(), in.constData(), target.constData());
        break;
    case KindText: result = bridge.ConvertPdfToText(conv.constData(), in.constData(), target.constData(), 0, 0); break;
    case KindFlash:
        result = bridge.ConvertPdfToSwf(conv.constData(), in.constData(), target.constData(), 0, 0, 0, 2);
        break;
    case KindHtml:
        // This export returns the converter's own exit code (minus the signal
        // number for a signal), so 0 alone does not tell whether it started.
        result = bridge.ConvertPdfToHtml(conv.constData(), in.constData(), target.constData(), 0, 0, 0);
        // A result of 0 counts as started unless LastExitStatus exists and is not 0: 0 with status
        // 127 means not started. In the next line any signal, such as -9, becomes -1.
        run.started = result != 0 || !bridge.LastExitStatus || bridge.LastExitStatus() == 0;
        run.exitStatus = result < 0 ? -1 : result;
        run.wroteOutput = FreshHtmlOutput(out, since);
        ApplyOutcome(bridge, run);
        return DiagnoseRun(run, path, folder);
    default: return FailReason::ToolMissing;
    }
    // For the other kinds the result tells only whether the converter started; its exit status is
    // fetched separately and taken as 0 if the bridge does not offer it.
    run.started = result != 0;
    run.exitStatus = bridge.LastExitStatus ? bridge.LastExitStatus() : 0;
    run.wroteOutput = FreshOutput(out, since);
    ApplyOutcome(bridge, run);
    return DiagnoseRun(run, path, folder);
}

void Thread_Transpage::NoteFoldersToMake(const QString& folder)
{
    QStringList missing;
    // Walks up to the first folder that exists: for "/out/a/b" with only "/out" present it notes
    // "/out/a/b" and "/out/a". cleanPath drops the trailing slash, without which path() would
    // return the same folder instead of its parent. The test for up == d ends the walk at a root.
    for (QString d = QDir::cleanPath(folder); !d.isEmpty() && !QFileInfo::exists(d);) {
        missing << d;
        const QString up = QFileInfo(d).path();
        if (up == d)
            break;
        d = up;
    }
    if (missing.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(madeFoldersLock_);
    madeFolders_ << missing;
}

void Thread_Transpage::RemoveEmptyMadeFolders()
{
    std::lock_guard<std::mutex> lock(madeFoldersLock_);
    // Lanes may have noted the same folder before either converter made it.
    madeFolders_.removeDuplicates();
    // Deepest first, so that a parent left empty by its child goes too;
    // rmdir leaves a folder that holds anything.
    std::sort(madeFolders_.begin(), madeFolders_.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& d : madeFolders_)
        QDir().rmdir(d);
    madeFolders_.clear();
}

void Thread_Transpage::RunLane(TranspageBridge& bridge, int steps, int per)
{
    const int n = int(spec_.files.size());
    // The atomic increment gives each index to one lane only. An index drawn after a stop is
    // dropped and its file goes unreported.
    for (int i = next_++; i < n && !stop_; i = next_++) {
        const QString path = spec_.files.at(i);
        if (!QFileInfo(path).isFile()) {
            Synchronize([this, path] { host_->MarkSkipped(path); });
            continue;
        }
        const FailReason reason = ConvertWithPasswords(bridge, path);
        if (stop_)
            break;
        Synchronize([this, path, reason] { host_->MarkConverted(path, reason); });
        if (progress_) {
            // The step depends on the file's index, not on the order of finishing, so the total is
            // the same with several lanes.
            const int px = ProgressStepAfter(i, n, steps, per);
            if (px > 0)
                progress_->Step(px);
        }
    }
}

bool Thread_Transpage::Interrupt(int signal)
{
    // The lock keeps the library loaded during the call below: run() clears bridgeStop_ under it
    // before unloading. The signal is stored even when false is returned, so run() can deliver it
    // once the bridge is loaded.
    std::lock_guard<std::mutex> lock(bridgeStopLock_);
    interruptSignal_ = signal;
    stop_ = true;
    if (!bridgeStop_)
        return false;
    bridgeStop_(signal);
    return true;
}

void Thread_Transpage::run()
{
    Synchronize([this] { host_->SetConverting(true); });
    const int steps = progress_ ? progress_->GetMaxWidth() : 0;

    TranspageBridge bridge;
    // Without the bridge nothing can be converted: every file is then
    // reported as failed rather than the job ending silently.
    bridge.Load(spec_.bridgePath);
    {
        std::lock_guard<std::mutex> lock(bridgeStopLock_);
        bridgeStop_ = bridge.Stop;
        // An interrupt that came while the bridge was loading.
        if (stop_ && interruptSignal_ && bridgeStop_)
            bridgeStop_(interruptSignal_);
    }

    // A folder that does not exist yet (the desktop folder on a fresh
    // account, say) is made, so that the converters can write into it.
    if (!spec_.outputDir.isEmpty() && !QFileInfo(spec_.outputDir).isDir())
        QDir().mkpath(spec_.outputDir);

    const int n = int(spec_.files.size());
    const int per = ProgressPer(n, steps);
    Synchronize([this] { host_->ShowBusy(); });

    // Each lane runs one converter at a time; the bridge's exit status is
    // kept per thread, so lanes do not see each other's.
    std::vector<std::thread> lanes;
    // Counting starts at 1 because this thread is a lane itself: 4 lanes for 2 files start one
    // extra thread. The lanes borrow bridge, steps and per by reference, so they must be joined
    // before run() goes on.
    for (int k = 1; k < std::min(spec_.lanes, n); ++k)
        lanes.emplace_back([&] { RunLane(bridge, steps, per); });
    RunLane(bridge, steps, per);
    for (std::thread& t : lanes)
        t.join();
    RemoveEmptyMadeFolders();

    {
        std::lock_guard<std::mutex> lock(bridgeStopLock_);
        // A stop stays in force in the library until lifted.
        if (bridgeStop_)
            bridgeStop_(0);
        bridgeStop_ = nullptr;
    }
    bridge.Unload();
    if (progress_) {
        // Skipped files and rounding leave the bar short: a finished job
        // shows a full one.
        if (stop_)
            progress_->Finish();
        else
            progress_->FinishFull();
    }
    QFile::remove(spec_.converterPath);
    QFile::remove(spec_.bridgePath);
    RemoveJobFolder(spec_.jobFolder);
    Synchronize([this] { host_->HideBusy(); });
    Synchronize([this] { host_->SetConverting(false); });
    if (!stop_)
        Synchronize([this] { host_->ShowCompleted(); });
}

bool PrepareJobFiles(JobSpec& spec, QString* error, bool keepGoing)
{
    RemoveAbandonedJobFolders(GetTempDir());
    spec.jobFolder = MakeJobFolder(GetTempDir());
    if (spec.jobFolder.isEmpty()) {
        if (error)
            *error = QStringLiteral("Varnel cannot create a working folder in the temporary folder.");
        return false;
    }
    spec.bridgePath = spec.jobFolder + QStringLiteral("/libtranspage.so");
    spec.converterPath = spec.jobFolder + QLatin1Char('/') + ToolFileFor(spec.kind);
    // The converter is not extracted when the bridge fails. With keepGoing the folder and paths
    // stay, and the job still runs; only a missing job folder fails in both modes.
    const bool ok = ExtractResourceToFile(QStringLiteral("TRANSPAGE"), spec.bridgePath, error) &&
                    ExtractResourceToFile(ToolResourceFor(spec.kind), spec.converterPath, error);
    if (!ok && !keepGoing) {
        RemoveJobFolder(spec.jobFolder);
        spec.jobFolder.clear();
        return false;
    }
    return true;
}

QString ResultLine(const QString& path, FailReason reason)
{
    if (reason == FailReason::None)
        return kSuccessPrefix + path;
    // A file with warnings keeps the success prefix, so a test on the prefix counts it as
    // converted: "Convert success (REASON) /in/a.pdf".
    if (reason == FailReason::WithWarnings)
        return kSuccessPrefix + QLatin1Char('(') + ReasonText(reason) + QStringLiteral(") ") + path;
    return kFailurePrefix + QLatin1Char('(') + ReasonText(reason) + QStringLiteral(") ") + path;
}

}  // namespace varnel
