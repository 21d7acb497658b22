// Message boxes and shell calls go through this seam so that tests can see
// and answer them instead of blocking on a modal dialog or starting a browser.
#pragma once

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

}  // namespace varnel
