/*
 * Asks for the password of one protected file and hands the result back as a PasswordAnswer. The
 * constructor lays out the file name, the full path, an optional refusal notice, the masked field
 * and the buttons. Ask runs the dialog modally and reads the widgets afterwards, and
 * AskPasswordDialog wraps both steps around a dialog that lives for a single question.
 */
#include "Unit_Form_Password.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnel {

TForm_Password::TForm_Password(const QString& file, bool refused, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Dialog_Password"));
    setWindowTitle(QStringLiteral("Password needed"));
    auto* layout = new QVBoxLayout(this);

    auto* intro = new QLabel(
        QStringLiteral("%1 is protected by a password. Enter its password to convert it.")
            .arg(QFileInfo(file).fileName()),
        this);
    intro->setWordWrap(true);
    // The whole path, for files of the same name in different folders.
    auto* path = new QLabel(file, this);
    path->setObjectName(QStringLiteral("Label_File"));
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setWordWrap(true);
    Label_Refused = new QLabel(QStringLiteral("That password does not open the file. Try again or skip it."), this);
    Label_Refused->setObjectName(QStringLiteral("Label_Refused"));
    Label_Refused->setStyleSheet(QStringLiteral("color: #b00000;"));
    // The notice is always created and only its visibility depends on refused, so the first
    // question for a file does not claim that a password failed.
    Label_Refused->setVisible(refused);

    Edit_Password = new QLineEdit(this);
    Edit_Password->setObjectName(QStringLiteral("Edit_Password"));
    Edit_Password->setEchoMode(QLineEdit::Password);
    Edit_Password->setAccessibleName(QStringLiteral("Password"));
    Check_SameForAll =
        new QCheckBox(QStringLiteral("&Same answer for the other files of this job that need a password"), this);
    Check_SameForAll->setObjectName(QStringLiteral("Check_SameForAll"));

    auto* buttons = new QDialogButtonBox(this);
    Button_Open = buttons->addButton(QStringLiteral("&Open"), QDialogButtonBox::AcceptRole);
    Button_Skip = buttons->addButton(QStringLiteral("S&kip file"), QDialogButtonBox::RejectRole);
    Button_Open->setObjectName(QStringLiteral("Button_Open"));
    Button_Skip->setObjectName(QStringLiteral("Button_Skip"));
    Button_Open->setDefault(true);
    // An empty password is no password: it cannot open the file.
    Button_Open->setEnabled(false);
    // Follows each edit, so Open is disabled again when the field is emptied.
    connect(Edit_Password, &QLineEdit::textChanged, this,
            [this](const QString& text) { Button_Open->setEnabled(!text.isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    layout->addWidget(intro);
    layout->addWidget(path);
    layout->addWidget(Label_Refused);
    layout->addWidget(Edit_Password);
    layout->addWidget(Check_SameForAll);
    layout->addWidget(buttons);
    Edit_Password->setFocus();
}

PasswordAnswer TForm_Password::Ask()
{
    PasswordAnswer answer;
    // exec runs first and blocks, so the field is read only after the dialog has closed. Skip, Esc
    // and closing the window all count as a skip, and so does an accepted but empty field.
    answer.skip = exec() != QDialog::Accepted || Edit_Password->text().isEmpty();
    // Read for a skip too, so that one ticked skip can stand for the other files.
    answer.sameForAll = Check_SameForAll->isChecked();
    // On a skip the password stays at its default; otherwise it is passed on as UTF-8 bytes.
    if (!answer.skip)
        answer.password = Edit_Password->text().toUtf8();
    // The text leaves the field, so that the dialog holds no copy of it.
    Edit_Password->clear();
    return answer;
}

PasswordAnswer AskPasswordDialog(QWidget* parent, const QString& file, bool refused)
{
    TForm_Password dialog(file, refused, parent);
    return dialog.Ask();
}

}  // namespace varnel
