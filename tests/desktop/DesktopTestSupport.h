// Shared helpers for the desktop tests: a recorder behind the message-box
// seam and small file helpers.
#pragma once

#include "Unit_Seam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

struct SeamRecorder {
    QStringList texts;
    QList<varnel::MessageKind> kinds;
    QStringList urls;
    bool answer = true;     // answer to Yes/No questions
    bool urlOpens = true;  // whether a program takes the URLs handed over
    std::function<void(const QString&)> onShow;
    // Password questions as "FILE NAME" or "FILE NAME refused", answered in
    // turn from passwordAnswers, then by skipping.
    QStringList passwordAsks;
    QList<varnel::PasswordAnswer> passwordAnswers;

    SeamRecorder()
    {
        varnel::Seam().show = [this](QWidget*, varnel::MessageKind kind, const QString& text) {
            texts << text;
            kinds << kind;
            if (onShow)
                onShow(text);
            return kind == varnel::MessageKind::Question ? answer : true;
        };
        varnel::Seam().openUrl = [this](const QString& url) {
            urls << url;
            return urlOpens;
        };
        varnel::Seam().askPassword = [this](QWidget*, const QString& file, bool refused) {
            passwordAsks << QFileInfo(file).fileName() + (refused ? QStringLiteral(" refused") : QString());
            return passwordAnswers.isEmpty() ? varnel::PasswordAnswer{} : passwordAnswers.takeFirst();
        };
    }
    ~SeamRecorder() { varnel::ResetSeam(); }
};

// Runs `f` on the next modal window that opens, once it has the keyboard,
// while the code that opened it waits in its own event loop.
inline void OnNextModal(std::function<void(QWidget*)> f)
{
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, f] {
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* focus = QApplication::focusWidget();
        if (!modal || !modal->isActiveWindow() || !focus || focus->window() != modal)
            return;
        poll->stop();
        poll->deleteLater();
        f(modal);
    });
    poll->start();
}

inline QString WriteFile(const QString& path, const QByteArray& data = "%PDF-1.4\n%%EOF\n")
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
    return path;
}

// Every entry of a folder, recursively, relative to it.
inline QStringList Leftovers(const QString& folder)
{
    QStringList out;
    QDir d(folder);
    for (const QString& e : d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        out << e;
        if (QFileInfo(d.filePath(e)).isDir())
            for (const QString& sub : Leftovers(d.filePath(e)))
                out << e + QLatin1Char('/') + sub;
    }
    return out;
}
