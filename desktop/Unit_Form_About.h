// The About window: version, home page and support address.
#pragma once

#include <QDialog>

#include "Unit_WindowDrag.h"

class QLabel;

namespace varnel {

class TPictureButton;

class TForm_About : public QDialog {
    Q_OBJECT
public:
    explicit TForm_About(QWidget* parent = nullptr);

    // Centres the window on `owner` and shows it modally.
    void ShowModalOver(QWidget* owner);

    QLabel* Image_AboutBackground;
    TPictureButton* TButton_AB_About;
    TPictureButton* TButton_AB_OK;
    QLabel* Label_Version;
    QLabel* Label3;
    QLabel* Label_Home;
    QLabel* Label2;
    QLabel* Label_EMail;
    QLabel* Label_Notice;

    void FormCreate();
    void TButton_AB_AboutClick();
    void Label_HomeClick(QLabel* sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowDrag drag_;
};

}  // namespace varnel
