// Batch conversion without a window: the job of the desktop program, run
// from the command line over files and folders, a converter per core.
#pragma once

#include "Unit_CommandLine.h"
#include "Unit_PasswordFile.h"
#include "Unit_Thread_Transpage.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <cstdio>

namespace varnel {

class TBatch : public QObject, public JobHost {
    Q_OBJECT
public:
    // Failure lines go to `err`; a progress line too when `progressLine`.
    TBatch(FILE* err, bool progressLine, QObject* parent = nullptr);

    // Runs the whole batch and returns the exit status: 0 all converted,
    // 1 some failed, 2 nothing could be started.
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
    // The PDF files named by the inputs, folders opened one level deep.
    QStringList CollectFiles(const QStringList& inputs);
    void Fail(const QString& path, const QString& reason);
    void ShowProgress();
    void Print(const QString& line);

    FILE* err_;
    bool progressLine_;
    int total_ = 0;
    int done_ = 0;
    int failed_ = 0;
    PasswordFile passwords_;
};

}  // namespace varnel
