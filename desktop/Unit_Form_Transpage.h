// The main window: drop PDFs on the list, pick an output kind and folder,
// press Start.
#pragma once

#include "Unit_Form_About.h"
#include "Unit_Seam.h"
#include "Unit_Thread_Transpage.h"

#include <QDir>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <atomic>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMovie;
class QToolButton;

namespace varnel {

class TPictureButton;
class Thread_StretchImageProgress;

// The message at the end of a job: the familiar thanks when every file that
// ran converted cleanly; otherwise how many converted, how many of those
// with warnings, and how many failed.
QString CompletionMessage(int converted, int withWarnings, int failed);

// Where the folder picker opens for the folder typed in the box: that folder
// with "~" expanded, or, while it does not exist yet, the nearest folder
// above it that does; the home folder for an empty box.
QString PickerStartFolder(const QString& typed);

// Folder box: a text field with a browse button opening the folder picker.
class TDirectoryEdit : public QWidget {
    Q_OBJECT
public:
    explicit TDirectoryEdit(QWidget* parent = nullptr);
    QString Text() const;
    void SetText(const QString& text);
    QLineEdit* Edit() const { return edit_; }
    QToolButton* BrowseButton() const { return browse_; }

private:
    void Browse();
    QLineEdit* edit_;
    QToolButton* browse_;
};

class TForm_Transpage : public QWidget, public JobHost {
    Q_OBJECT
public:
    explicit TForm_Transpage(QWidget* parent = nullptr);
    ~TForm_Transpage() override;

    void SetAboutWindow(TForm_About* about) { aboutWindow_ = about; }

    // Window state.
    QStringList FileList;
    std::atomic<bool> Converting{false};
    TPictureButton* SelectedButton = nullptr;

    // Controls, named as the form designer names them.
    QLabel* Image_GUIBackupground;
    TPictureButton* TButton_ConvertWord;
    TPictureButton* TButton_ConvertHtml;
    TPictureButton* TButton_ConvertTxt;
    TPictureButton* TButton_ConvertRtf;
    TPictureButton* TButton_ConvertSwf;
    QLabel* Label_ShowConvertWTip;
    QLabel* Label_ShowConvertHTip;
    QLabel* Label_ShowConvertTTip;
    QLabel* Label_ShowConvertRTip;
    QLabel* Label_ShowConvertFTip;
    TDirectoryEdit* DEdit_OutputDirs;
    QComboBox* CBox_ConvertType;
    // Word and RTF only: text easy to change instead of the exact layout.
    QCheckBox* CheckBox_Editable;
    QListWidget* ListBox_FilePath;
    QLabel* Panel_DragDropTip;
    QLabel* Panel_ShowConvertModeTip;
    QWidget* Panel_ShowConvert;
    QLabel* GIFAnimator_Convert;
    QMovie* BusyMovie;
    QWidget* Panel_ProgressBackgound;
    QLabel* Image_StartProgress;
    QLabel* Image_MidProgress;
    QLabel* Image_EndProgress;
    TPictureButton* TButton_StartConvert;
    TPictureButton* TButton_About;
    TPictureButton* TButton_Home;
    TPictureButton* TButton_Minimize;
    TPictureButton* TButton_CloseWindow;

    // Handlers.
    void FormCreate();
    void JvDragDrop_ListFileDrop(const QStringList& names);
    void TButton_ConvertWordClick(TPictureButton* sender);
    void CBox_ConvertTypeChange();
    void TButton_StartConvertMouseEnter(TPictureButton* sender);
    void TButton_StartConvertMouseLeave(TPictureButton* sender);
    void TButton_StartConvertClick();
    void TButton_AboutClick(TPictureButton* sender);

    // Ctrl+O: a file dialog that adds PDFs by the rules of a drop.
    void AddFilesFromDialog();
    // Delete: takes the selected lines off the list while no job runs.
    void RemoveSelectedLines();
    // The list line that stands for `path`, whatever it shows now.
    QListWidgetItem* ItemFor(const QString& path) const;
    // How the files of the running (or last) job ended.
    struct JobTally {
        int converted = 0, withWarnings = 0, failed = 0;
    } Tally;
    // Each line keeps the plain path of its file under this role.
    static constexpr int kPathRole = Qt::UserRole;

    // The running job's objects, if any (for tests and the close path).
    Thread_Transpage* Worker() const { return worker_; }
    Thread_StretchImageProgress* Progress() const { return progress_; }
    bool JobRunning() const { return worker_ != nullptr; }

    // JobHost: run on the interface thread on the worker's behalf.
    void ShowBusy() override;
    void MarkConverted(const QString& path, FailReason reason) override;
    void HideBusy() override;
    void ShowCompleted() override;
    void SetConverting(bool on) override { Converting = on; }
    PasswordAnswer AskPassword(const QString& path, bool refused) override
    {
        return AskForPassword(this, path, refused);
    }

signals:
    // Emitted once a job's worker and animation are both over and freed.
    void JobFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The pointer left the window: no kind tip or hover highlight stays
    // behind, even where a button missed its own leave (a modal box opened
    // over it, a fast move off a frameless window).
    void leaveEvent(QEvent* event) override;

private:
    void BuildControls();
    void StartJob();
    void AbandonStart(const QString& error);
    void ReapJob();
    // Stops a running job when the program ends: no further files, the
    // running converter asked to end, the extracted files removed.
    void ShutdownJob();
    QLabel* TipLabelFor(TPictureButton* button) const;
    QString TipTextFor(TPictureButton* button) const;
    bool IsKindButton(TPictureButton* button) const;

    void UpdateTipBackdrop();

    QLabel* dropZone_ = nullptr;
    QPointer<TForm_About> aboutWindow_;
    Thread_Transpage* worker_ = nullptr;
    Thread_StretchImageProgress* progress_ = nullptr;
    bool closeConfirmed_ = false;
    QString lastOpenFolder_ = QDir::homePath();
    WindowDrag drag_;
};

}  // namespace varnel
