// The conversion job's worker: converts every listed PDF through the bridge,
// reports each file back to the window and drives the progress bar.
#pragma once

#include "Unit_FailReason.h"
#include "Unit_PasswordAnswer.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <QHash>

#include <atomic>
#include <mutex>

namespace varnel {

class Thread_StretchImageProgress;
class TranspageBridge;

enum ConvertKind { KindNone = 0, KindWord = 1, KindRtf = 2, KindHtml = 3, KindFlash = 4, KindText = 5 };

// The kind named by the output-type text: the first of ".Doc", ".Rtf",
// ".Html", ".Txt", ".Swf" found in it (case-sensitive); KindNone otherwise.
ConvertKind KindFromTypeText(const QString& text);
// Carried tool resource and the file name it is written under.
QString ToolResourceFor(ConvertKind kind);
QString ToolFileFor(ConvertKind kind);

// The output folder as typed, with a trailing "/" added when missing.
QString NormalizeOutputDir(const QString& typed);
// "~" or "~/..." at the start of a typed folder names the home folder, as
// in a shell; other text is returned unchanged.
QString ExpandHome(const QString& typed);
// For HTML the folder the pages go into; for the others the output file.
// `outputDir` ends in "/".
QString OutputPathFor(ConvertKind kind, const QString& outputDir, const QString& inputPath);
// For HTML the output base handed to the converter inside that folder.
QString HtmlBaseFor(const QString& htmlFolder);

// Progress: with `steps` pixels on the bar and `n` files, the divisor `per`
// and the pixels to add after file `i` (0 = no step).
int ProgressPer(int n, int steps);
int ProgressStepAfter(int i, int n, int steps, int per);

// Texts written into the list for each finished file.
inline const QString kSuccessPrefix = QStringLiteral("Convert success ");
inline const QString kFailurePrefix = QStringLiteral("Convert failed ");
// "Convert success PATH", or "Convert failed (REASON) PATH": the reason
// first, so that a long path cut at the list's edge does not hide it.
QString ResultLine(const QString& path, FailReason reason);

// The window side of a job: the calls the worker makes on the interface
// thread, and the flag it keeps while it runs.
class JobHost {
public:
    virtual ~JobHost() = default;
    virtual void ShowBusy() = 0;
    // `path` is the file's entry in the job's list; None means converted.
    virtual void MarkConverted(const QString& path, FailReason reason) = 0;
    // A listed file that was gone when its turn came.
    virtual void MarkSkipped(const QString& path) { (void)path; }
    // `path` needs a password; `refused` when one was tried on it already.
    // Not asked again for a file once it answers skip.
    virtual PasswordAnswer AskPassword(const QString& path, bool refused)
    {
        (void)path;
        (void)refused;
        return {};
    }
    virtual void HideBusy() = 0;
    virtual void ShowCompleted() = 0;
    virtual void SetConverting(bool on) = 0;
};

struct JobSpec {
    QString converterPath;
    QString bridgePath;
    QString jobFolder;  // private folder holding the two extracted files
    QString outputDir;  // as typed
    // Files whose output goes into another folder than outputDir (a
    // subfolder mirrored from the input tree), by their path in `files`.
    QHash<QString, QString> outputDirOf;
    QStringList files;  // copy of the window's list taken at Start
    ConvertKind kind = KindNone;
    // Word and RTF: text easy to change (flowing paragraphs, real tables)
    // instead of the exact page layout.
    bool editable = false;
    int lanes = 1;  // files converted at the same time, one converter each
};

// Makes the job's private folder and writes the bridge and the kind's
// converter into it, filling the paths of `spec`. On failure the folder is
// gone again and `error` says which file could not be written; with
// `keepGoing` a missing tool does not stop it: the job then reports every
// file as "tool missing".
bool PrepareJobFiles(JobSpec& spec, QString* error, bool keepGoing = false);

class Thread_Transpage : public QThread {
    Q_OBJECT
public:
    // `hostObject` is the QObject living on the interface thread that the
    // synchronised calls run on; `host` is its JobHost face.
    Thread_Transpage(JobSpec spec, JobHost* host, QObject* hostObject, Thread_StretchImageProgress* progress,
                     QObject* parent = nullptr);

    // Asks the job to end after the current file, without the completion
    // message. Safe from any thread.
    void RequestStop() { stop_ = true; }
    // Ends the job now: the running converters get `signal` (through the
    // bridge) and remove their partial outputs, no other file is started,
    // and the unfinished files are not reported. False when the bridge
    // cannot stop converters (not loaded, or an older build without the
    // stop); the caller then ends them itself. Safe from any thread.
    bool Interrupt(int signal);
    const JobSpec& Spec() const { return spec_; }

protected:
    void run() override;

private:
    // Runs `f` on the interface thread and waits for it.
    template <typename F>
    void Synchronize(F f);
    FailReason ConvertOne(TranspageBridge& bridge, const QString& path);
    // ConvertOne, and again with passwords while the file needs one.
    FailReason ConvertWithPasswords(TranspageBridge& bridge, const QString& path);
    PasswordAnswer NextPassword(const QString& path, bool refused, bool& sharedTried);
    // One lane: takes the next file from the list until none is left.
    void RunLane(TranspageBridge& bridge, int steps, int per);

    JobSpec spec_;
    JobHost* host_;
    QObject* hostObject_;
    Thread_StretchImageProgress* progress_;
    std::atomic<bool> stop_{false};
    std::mutex bridgeStopLock_;
    void (*bridgeStop_)(int) = nullptr;  // the loaded bridge's stop, under the lock
    int interruptSignal_ = 0;            // under the lock
    std::atomic<int> next_{0};
    // Output folders this job made (mirrored subfolders of a batch); those
    // still empty at the end, after a stop or failures, are removed.
    std::mutex madeFoldersLock_;
    QStringList madeFolders_;
    void NoteFoldersToMake(const QString& folder);
    void RemoveEmptyMadeFolders();
    // One password question at a time; the answer kept for all files.
    std::mutex askMutex_;
    PasswordAnswer shared_;
    bool haveShared_ = false;
};

// Kinds whose converters can be given a password without a command line.
bool KindTakesPassword(ConvertKind kind);

}  // namespace varnel
