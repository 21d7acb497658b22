/*
 * Routes message boxes, the password dialog and URL opening through one replaceable set of
 * functions. The free functions at the end call whatever Seam() holds at that moment, so a
 * replaced member takes effect from the next call. ResetSeam puts the real dialogs back.
 */
#include "Unit_Seam.h"

#include "Unit_Form_Password.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace varnel {

namespace {
MessageSeam RealSeam()
{
    MessageSeam s;
    s.show = [](QWidget* parent, MessageKind kind, const QString& text) {
        const QString title = QStringLiteral("Varnel");
        switch (kind) {
        case MessageKind::Information:
            QMessageBox::information(parent, title, text, QMessageBox::Ok);
            return true;
        case MessageKind::Warning:
            QMessageBox::warning(parent, title, text, QMessageBox::Ok);
            return true;
        case MessageKind::Question: {
            // Warning icon with Yes and No, as the quit question asks.
            QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No, parent);
            // Enter on the untouched box thus answers No, and any result other than Yes counts as
            // No.
            box.setDefaultButton(QMessageBox::No);
            return box.exec() == QMessageBox::Yes;
        }
        }
        // Reached only for a value outside the enum, since each case returns.
        return false;
    };
    s.openUrl = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
    s.askPassword = AskPasswordDialog;
    return s;
}
}  // namespace

// Built on first use and returned by reference, so callers can assign to single members.
MessageSeam& Seam()
{
    static MessageSeam seam = RealSeam();
    return seam;
}

// Assigns into the same object, so references obtained from Seam() stay valid.
void ResetSeam() { Seam() = RealSeam(); }

void ShowInformation(QWidget* parent, const QString& text) { Seam().show(parent, MessageKind::Information, text); }
void ShowWarning(QWidget* parent, const QString& text) { Seam().show(parent, MessageKind::Warning, text); }
bool AskYesNo(QWidget* parent, const QString& text) { return Seam().show(parent, MessageKind::Question, text); }
void OpenUrl(QWidget* parent, const QString& url)
{
    // The message appears only when opening failed. For a mail link the seven characters of
    // "mailto:" are cut off, so the user sees the bare address.
    if (Seam().openUrl(url))
        return;
    const QString mail = QStringLiteral("mailto:");
    if (url.startsWith(mail))
        ShowInformation(parent, QStringLiteral("No mail program could be opened. Please write to %1.").arg(url.mid(mail.size())));
    else
        ShowInformation(parent, QStringLiteral("No web browser could be opened. The home page is at %1").arg(url));
}
PasswordAnswer AskForPassword(QWidget* parent, const QString& file, bool refused)
{
    return Seam().askPassword(parent, file, refused);
}

}  // namespace varnel
