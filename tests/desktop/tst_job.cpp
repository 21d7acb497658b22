// The conversion job: naming and progress rules, the progress bar thread,
// jobs run through a stand-in bridge (list order, failures, one job at a
// time, quitting), and whole jobs through the real bridge and tools.
#include "DesktopTestSupport.h"
#include "Unit_Form_Password.h"
#include "Unit_Form_Transpage.h"
#include "Unit_Func_Other.h"
#include "Unit_PictureButton.h"
#include "Unit_Thread_StretchImageProgress.h"
#include "Unit_Thread_Transpage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QListWidget>
#include <QMovie>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace varnel;

namespace {
// Takes a copy of the list's texts from top to bottom, so that a comparison checks the order of
// the lines as well as their wording.
QStringList Lines(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Points the job at a fresh temporary folder for the life of the object; its
// name holds a blank, which the tool paths must survive.
struct ScopedTmp {
    // The members are initialised in this order: path needs base to exist, and old has to be read
    // before the constructor body changes TMPDIR.
    QTemporaryDir base;
    QString path = base.filePath("temp folder");
    QByteArray old = qgetenv("TMPDIR");
    ScopedTmp()
    {
        QDir().mkpath(path);
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~ScopedTmp()
    {
        // qgetenv gives an empty array for an unset variable, so an empty old value means removing
        // TMPDIR again rather than setting it to nothing.
        if (old.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", old);
    }
};

// Carried tools replaced by the stand-in bridge and an inert converter file.
struct StandInTools {
    // While an object of this type lives, tools are taken from dir instead of the program's
    // resources. The source is global to the process, so the destructor has to put the resource
    // path back for the tests that follow.
    QTemporaryDir dir;
    StandInTools()
    {
        QFile::copy(QStringLiteral(FAKE_BRIDGE_PATH), dir.filePath("TRANSPAGE"));
        for (const char* t : {"WORDMILL", "PDF2HTM", "PDF2TEXT", "PDF2SWF"})
            WriteFile(dir.filePath(t), "#!/bin/sh\nexit 0\n");
        SetToolSource(dir.path());
    }
    ~StandInTools() { SetToolSource(QStringLiteral(":/EXEFILE/")); }
};

// A window set up for a job through the stand-in bridge, writing into a
// fresh output folder.
struct StandInJob {
    // Members are destroyed in reverse order, so the window goes first, while the tools, the
    // folders, TMPDIR and the message recorder it may use are still in place. Tests unpack the
    // members by position, so a change of order here must be made in each of those bindings too.
    StandInTools tools;
    QTemporaryDir in, out;
    ScopedTmp tmp;
    SeamRecorder seam;
    TForm_Transpage w;
    StandInJob() { w.DEdit_OutputDirs->SetText(out.path()); }
};

// Runs the event loop until the job ends and returns false when ms milliseconds pass first. The
// early return is needed because a spy sees just the signals sent after its creation: for a job
// already over it would wait the full time and report a failure.
bool WaitForJob(TForm_Transpage& w, int ms)
{
    if (!w.JobRunning())
        return true;
    QSignalSpy done(&w, &TForm_Transpage::JobFinished);
    return done.wait(ms);
}
}  // namespace

// Qt Test runs the private slots in the order declared and calls each one once per row of the
// matching _data slot. They share one process, so a test that changes the tool source or an
// environment variable has to restore it.
class JobTest : public QObject {
    Q_OBJECT
private slots:
    void kindAndOutputNames_data();
    void kindAndOutputNames();
    void progressFigures_data();
    void progressFigures();
    void barFillsAndStops();
    void busyAnimationIsAnimatedGif();
    void convertedLinesMoveToTopMissingStays();
    void failedConversionIsNotReportedAsSuccess();
    void editableChoiceReachesTheBridge();
    void secondStartDuringJobIsRefused();
    void closeDuringJobAnsweredNo();
    void closeDuringJobAnsweredYesCleansUp();
    void missingToolIsReported();
    void secondJobMarksTheLinesOfItsFiles();
    void deleteWaitsForTheJob();
    void homeFolderAndUnwritableFolder();
    void failureReasons_data();
    void failureReasons();
    void wholeJobThroughRealTools_data();
    void wholeJobThroughRealTools();
    void passwordQuestions_data();
    void passwordQuestions();
    void passwordDialog();
    void passwordThroughRealTools_data();
    void passwordThroughRealTools();
};

// The HTML row shows how that kind differs: its output is a folder, and the dots in the file name
// become underscores, so my.report.pdf gives my_report_pdf. The last row has no ".Doc"-like part
// in its text and must yield no kind, no tool and no output path.
void JobTest::kindAndOutputNames_data()
{
    QTest::addColumn<QString>("typeText");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("word") << "Word Files(*.Doc)" << int(KindWord) << "WORDMILL" << "/in/a.pdf" << "/out/a.pdf.DOC";
    QTest::newRow("rtf") << "Rtf Files(*.Rtf)" << int(KindRtf) << "WORDMILL" << "/in/a.pdf" << "/out/a.pdf.RTF";
    QTest::newRow("text") << "Text Files(*.Txt)" << int(KindText) << "PDF2TEXT" << "/in/a.pdf" << "/out/a.pdf.TXT";
    QTest::newRow("flash") << "Flash Files(*.Swf)" << int(KindFlash) << "PDF2SWF" << "/in/a.pdf" << "/out/a.pdf.SWF";
    QTest::newRow("html folder") << "Html Files(*.Html)" << int(KindHtml) << "PDF2HTM" << "/in/my.report.pdf"
                                 << "/out/my_report_pdf";
    QTest::newRow("no selector") << "Word files" << int(KindNone) << "" << "/in/a.pdf" << "";
}

void JobTest::kindAndOutputNames()
{
    QFETCH(QString, typeText);
    QFETCH(int, kind);
    QFETCH(QString, tool);
    QFETCH(QString, input);
    QFETCH(QString, output);
    const ConvertKind k = KindFromTypeText(typeText);
    QCOMPARE(int(k), kind);
    QCOMPARE(ToolResourceFor(k), tool);
    // The folder as typed, with or without its trailing slash.
    QCOMPARE(OutputPathFor(k, NormalizeOutputDir("/out"), input), output);
    QCOMPARE(OutputPathFor(k, NormalizeOutputDir("/out/"), input), output);
    // For HTML the output path is a folder, and the converter is given a base name inside it, here
    // /out/my_report_pdf/Html.
    if (k == KindHtml)
        QCOMPARE(HtmlBaseFor(output), output + "/Html");
}

// Up to 623 files, per is the number of pixels each file adds: 623 / 2 gives 311, and two files
// reach 622, so the bar is never full. Beyond 623 files it is the number of files for one pixel:
// 1300 / 623 gives 2, so the even indices add a pixel each and the 623rd pixel comes at index 2 *
// 622 = 1244.
void JobTest::progressFigures_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("per");
    QTest::addColumn<int>("finalWidth");
    QTest::addColumn<int>("fullAfterFile");  // index of the file that fills the bar, -1 if never
    QTest::newRow("1 file") << 1 << 623 << 623 << 0;
    QTest::newRow("2 files, 1 pixel short") << 2 << 311 << 622 << -1;
    QTest::newRow("623 files") << 623 << 1 << 623 << 622;
    QTest::newRow("1000 files") << 1000 << 1 << 623 << 622;
    QTest::newRow("1300 files, even indices") << 1300 << 2 << 623 << 1244;
}

// Replays a whole job's steps without a window. The width is capped at 623, as on the bar, and
// full keeps the first index that reaches the cap, so files after it do not change the result.
void JobTest::progressFigures()
{
    QFETCH(int, files);
    QFETCH(int, per);
    QFETCH(int, finalWidth);
    QFETCH(int, fullAfterFile);
    const int steps = 623;  // the window's bar: 627 pixels less the 4-pixel start cap
    QCOMPARE(ProgressPer(files, steps), per);
    int width = 0, full = -1;
    for (int i = 0; i < files; ++i) {
        width = std::min(steps, width + ProgressStepAfter(i, files, steps, per));
        if (width == steps && full < 0)
            full = i;
    }
    QCOMPARE(width, finalWidth);
    QCOMPARE(full, fullAfterFile);
}

// Drives the bar's thread directly, first to its full width and then stopped while empty. The
// inner blocks destroy the first bar before the second one takes over the same three pictures.
void JobTest::barFillsAndStops()
{
    TForm_Transpage w;
    QWidget* panel = w.Panel_ProgressBackgound;
    {
        // One oversized step fills the bar and ends the thread by itself.
        Thread_StretchImageProgress bar(panel->height(), panel->width(), panel->x(), panel->y(), w.Image_StartProgress,
                                        w.Image_MidProgress, w.Image_EndProgress);
        QCOMPARE(bar.GetMaxWidth(), 623);
        // At width 0 the end cap sits at the left edge of the middle picture; as the bar grows the
        // two share their right edge instead.
        QCOMPARE(w.Image_EndProgress->x(), w.Image_MidProgress->x());
        // 700 is more than the 623 pixels there are, so the width has to be cut to 623 and the
        // thread has to end without a call to Finish.
        bar.Step(700);
        QTRY_VERIFY(bar.isFinished());
        QCOMPARE(w.Image_MidProgress->width(), 623);
        const QRect mid = w.Image_MidProgress->geometry();
        QCOMPARE(w.Image_EndProgress->geometry().right(), mid.right());
        bar.Finish();  // nothing left to stop: must not block or crash
        bar.Step(5);
        QCOMPARE(w.Image_MidProgress->width(), 623);
    }
    {
        // Finish on an empty bar: it ends with the pictures where the layout put them.
        Thread_StretchImageProgress bar(panel->height(), panel->width(), panel->x(), panel->y(), w.Image_StartProgress,
                                        w.Image_MidProgress, w.Image_EndProgress);
        QCOMPARE(w.Image_MidProgress->width(), 0);
        bar.Finish();
        // With the width still at 0 the thread has no full bar to end on, so this shows that
        // Finish alone stops it within 5 seconds.
        QVERIFY(bar.wait(5000));
        QCOMPARE(w.Image_MidProgress->width(), 0);
        // The 4 pixels are the start cap's width: with an empty middle part the end cap follows
        // directly after it.
        QCOMPARE(w.Image_EndProgress->x(), panel->x() + 4);
    }
}

void JobTest::busyAnimationIsAnimatedGif()
{
    QMovie movie(QStringLiteral(":/art/busy.gif"));
    QVERIFY(movie.isValid());
    QCOMPARE(movie.format(), QByteArray("gif"));
    QCOMPARE(movie.frameCount(), 24);
    // Every frame decodes whole; the picture changes from frame to frame.
    QList<QImage> frames;
    for (int i = 0; i < movie.frameCount(); ++i) {
        // Frames are taken strictly in sequence from frame 0, since a GIF frame may build on the
        // one before it and QMovie does not promise jumps to arbitrary frames.
        QVERIFY(i == 0 ? movie.jumpToFrame(0) : movie.jumpToNextFrame());
        frames << movie.currentImage();
        QCOMPARE(frames.last().size(), QSize(125, 145));
        if (i > 0)
            QVERIFY(frames[i] != frames[i - 1]);
    }
    // The background is the list's white, not a quantisation artefact.
    QCOMPARE(frames[0].pixel(2, 2) & 0xffffff, 0xffffffu);
}

// A full run over four files, one of which vanishes after it was listed. It checks the list, the
// output folder, the temporary folder, the message and the final look of the bar.
void JobTest::convertedLinesMoveToTopMissingStays()
{
    StandInTools tools;
    QTemporaryDir in, out;
    ScopedTmp tmp;
    SeamRecorder seam;
    TForm_Transpage w;
    const QString outDir = out.filePath("not/yet");  // made by the job
    w.DEdit_OutputDirs->SetText(outDir);
    w.CBox_ConvertType->setCurrentIndex(2);  // text
    const QString a = WriteFile(in.filePath("a.pdf")), b = WriteFile(in.filePath("b.pdf")),
                  c = WriteFile(in.filePath("c.pdf")), d = WriteFile(in.filePath("d.pdf"));
    w.JvDragDrop_ListFileDrop({a, b, c, d});
    // Removed after the drop, so the file is in the list and in FileList when the job comes to it
    // and finds nothing to convert.
    QFile::remove(b);

    QTest::mouseClick(w.TButton_StartConvert, Qt::LeftButton);
    QVERIFY(w.JobRunning());
    QVERIFY(WaitForJob(w, 30000));
    // Each finished file's line moves to the top, so a, c, d end up as d, c, a. The missing file
    // gets neither a mark nor a move and sinks to the bottom.
    QCOMPARE(Lines(w.ListBox_FilePath),
             QStringList({"Convert success " + d, "Convert success " + c, "Convert success " + a, b}));
    QCOMPARE(w.FileList, QStringList({a, b, c, d}));  // the plain paths stay for the next job
    // A missing file does not count as a failure: the message is the one for a job in which
    // everything went well.
    QCOMPARE(seam.texts, QStringList({"The conversion is completed. Thank you for using our product."}));
    QVERIFY(QFileInfo::exists(outDir + "/a.pdf.TXT"));
    QVERIFY(!QFileInfo::exists(outDir + "/b.pdf.TXT"));
    QCOMPARE(Leftovers(tmp.path), QStringList());
    QVERIFY(!w.Converting);
    QVERIFY(!w.Panel_ShowConvert->isVisibleTo(&w));
    // Steps of 155 for three files and none for the missing one would end
    // at 465: a finished job shows the whole bar.
    QTRY_COMPARE(w.Image_MidProgress->width(), 623);
    QCOMPARE(w.Image_EndProgress->geometry().right(), w.Image_MidProgress->geometry().right());
}

void JobTest::failedConversionIsNotReportedAsSuccess()
{
    StandInJob job;
    auto& [tools, in, out, tmp, seam, w] = job;
    w.CBox_ConvertType->setCurrentIndex(1);  // RTF
    const QString good = WriteFile(in.filePath("good.pdf")), broken = WriteFile(in.filePath("broken.pdf"));
    w.JvDragDrop_ListFileDrop({good, broken});
    QTest::mouseClick(w.TButton_StartConvert, Qt::LeftButton);
    QVERIFY(WaitForJob(w, 30000));
    // Failed lines move to the top like converted ones, so broken.pdf, the last file, comes first.
    QCOMPARE(Lines(w.ListBox_FilePath),
             QStringList({"Convert failed (not a PDF or damaged) " + broken, "Convert success " + good}));
    // The end says so, instead of thanking for a finished job.
    QCOMPARE(seam.texts, QStringList({"Converted 1 of 2 files; 1 failed. The list shows why each one failed."}));
}

// The check box is off at start, counts for Word and RTF only, and reaches
// the bridge as its option.
void JobTest::editableChoiceReachesTheBridge()
{
    StandInJob job;
    auto& [tools, in, out, tmp, seam, w] = job;
    QVERIFY(!w.CheckBox_Editable->isChecked());
    const QString pdf = WriteFile(in.filePath("a.pdf"));
    w.JvDragDrop_ListFileDrop({pdf});
    const struct {
        int item;
        bool checked;
        const char* file;
        QByteArray content;
    } cases[] = {
        {1, false, "a.pdf.RTF", "converted\n"},
        {1, true, "a.pdf.RTF", "converted editable\n"},
        {0, true, "a.pdf.DOC", "converted editable\n"},
        {2, true, "a.pdf.TXT", "converted\n"},  // not wordmill's kind: the box is off
    };
    // One window and one listed file serve all four rows, so each job after the first also shows
    // that a file already marked as converted is converted again.
    for (const auto& c : cases) {
        w.CBox_ConvertType->setCurrentIndex(c.item);
        // The box stays checked in the text row although it is disabled there; the output must
        // still be the plain one, so the kind decides and not the check mark alone.
        w.CheckBox_Editable->setChecked(c.checked);
        QCOMPARE(w.CheckBox_Editable->isEnabled(), c.item <= 1);
        // Rows one and two write the same a.pdf.RTF. Without the removal, a second job that wrote
        // nothing would be judged by the first one's file.
        QFile::remove(out.filePath(c.file));
        QTest::mouseClick(w.TButton_StartConvert, Qt::LeftButton);
        QVERIFY(WaitForJob(w, 30000));
        QFile f(out.filePath(c.file));
        QVERIFY2(f.open(QIODevice::ReadOnly), c.file);
        QCOMPARE(f.readAll(), c.content);
    }
}

void JobTest::secondStartDuringJobIsRefused()
{
    StandInJob job;
    auto& [tools, in, out, tmp, seam, w] = job;
    w.CBox_ConvertType->setCurrentIndex(2);
    const QString held = WriteFile(in.filePath("hold.pdf"));
    w.JvDragDrop_ListFileDrop({held});
    QTest::mouseClick(w.TButton_StartConvert, Qt::LeftButton);
    QTRY_VERIFY(w.Converting);
    // Kept to compare after the second click: the same pointer means that no new worker took the
    // first one's place.
    Thread_Transpage* first = w.Worker();

    // A file dropped during the job is listed but not part of it.
    const QString late = WriteFile(in.filePath("late.pdf"));
    w.JvDragDrop_ListFileDrop({late});
    QTest::mouseClick(w.TButton_StartConvert, Qt::LeftButton);
    QCOMPARE(w.Worker(), first);
    QCOMPARE(seam.texts.size(), 1);
    QVERIFY(seam.texts[0].startsWith("A conversion is already running."));
    // The running job has one folder of extracted tools; a second folder would mean that the
    // refused start had already begun its work.
    QCOMPARE(QDir(tmp.path).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    WriteFile(out.filePath("release"), "");
    QVERIFY(WaitForJob(w, 30000));
    // The late file is in the list but was not part of the job, so its line keeps the plain path
    // and stays below the converted one.
    QCOMPARE(Lines(w.ListBox_FilePath), QStringList({"Convert success " + held, late}));
    QVERIFY(!QFileInfo::exists(out.filePath("late.pdf.TXT")));
}

// Answering No must leave everything as it was: the window stays open, the flag stays set, and the
// job goes on to its normal end and message.
void JobTest::closeDuringJobAnsweredNo()
{
    StandInTools tools;
    QTemporaryDir in, out;
    ScopedTmp tmp;
    SeamRecorder seam;
    seam.answer = false;
    TForm_Transpage w;
    w.show();
    w.DEdit_OutputDirs->SetText(out.path());
    w.CBox_ConvertType->setCurrentIndex(2);
    w.JvDragDrop_ListFileDrop({WriteFile(in.filePath("hold.pdf"))});
    QTest::mouseClick(w.TButton_StartConvert, Qt::LeftButton);
    QTRY_VERIFY(w.Panel_ShowConvert->isVisible());
    QVERIFY(w.BusyMovie->state() == QMovie::Running);
    QVERIFY(w.Converting);

    QTest::mouseClick(w.TButton_CloseWindow, Qt::LeftButton);
    QCOMPARE(seam.texts, QStringList({"The conversion is not complete. Are you sure you want to quit?"}));
    QCOMPARE(seam.kinds.last(), MessageKind::Question);
    QVERIFY(w.isVisible());
    QVERIFY(w.Converting);
    QVERIFY(w.JobRunning());

    WriteFile(out.filePath("release"), "");
    QVERIFY(WaitForJob(w, 30000));
    QCOMPARE(seam.texts.last(), QStringLiteral("The conversion is completed. Thank you for using our product."));
    QCOMPARE(Leftovers(tmp.path), QStringList());
}

void JobTest::closeDuringJobAnsweredYesCleansUp()
{
    // A real converter child that runs for a while: the quit must end it and
    // take the extracted files away without the completion message.
    QTemporaryDir tools, in, out;
    ScopedTmp tmp;
    if (!HasTool("TRANSPAGE"))
        QFAIL("this build carries no bridge library");
    QFile bridge(QStringLiteral(":/EXEFILE/TRANSPAGE"));
    QVERIFY(bridge.open(QIODevice::ReadOnly));
    // A tool source holds the whole set, so replacing just the converter still means copying the
    // bridge out of the program's resources into the same folder.
    WriteFile(tools.filePath("TRANSPAGE"), bridge.readAll());
    QVERIFY(QFile::copy(QStringLiteral(SLOW_CONVERTER_PATH), tools.filePath("PDF2TEXT")));
    SetToolSource(tools.path());
    SeamRecorder seam;
    seam.answer = true;
    {
        TForm_Transpage w;
        w.show();
        w.DEdit_OutputDirs->SetText(out.path());
        w.CBox_ConvertType->setCurrentIndex(2);
        w.JvDragDrop_ListFileDrop({WriteFile(in.filePath("a.pdf")), WriteFile(in.filePath("b.pdf"))});
        QTest::mouseClick(w.TButton_StartConvert, Qt::LeftButton);
        QTRY_VERIFY(w.Converting);
        QTest::qWait(300);  // let the bridge start its child
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(w.TButton_CloseWindow, Qt::LeftButton);
        // These checks come directly after the click, with no event loop in between, so closing
        // the window has to stop the job before the click returns.
        QVERIFY(!w.isVisible());
        QVERIFY(!w.JobRunning());
        // The slow converter sleeps 600 times 0.1 seconds, a minute for each of the two files.
        // Ending within 20 seconds shows that the child was stopped and not waited for.
        QVERIFY(t.elapsed() < 20000);
    }
    SetToolSource(QStringLiteral(":/EXEFILE/"));
    QCOMPARE(seam.texts, QStringList({"The conversion is not complete. Are you sure you want to quit?"}));
    QCOMPARE(Leftovers(tmp.path), QStringList());
    // The file in progress leaves nothing: no output, no temporary file.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// With an empty tool folder the start has to fail inside the click itself: no job runs, and the
// one message names the missing tool.
void JobTest::missingToolIsReported()
{
    QTemporaryDir emptyTools, in, out;
    ScopedTmp tmp;
    SetToolSource(emptyTools.path());
    SeamRecorder seam;
    TForm_Transpage w;
    w.DEdit_OutputDirs->SetText(out.path());
    w.JvDragDrop_ListFileDrop({WriteFile(in.filePath("a.pdf"))});
    QTest::mouseClick(w.TButton_StartConvert, Qt::LeftButton);
    // Reset before the checks, because a failing check returns from the test at once and would
    // leave later tests with the empty folder.
    SetToolSource(QStringLiteral(":/EXEFILE/"));
    QVERIFY(!w.JobRunning());
    QCOMPARE(seam.texts.size(), 1);
    QVERIFY(seam.texts[0].contains("TRANSPAGE"));
    QCOMPARE(Leftovers(tmp.path), QStringList());
}

void JobTest::secondJobMarksTheLinesOfItsFiles()
{
    // The first job moves lines to the top; the second must still find each
    // file's own line, not the line at the file's place in FileList.
    StandInJob job;
    auto& [tools, in, out, tmp, seam, w] = job;
    const QString gone = WriteFile(in.filePath("gone.pdf")), stays = WriteFile(in.filePath("stays.pdf")),
                  late = WriteFile(in.filePath("late.pdf"));
    w.JvDragDrop_ListFileDrop({gone, stays});
    QFile::remove(gone);
    // The second round starts from marked lines in a changed order and must give the same list:
    // the success prefix is not added twice, and the missing file's line stays unmarked.
    for (int job = 0; job < 2; ++job) {
        QTest::mouseClick(w.TButton_StartConvert, Qt::LeftButton);
        QVERIFY(WaitForJob(w, 30000));
        QCOMPARE(Lines(w.ListBox_FilePath), QStringList({"Convert success " + stays, gone}));
        QTRY_COMPARE(w.Image_MidProgress->width(), 623);
    }
    // A file added after a job and the missing one back on disk: each line
    // shows its own file's result.
    w.JvDragDrop_ListFileDrop({late});
    WriteFile(gone);
    QTest::mouseClick(w.TButton_StartConvert, Qt::LeftButton);
    QVERIFY(WaitForJob(w, 30000));
    // FileList still holds gone, stays, late in the order they were dropped. Each one moves to the
    // top when done, which leaves late first and gone last.
    QCOMPARE(Lines(w.ListBox_FilePath),
             QStringList({"Convert success " + late, "Convert success " + stays, "Convert success " + gone}));
    QCOMPARE(seam.texts.size(), 3);
}

void JobTest::deleteWaitsForTheJob()
{
    StandInTools tools;
    QTemporaryDir in, out;
    ScopedTmp tmp;
    SeamRecorder seam;
    TForm_Transpage w;
    w.show();
    // Key presses reach the list through the keyboard focus, which needs an active window.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.DEdit_OutputDirs->SetText(out.path());
    const QString held = WriteFile(in.filePath("hold.pdf")), other = WriteFile(in.filePath("other.pdf"));
    w.JvDragDrop_ListFileDrop({held, other});
    QTest::mouseClick(w.TButton_StartConvert, Qt::LeftButton);
    QTRY_VERIFY(w.Converting);
    w.ListBox_FilePath->setFocus();
    w.ListBox_FilePath->selectAll();
    // The list and FileList must both ignore Delete while the job runs, since the job still has to
    // find the lines of its files.
    QTest::keyClick(w.ListBox_FilePath, Qt::Key_Delete);
    QCOMPARE(w.ListBox_FilePath->count(), 2);  // its lines are still to be marked
    QCOMPARE(w.FileList.size(), 2);
    WriteFile(out.filePath("release"), "");
    QVERIFY(WaitForJob(w, 30000));
    w.ListBox_FilePath->selectAll();
    QTest::keyClick(w.ListBox_FilePath, Qt::Key_Delete);
    QCOMPARE(w.ListBox_FilePath->count(), 0);
    // Both have to be emptied together: a path left in FileList would be converted by the next job
    // without showing in the list.
    QVERIFY(w.FileList.isEmpty());
}

// Covers how the typed output folder is understood: first a path below the home folder that does
// not exist yet, then two folders that cannot be used.
void JobTest::homeFolderAndUnwritableFolder()
{
    StandInTools tools;
    QTemporaryDir in, home;
    ScopedTmp tmp;
    SeamRecorder seam;
    const QByteArray oldHome = qgetenv("HOME");
    // HOME points at a temporary folder, so that the test does not write into the user's own one.
    // The old value is put back as soon as the first job has been checked.
    qputenv("HOME", QFile::encodeName(home.path()));
    TForm_Transpage w;
    const QString a = WriteFile(in.filePath("a.pdf"));
    w.JvDragDrop_ListFileDrop({a});

    // "~/" is the home folder, made when missing, not a folder named "~".
    w.DEdit_OutputDirs->SetText("~/converted");
    QTest::mouseClick(w.TButton_StartConvert, Qt::LeftButton);
    QVERIFY(WaitForJob(w, 30000));
    QVERIFY(QFileInfo::exists(home.filePath("converted/a.pdf.DOC")));
    QVERIFY(!QFileInfo::exists("~"));
    qputenv("HOME", oldHome);

    // A folder that cannot be made or written: a warning, and no job.
    QDir(in.path()).mkdir("locked");
    // Read and search rights without the right to write: the folder exists, but nothing can be
    // created in it.
    QFile::setPermissions(in.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
    // The second path lies below a.pdf, which is a regular file, so that folder cannot be created
    // at all.
    for (const QString& folder : {in.filePath("locked"), a + "/below-a-file"}) {
        seam.texts.clear();
        w.DEdit_OutputDirs->SetText(folder);
        QTest::mouseClick(w.TButton_StartConvert, Qt::LeftButton);
        QVERIFY(!w.JobRunning());
        QCOMPARE(seam.kinds.last(), MessageKind::Warning);
        QCOMPARE(seam.texts, QStringList({QString("The output folder %1 cannot be created or written. Please choose "
                                                  "another output folder.")
                                              .arg(folder)}));
    }
    // A refused folder must be noticed without leaving a trace: no extracted tools, and no trial
    // file in the folder itself.
    QCOMPARE(Leftovers(tmp.path), QStringList());
    QCOMPARE(Leftovers(in.filePath("locked")), QStringList());
}

void JobTest::failureReasons_data()
{
    // Each row: an input, the output kind, what replaces the carried
    // converter ("" keeps the real one), and the reason its line gives.
    QTest::addColumn<QByteArray>("content");  // "corpus:NAME" copies a corpus file
    QTest::addColumn<int>("item");
    QTest::addColumn<QByteArray>("converter");
    QTest::addColumn<bool>("blockHtmlFolder");
    QTest::addColumn<QString>("reason");
    const QByteArray good = "corpus:sample-files/minimal-document.pdf";
    QTest::newRow("not a PDF") << QByteArray("plain words, no PDF\n") << 1 << QByteArray() << false
                               << "not a PDF or damaged";
    QTest::newRow("empty") << QByteArray() << 2 << QByteArray() << false << "not a PDF or damaged";
    QTest::newRow("truncated") << QByteArray("truncated:sample-files/pdflatex-4-pages.pdf") << 1 << QByteArray()
                               << false << "not a PDF or damaged";
    QTest::newRow("encrypted") << QByteArray("corpus:sample-files/libreoffice-writer-password.pdf") << 0
                               << QByteArray() << false << "needs a password";
    QTest::newRow("html folder taken by a file") << good << 3 << QByteArray() << true << "output folder not writable";
    QTest::newRow("converter crashes") << good << 1 << QByteArray("#!/bin/sh\nkill -SEGV $$\n") << false
                                       << "converter ended abnormally";
    // Not a failure: the document is there, with parts of pages left out.
    QTest::newRow("converted with warnings")
        << good << 1
        << QByteArray("#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in output=*) echo '{\\rtf1 }' > \"${a#output=}\";; "
                      "esac; done\nexit 3\n")
        << false << "converted with warnings";
    // The string is in two pieces because a hex escape takes in as many hex digits as follow, and
    // the E of ELF is one of them.
    QTest::newRow("converter cannot run") << good << 4 << QByteArray("\x7f" "ELF but not really") << false
                                          << "tool missing";
}

void JobTest::failureReasons()
{
    QFETCH(QByteArray, content);
    QFETCH(int, item);
    QFETCH(QByteArray, converter);
    QFETCH(bool, blockHtmlFolder);
    QFETCH(QString, reason);
    // Turns the combo box index into type text such as ".Doc", the part that selects the kind. The
    // names must stay in the order of the window's combo box, as the same index is used there
    // below.
    const ConvertKind kind = KindFromTypeText(QStringList({"Doc", "Rtf", "Txt", "Html", "Swf"})[item].prepend('.'));
    if (!HasTool("TRANSPAGE") || !HasTool(ToolResourceFor(kind)))
        QFAIL("this build does not carry the bridge and this kind's converter");

    QTemporaryDir tools, work, out;
    ScopedTmp tmp;
    SeamRecorder seam;
    const QString corpus = QStringLiteral(VARNEL_CORPUS_DIR) + '/';
    const QString input = work.filePath("input file.pdf");
    // The prefixes "corpus:" and "truncated:" are 7 and 10 characters long, which is where mid
    // starts reading the file name.
    if (content.startsWith("corpus:")) {
        QVERIFY(QFile::copy(corpus + content.mid(7), input));
    } else if (content.startsWith("truncated:")) {
        QFile whole(corpus + content.mid(10));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        // Keeping the first third drops the end of the file, where a PDF reader finds the trailer
        // and the start of the cross-reference table.
        WriteFile(input, whole.read(whole.size() / 3));
    } else {
        WriteFile(input, content);
    }
    if (!converter.isEmpty()) {
        QFile bridge(QStringLiteral(":/EXEFILE/TRANSPAGE"));
        QVERIFY(bridge.open(QIODevice::ReadOnly));
        WriteFile(tools.filePath("TRANSPAGE"), bridge.readAll());
        WriteFile(tools.filePath(ToolResourceFor(kind)), converter);
        SetToolSource(tools.path());
    }
    if (blockHtmlFolder)
        WriteFile(out.filePath("input file_pdf"), "in the way");

    TForm_Transpage w;
    w.DEdit_OutputDirs->SetText(out.path());
    w.CBox_ConvertType->setCurrentIndex(item);
    w.JvDragDrop_ListFileDrop({input});
    QTest::mouseClick(w.TButton_StartConvert, Qt::LeftButton);
    // The result is kept and checked after the tool source has been reset, since QVERIFY leaves
    // the function when it fails.
    const bool ended = WaitForJob(w, 120000);
    SetToolSource(QStringLiteral(":/EXEFILE/"));
    QVERIFY(ended);
    const bool warned = reason == QLatin1String("converted with warnings");
    const QString result = warned ? QStringLiteral("Convert success") : QStringLiteral("Convert failed");
    QCOMPARE(Lines(w.ListBox_FilePath), QStringList({result + " (" + reason + ") " + input}));
    // The three figures are the converted files, those among them with warnings, and the failed
    // ones: a file with warnings counts as converted, giving 1, 1, 0, while a failure gives 0, 0,
    // 1.
    QCOMPARE(seam.texts, QStringList({warned ? CompletionMessage(1, 1, 0) : CompletionMessage(0, 0, 1)}));
    QCOMPARE(Leftovers(tmp.path), QStringList());
}

// The Word row expects RTF content in a .DOC file. Text has no fixed beginning, so its magic is
// empty and that check is skipped. SWF files begin with FWS, CWS or ZWS depending on compression,
// and "WS" fits each of them.
void JobTest::wholeJobThroughRealTools_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("magic");
    QTest::newRow("word") << 0 << "WORDMILL" << ".DOC" << QByteArray("{\\rtf");
    QTest::newRow("rtf") << 1 << "WORDMILL" << ".RTF" << QByteArray("{\\rtf");
    QTest::newRow("text") << 2 << "PDF2TEXT" << ".TXT" << QByteArray();
    QTest::newRow("html") << 3 << "PDF2HTM" << "" << QByteArray("<!DOCTYPE html");
    QTest::newRow("flash") << 4 << "PDF2SWF" << ".SWF" << QByteArray("WS");
}

void JobTest::wholeJobThroughRealTools()
{
    QFETCH(int, item);
    QFETCH(QString, tool);
    QFETCH(QString, suffix);
    QFETCH(QByteArray, magic);
    if (!HasTool("TRANSPAGE") || !HasTool(tool))
        QFAIL("this build does not carry the bridge and this kind's converter");

    QTemporaryDir work, out;
    ScopedTmp tmp;
    SeamRecorder seam;
    // Copies with dots and spaces in their names; the originals stay read-only.
    const QString corpus = QStringLiteral(VARNEL_CORPUS_DIR);
    const QString one = work.filePath("minimal document.pdf");
    const QString two = work.filePath("pdflatex.4.pages.pdf");
    QVERIFY(QFile::copy(corpus + "/sample-files/minimal-document.pdf", one));
    QVERIFY(QFile::copy(corpus + "/sample-files/pdflatex-4-pages.pdf", two));
    // The file that is no PDF comes last in the job, and its failure must not affect the two
    // results before it.
    const QString garbage = WriteFile(work.filePath("not-really.pdf"), "this is not a PDF file\n");

    TForm_Transpage w;
    w.DEdit_OutputDirs->SetText(out.path());  // no trailing slash
    w.CBox_ConvertType->setCurrentIndex(item);
    w.JvDragDrop_ListFileDrop({one, two, garbage});
    QTest::mouseClick(w.TButton_StartConvert, Qt::LeftButton);
    QVERIFY(w.JobRunning());
    QVERIFY(WaitForJob(w, 240000));

    QCOMPARE(seam.texts, QStringList({"Converted 2 of 3 files; 1 failed. The list shows why each one failed."}));
    QCOMPARE(Leftovers(tmp.path), QStringList());
    const QStringList lines = Lines(w.ListBox_FilePath);
    QCOMPARE(lines, QStringList({"Convert failed (not a PDF or damaged) " + garbage, "Convert success " + two,
                                 "Convert success " + one}));
    for (const QString& input : {one, two}) {
        const QString name = QFileInfo(input).fileName();
        QString outPath = out.filePath(name + suffix);
        // HTML has no suffix but a folder: "pdflatex.4.pages.pdf" is read from
        // pdflatex_4_pages_pdf/Html.html.
        if (suffix.isEmpty())
            outPath = out.filePath(QString(name).replace('.', '_') + "/Html.html");
        QFile f(outPath);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(outPath));
        const QByteArray head = f.read(4096);
        QVERIFY(!head.isEmpty());
        if (!magic.isEmpty())
            QVERIFY2(head.contains(magic), head.left(60).constData());
    }
    if (item == 2) {
        // With no magic to look for, text is checked by its amount: more than 100 characters once
        // runs of white space are reduced to single blanks.
        QFile text(out.filePath(QFileInfo(two).fileName() + ".TXT"));
        QVERIFY(text.open(QIODevice::ReadOnly));
        QVERIFY(text.readAll().simplified().size() > 100);
    }
}

namespace {
// "WORD" answers that password, "-" skips; a trailing "*" gives the answer
// for the job's other files too.
QList<PasswordAnswer> Answers(const QStringList& texts)
{
    QList<PasswordAnswer> out;
    for (QString t : texts) {
        PasswordAnswer a;
        // The star is cut off before the text is compared with "-", so "-*" skips all files and
        // "one*" gives the password "one" for all of them.
        a.sameForAll = t.endsWith('*');
        if (a.sameForAll)
            t.chop(1);
        a.skip = t == "-";
        if (!a.skip)
            a.password = t.toUtf8();
        out << a;
    }
    return out;
}
}  // namespace

void JobTest::passwordQuestions_data()
{
    // The stand-in bridge converts "...locked-WORD.pdf" only with the
    // password WORD. Each row: the kind, the files in list order, the
    // answers given in turn, the questions asked, and each file's outcome.
    QTest::addColumn<int>("item");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("asks");
    QTest::addColumn<QStringList>("outcomes");
    const QString ok = "Convert success";
    QTest::newRow("right") << 0 << QStringList{"locked-one.pdf"} << QStringList{"one"}
                           << QStringList{"locked-one.pdf"} << QStringList{"locked-one.pdf " + ok};
    QTest::newRow("wrong, then right") << 0 << QStringList{"locked-one.pdf"} << QStringList{"two", "one"}
                                       << QStringList{"locked-one.pdf", "locked-one.pdf refused"}
                                       << QStringList{"locked-one.pdf " + ok};
    QTest::newRow("skip") << 0 << QStringList{"locked-one.pdf"} << QStringList{"-"}
                          << QStringList{"locked-one.pdf"}
                          << QStringList{"locked-one.pdf Convert failed (needs a password)"};
    QTest::newRow("wrong, then skip") << 0 << QStringList{"locked-one.pdf"} << QStringList{"two", "-"}
                                      << QStringList{"locked-one.pdf", "locked-one.pdf refused"}
                                      << QStringList{"locked-one.pdf Convert failed (wrong password)"};
    // One answer serves both locked files and the unlocked one between them raises no question.
    // The outcomes are listed by file name, the order in which the test sorts them.
    QTest::newRow("same for all") << 4 << QStringList{"a-locked-one.pdf", "plain.pdf", "b-locked-one.pdf"}
                                  << QStringList{"one*"} << QStringList{"a-locked-one.pdf"}
                                  << QStringList{"a-locked-one.pdf " + ok, "b-locked-one.pdf " + ok,
                                                 "plain.pdf " + ok};
    // The kept password "one" is tried on the second file without asking. It fails there, so the
    // first question about that file already says refused.
    QTest::newRow("same for all, refused by a later file")
        << 1 << QStringList{"a-locked-one.pdf", "locked-two.pdf"} << QStringList{"one*", "two"}
        << QStringList{"a-locked-one.pdf", "locked-two.pdf refused"}
        << QStringList{"a-locked-one.pdf " + ok, "locked-two.pdf " + ok};
    QTest::newRow("skip all") << 0 << QStringList{"a-locked-one.pdf", "b-locked-one.pdf"} << QStringList{"-*"}
                              << QStringList{"a-locked-one.pdf"}
                              << QStringList{"a-locked-one.pdf Convert failed (needs a password)",
                                             "b-locked-one.pdf Convert failed (needs a password)"};
    // An answer is at hand, but the list of questions is empty: for text output the job reports
    // the need for a password without asking for one.
    QTest::newRow("text takes no password") << 2 << QStringList{"locked-one.pdf"} << QStringList{"one"}
                                            << QStringList{}
                                            << QStringList{"locked-one.pdf Convert failed (needs a password)"};
}

void JobTest::passwordQuestions()
{
    QFETCH(int, item);
    QFETCH(QStringList, files);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, asks);
    QFETCH(QStringList, outcomes);
    StandInJob job;
    auto& [tools, in, out, tmp, seam, w] = job;
    w.CBox_ConvertType->setCurrentIndex(item);
    seam.passwordAnswers = Answers(answers);
    QStringList paths;
    for (const QString& f : files)
        paths << WriteFile(in.filePath(f), "%PDF-1.4\ntrailer << /Encrypt 9 0 R >>\n%%EOF\n");
    w.JvDragDrop_ListFileDrop(paths);
    QTest::mouseClick(w.TButton_StartConvert, Qt::LeftButton);
    QVERIFY(WaitForJob(w, 30000));

    QCOMPARE(seam.passwordAsks, asks);
    QStringList seen;
    // Turns "Convert success FOLDER/locked-one.pdf" into "locked-one.pdf Convert success", which
    // removes the temporary folder from the comparison and puts the name first for sorting.
    for (const QString& line : Lines(w.ListBox_FilePath))
        seen << line.mid(line.lastIndexOf('/') + 1) + ' ' + line.left(line.indexOf(in.path())).trimmed();
    seen.sort();
    QCOMPARE(seen, outcomes);
    const int failed = int(outcomes.filter("Convert failed").size());
    QCOMPARE(seam.texts, QStringList({CompletionMessage(int(outcomes.size()) - failed, 0, failed)}));
}

// The dialog itself: it names the file, masks the field, opens only with a
// password, and Escape skips.
void JobTest::passwordDialog()
{
    // The defaults are the opposite of what a first look should find, so a look that did not take
    // place fails the checks instead of passing them.
    struct Seen {
        bool masked = false, focused = false, openAtFirst = true, refusedShown = false, named = false;
    } first, second;
    // Records what the dialog shows before anything is typed. The checks themselves come after the
    // dialog has closed, because a failing QVERIFY in here would just leave the lambda.
    auto look = [](QWidget* modal, Seen& seen) {
        auto* edit = modal->findChild<QLineEdit*>("Edit_Password");
        seen.masked = edit && edit->echoMode() == QLineEdit::Password;
        seen.focused = edit && QApplication::focusWidget() == edit;
        seen.openAtFirst = modal->findChild<QPushButton*>("Button_Open")->isEnabled();
        seen.refusedShown = modal->findChild<QWidget*>("Label_Refused")->isVisible();
        bool named = false;
        for (const QLabel* label : modal->findChildren<QLabel*>())
            named = named || label->text().contains("report 2.pdf");
        seen.named = named;
    };
    // Has to be set up before AskPasswordDialog, which blocks until the dialog closes; the
    // function then runs from the dialog's event loop.
    OnNextModal([&](QWidget* modal) {
        look(modal, first);
        // The blank at the end is deliberate: it belongs to the password and must come back
        // untrimmed.
        QTest::keyClicks(QApplication::focusWidget(), "s3cret ");
        // Typed keys are ASCII only; a letter beyond comes as input would.
        modal->findChild<QLineEdit*>("Edit_Password")->insert(QString::fromUtf8("\xc3\xa4"));
        modal->findChild<QCheckBox*>("Check_SameForAll")->click();
        modal->findChild<QPushButton*>("Button_Open")->click();
    });
    const PasswordAnswer typed = AskPasswordDialog(nullptr, "/tmp/some folder/report 2.pdf", true);
    QVERIFY(first.masked && first.focused && first.named && first.refusedShown);
    QVERIFY(!first.openAtFirst);
    QVERIFY(!typed.skip);
    // The letter inserted above comes back as the two bytes c3 a4, so the password is handed on as
    // UTF-8.
    QCOMPARE(typed.password, QByteArray("s3cret \xc3\xa4"));
    QVERIFY(typed.sameForAll);

    OnNextModal([&](QWidget* modal) {
        look(modal, second);
        QTest::keyClicks(QApplication::focusWidget(), "typed, then left");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    // Text had been typed before Escape was pressed; it must be dropped, leaving a skip with an
    // empty password that is not kept for other files.
    const PasswordAnswer skipped = AskPasswordDialog(nullptr, "/tmp/report 2.pdf", false);
    QVERIFY(second.named && !second.refusedShown);
    QVERIFY(skipped.skip);
    QVERIFY(skipped.password.isEmpty());
    QVERIFY(!skipped.sameForAll);
}

void JobTest::passwordThroughRealTools_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("magic");
    QTest::newRow("word") << 0 << "WORDMILL" << ".DOC" << QByteArray("{\\rtf");
    QTest::newRow("flash") << 4 << "PDF2SWF" << ".SWF" << QByteArray("WS");
}

// The real bridge and converter: a wrong password is refused, the right
// one converts the corpus's encrypted file.
void JobTest::passwordThroughRealTools()
{
    QFETCH(int, item);
    QFETCH(QString, tool);
    QFETCH(QString, suffix);
    QFETCH(QByteArray, magic);
    if (!HasTool("TRANSPAGE") || !HasTool(tool))
        QFAIL("this build does not carry the bridge and this kind's converter");
    QTemporaryDir work, out;
    ScopedTmp tmp;
    SeamRecorder seam;
    // The first answer is wrong on purpose, the second one opens the file, so the converter has to
    // run again for the same file.
    seam.passwordAnswers = Answers({"guess", "openpassword"});
    const QString input = work.filePath("locked file.pdf");
    QVERIFY(QFile::copy(QStringLiteral(VARNEL_CORPUS_DIR) + "/sample-files/libreoffice-writer-password.pdf", input));

    TForm_Transpage w;
    w.DEdit_OutputDirs->SetText(out.path());
    w.CBox_ConvertType->setCurrentIndex(item);
    w.JvDragDrop_ListFileDrop({input});
    QTest::mouseClick(w.TButton_StartConvert, Qt::LeftButton);
    QVERIFY(WaitForJob(w, 240000));

    // Exactly two questions, the second marked as refused, show that the real converter's refusal
    // made it back to the window.
    QCOMPARE(seam.passwordAsks, QStringList({"locked file.pdf", "locked file.pdf refused"}));
    QCOMPARE(Lines(w.ListBox_FilePath), QStringList({"Convert success " + input}));
    QFile f(out.filePath("locked file.pdf" + suffix));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.read(4096).contains(magic));
    QCOMPARE(Leftovers(tmp.path), QStringList());
}

// Supplies main with a QApplication, which the windows need. The include after it brings in the
// meta-object code that Q_OBJECT calls for when a class is defined in a source file.
QTEST_MAIN(JobTest)
#include "tst_job.moc"
