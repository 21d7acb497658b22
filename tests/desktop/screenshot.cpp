// Shows the real window on the display in use (Xvfb under ctest) and saves
// screenshots of it: idle with files, busy during a job, the password dialog
// and the About window.
#include "DesktopTestSupport.h"
#include "Unit_Form_About.h"
#include "Unit_Form_Password.h"
#include "Unit_Form_Transpage.h"
#include "Unit_PictureButton.h"
#include "Unit_Thread_StretchImageProgress.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace varnel;

namespace {
// Grabs the window from the screen rather than rendering the widget, so the window must be visible
// and not covered when this is called. Returns false, with a message on stderr, when the grab is
// empty or the file cannot be written.
bool Save(QWidget* w, const QString& path)
{
    // Runs the event loop for 400 ms so that the window is mapped and painted before the grab.
    // Timers fire during this wait too, which matters to callers that use Save from a timer.
    QTest::qWait(400);
    QScreen* screen = w->screen();
    // The screen's own pixels show the shaped outline as the user sees it.
    QPixmap shot = screen->grabWindow(0, w->x() - 12, w->y() - 12, w->width() + 24, w->height() + 24);
    if (shot.isNull() || !shot.save(path)) {
        std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
        return false;
    }
    std::printf("saved %s\n", qPrintable(path));
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: desktop_screenshot <folder>\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outDir);
    const QString corpus = QDir::cleanPath(QStringLiteral(VARNEL_CORPUS_DIR));

    TForm_Transpage w;
    // Declared after w, its parent, so it is destroyed first; in the other order w would try to
    // delete an object that lives on the stack.
    TForm_About about(&w);
    w.SetAboutWindow(&about);
    w.move(40, 40);
    w.show();
    if (!Save(&w, outDir + "/window-start.png"))
        return 1;

    w.JvDragDrop_ListFileDrop({corpus + "/sample-files/minimal-document.pdf",
                               corpus + "/sample-files/pdflatex-4-pages.pdf", corpus + "/sample-files/multicolumn.pdf",
                               corpus + "/sample-files/google-doc-document.pdf", corpus + "/sample-files/pdflatex-outline.pdf"});
    w.TButton_ConvertWordClick(w.TButton_ConvertRtf);
    w.TButton_ConvertWordClick(w.TButton_ConvertRtf);
    {
        // The pointer does not move here, so the hover look is brought about by sending the button
        // an enter event. The matching leave event further down takes it away again before the
        // busy picture.
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(w.TButton_ConvertHtml, &e);
    }
    if (!Save(&w, outDir + "/window-files.png"))
        return 1;

    // The look during a job: busy animation, two files done, bar part-way.
    {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w.TButton_ConvertHtml, &e);
    }
    w.Panel_DragDropTip->hide();  // as Start does
    w.Panel_ShowConvertModeTip->hide();
    w.ShowBusy();
    w.MarkConverted(corpus + "/sample-files/minimal-document.pdf", FailReason::None);
    w.MarkConverted(corpus + "/sample-files/pdflatex-4-pages.pdf", FailReason::None);
    w.MarkConverted(corpus + "/sample-files/multicolumn.pdf", FailReason::NeedsPassword);  // the look of a failure
    QWidget* panel = w.Panel_ProgressBackgound;
    Thread_StretchImageProgress bar(panel->height(), panel->width(), panel->x(), panel->y(), w.Image_StartProgress,
                                    w.Image_MidProgress, w.Image_EndProgress);
    // 250 of the bar's 623 pixels, about two fifths of the full width.
    bar.Step(250);
    if (!Save(&w, outDir + "/window-busy.png"))
        return 1;
    // The thread has to be over before bar goes out of scope, since destroying a running QThread
    // aborts the program. Finish asks it to end and wait blocks until it has.
    bar.Finish();
    bar.wait();
    w.HideBusy();

    bool ok = true;
    // The password dialog after a refused password, something typed.
    QTimer::singleShot(0, &w, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            ok = false;
            return;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("Edit_Password"))->setText(QStringLiteral("secret"));
        ok = Save(dialog, outDir + "/password.png");
        dialog->close();
    });
    AskPasswordDialog(&w, corpus + "/sample-files/libreoffice-writer-password.pdf", true);
    if (!ok)
        return 1;

    // Same pattern as for the password dialog: the callback must be waiting before the click that
    // opens the window.
    QTimer::singleShot(0, &about, [&] {
        ok = Save(&about, outDir + "/about.png");
        about.close();
    });
    w.TButton_AboutClick(w.TButton_About);
    if (!ok)
        return 1;

    // A real job with the real message box: text from a sample PDF.
    QTemporaryDir out;
    w.hide();
    TForm_Transpage job;
    job.move(40, 40);
    job.show();
    job.DEdit_OutputDirs->SetText(out.path());
    job.TButton_ConvertWordClick(job.TButton_ConvertTxt);
    job.JvDragDrop_ListFileDrop({corpus + "/sample-files/minimal-document.pdf"});
    bool sawBox = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before Save, whose wait runs the event loop: the box is still modal then, and a
        // further tick would enter this callback again.
        poll.stop();
        sawBox = box->text().startsWith(QStringLiteral("The conversion is completed."));
        ok = Save(box, outDir + "/completed.png");
        box->accept();
    });
    poll.start(100);
    QTest::mouseClick(job.TButton_StartConvert, Qt::LeftButton);
    QElapsedTimer t;
    t.start();
    // qWait keeps events flowing, which both the job and the polling timer need. The loop gives up
    // after 120000 ms, and the checks below then report the failure.
    while (job.JobRunning() && t.elapsed() < 120000)
        QTest::qWait(50);
    const QString txt = out.filePath(QStringLiteral("minimal-document.pdf.TXT"));
    // Three separate proofs of a complete job: the message box appeared, the text file exists, and
    // the list line carries the success prefix before the full path.
    if (!sawBox || !QFileInfo::exists(txt) || job.ListBox_FilePath->item(0)->text() != "Convert success " + corpus +
                                                                                         "/sample-files/minimal-document.pdf") {
        std::fprintf(stderr, "the job through the real window did not complete as expected\n");
        return 1;
    }
    return ok ? 0 : 1;
}
