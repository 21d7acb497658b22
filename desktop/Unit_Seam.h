// Message boxes, the password dialog and shell calls go through this seam so that tests can see
// and answer them instead of blocking on a modal dialog or starting a browser.
#pragma once

#include "Unit_PasswordAnswer.h"

#include <QString>
#include <functional>

class QWidget;

namespace varnel {

enum class MessageKind { Information, Warning, Question };

struct MessageSeam {
    // Returns true for OK/Yes, false for No.
    std::function<bool(QWidget* parent, MessageKind kind, const QString& text)> show;
    // Hands a URL (http or mailto) to the desktop's default program; false
    // when none took it.
    std::function<bool(const QString& url)> openUrl;
    // Asks for the password of `file`; `refused` when one was tried already.
    std::function<PasswordAnswer(QWidget* parent, const QString& file, bool refused)> askPassword;
};

// The seam in use; defaults to real QMessageBox and QDesktopServices.
MessageSeam& Seam();
void ResetSeam();

void ShowInformation(QWidget* parent, const QString& text);
void ShowWarning(QWidget* parent, const QString& text);
bool AskYesNo(QWidget* parent, const QString& text);
// Opens the URL; when no program takes it, a message over `parent` gives
// the address, so that the user can still reach it.
void OpenUrl(QWidget* parent, const QString& url);
PasswordAnswer AskForPassword(QWidget* parent, const QString& file, bool refused);

}  // namespace varnel
