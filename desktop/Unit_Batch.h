// Batch conversion without a window: the job of the desktop program, run
// from the command line over files and folders, a converter per core.
#pragma once

#include "Unit_CommandLine.h"
#include "Unit_PasswordFile.h"
#include "Unit_Thread_Transpage.h"

#include <QObject>
#include <QHash>
#include <QSet>
#include <QString>

#include <cstdio>

namespace varnel {

class TBatch : public QObject, public JobHost {
    Q_OBJECT
public:
    // Failure lines go to `err`; a progress line too when `progressLine`.
    TBatch(FILE* err, bool progressLine, QObject* parent = nullptr);

    // Runs the whole batch and returns the exit status: 0 all converted
    // (some perhaps with warnings), 1 some failed, 2 no PDF file found or
    // nothing could be started, 128 + the signal number when SIGINT, SIGTERM
    // or SIGHUP stopped it (the files in progress are then left without
    // output, and the job folder is removed).
    int Run(const CommandLine& command);

    // JobHost, on this object's thread on the worker's behalf.
    void ShowBusy() override {}
    void MarkConverted(const QString& path, FailReason reason) override;
    void MarkSkipped(const QString& path) override;
    void HideBusy() override {}
    void ShowCompleted() override {}
    void SetConverting(bool) override {}
    // The password file's password, once: a refused one fails the file.
    PasswordAnswer AskPassword(const QString& path, bool refused) override;

private:
    // The PDF files named by the inputs, folders with all their subfolders;
    // a file found in a subfolder gets its output in the same subfolder of
    // `outDir` (in outputDirOf).
    QStringList CollectFiles(const QStringList& inputs, const QString& outDir, QHash<QString, QString>& outputDirOf);
    // Runs the worker until it ends or a stop signal comes (readable on
    // `stopFd`); returns the signal, 0 when none came.
    int RunWorker(const JobSpec& spec, int stopFd);
    void Fail(const QString& path, const QString& reason);
    void ShowProgress();
    void Print(const QString& line);

    FILE* err_;
    bool progressLine_;
    int total_ = 0;
    int done_ = 0;
    int failed_ = 0;
    PasswordFile passwords_;
    int warned_ = 0;
};

}  // namespace varnel
