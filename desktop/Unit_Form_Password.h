// The password dialog: asks for the password of one file, naming it, with a
// masked field and a choice to use the answer for the rest of the job.
#pragma once

#include "Unit_PasswordAnswer.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace varnel {

class TForm_Password : public QDialog {
    Q_OBJECT
public:
    // `refused`: a password was tried on this file and did not open it.
    TForm_Password(const QString& file, bool refused, QWidget* parent = nullptr);

    QLineEdit* Edit_Password;
    QCheckBox* Check_SameForAll;
    QPushButton* Button_Open;
    QPushButton* Button_Skip;
    QLabel* Label_Refused;

    // Shows the dialog modally and returns the user's answer; closing the
    // dialog skips the file.
    PasswordAnswer Ask();
};

// The real dialog, as the message seam uses it.
PasswordAnswer AskPasswordDialog(QWidget* parent, const QString& file, bool refused);

}  // namespace varnel
