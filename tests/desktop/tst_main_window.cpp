// The main window's own behaviour: drops, kind selection, hover tips, the
// Start checks, the folder default, Home/About/Close.
#include "DesktopTestSupport.h"
#include "Unit_CommandLine.h"
#include "Unit_Form_About.h"
#include "Unit_Form_Transpage.h"
#include "Unit_Links.h"
#include "Unit_PathDelegate.h"
#include "Unit_PictureButton.h"
#include "Unit_ScreenFit.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace varnel;

namespace {
// Reads the rows as the user sees them, in row order. Tests compare this with FileList, so a row
// and its stored path cannot drift apart unnoticed.
QStringList Lines(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Delivers enter or leave straight to the button, so the result does not depend on where the real
// pointer is. sendEvent returns after the handler has run: the tip can be checked on the next
// line, and the event may live on the stack.
void Hover(TPictureButton* b, bool enter)
{
    if (enter) {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(b, &e);
    } else {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(b, &e);
    }
}
}  // namespace

// QtTest runs the private slots as tests, one after another. A slot ending in _data fills a table,
// and the slot of the same name without the ending runs once per row, reading it with QFETCH.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void dropKeepsOnlyExistingPdfFilesInOrder();
    void dropIgnoresDuplicatesInAnyCase();
    void dropFromFileManagerReachesTheList();
    void kindButtonsAndBoxStayInStep_data();
    void kindButtonsAndBoxStayInStep();
    void boxChoiceHighlightsItsButton();
    void hoverTips_data();
    void hoverTips();
    void startChecksFolderThenList_data();
    void startChecksFolderThenList();
    void outputFolderDefaultsToXdgDesktop();
    void folderPickerStartsAtTheTypedFolder();
    void longPathsKeepTheFileName();
    void completionMessageCountsWhatWentWrong();
    void homeAndAboutLinks();
    void closeWithoutJobAsksNothing();
    void backgroundDragMovesWindow();
    void commandLineFilesGoOnTheList();
    void ctrlOAddsFilesFromTheDialog();
    void windowFitsItsScreen_data();
    void windowFitsItsScreen();
};

void MainWindowTest::dropKeepsOnlyExistingPdfFilesInOrder()
{
    QTemporaryDir dir;
    const QString a = WriteFile(dir.filePath("a.PDF"));
    const QString b = WriteFile(dir.filePath("b.pdf"));
    const QString c = WriteFile(dir.filePath("c.txt"));
    // A folder with the right ending: the extension alone is not enough, the path has to be a
    // file.
    QDir(dir.path()).mkdir("folder.pdf");
    // The name is just "pdf", without a dot, so comparing the last three letters would wrongly let
    // it in.
    const QString noExt = WriteFile(dir.filePath("pdf"));
    // Here ".pdf" is part of a folder name and the file itself has no extension. Looking for
    // ".pdf" anywhere in the path would accept it.
    const QString dotInFolder = dir.filePath("x.pdf.d/readme");
    QDir(dir.path()).mkpath("x.pdf.d");
    WriteFile(dotInFolder);

    TForm_Transpage w;
    // The window is not shown in this test, so isVisible would be false for its children in either
    // case. isVisibleTo tells whether the panel would appear together with the window.
    QVERIFY(w.Panel_DragDropTip->isVisibleTo(&w));
    // Seven paths go in and two come out. The rejected ones stand between and after the good ones,
    // so the check also covers the order of those that remain.
    w.JvDragDrop_ListFileDrop({a, dir.filePath("folder.pdf"), b, c, dir.filePath("missing.pdf"), noExt, dotInFolder});
    QCOMPARE(Lines(w.ListBox_FilePath), QStringList({a, b}));
    QCOMPARE(w.FileList, QStringList({a, b}));
    QVERIFY(!w.Panel_DragDropTip->isVisibleTo(&w));
    QVERIFY(!w.Panel_ShowConvertModeTip->isVisibleTo(&w));
}

void MainWindowTest::dropIgnoresDuplicatesInAnyCase()
{
    QTemporaryDir dir;
    const QString lower = WriteFile(dir.filePath("report.pdf"));
    const QString upper = WriteFile(dir.filePath("REPORT.pdf"));  // a different file on Linux, same name ignoring case
    TForm_Transpage w;
    w.JvDragDrop_ListFileDrop({lower});
    // Both paths must be refused: the first is already listed, the second differs from it only in
    // case. The entry that came first stays as it was.
    w.JvDragDrop_ListFileDrop({lower, upper});
    QCOMPARE(Lines(w.ListBox_FilePath), QStringList({lower}));
    QCOMPARE(w.FileList.size(), 1);
}

void MainWindowTest::dropFromFileManagerReachesTheList()
{
    QTemporaryDir dir;
    const QString a = WriteFile(dir.filePath("a.pdf"));
    TForm_Transpage w;
    w.show();
    QMimeData mime;
    // Both addresses end in .pdf, but only the first is a local file, so only that one may reach
    // the list.
    mime.setUrls({QUrl::fromLocalFile(a), QUrl(QStringLiteral("https://example.org/b.pdf"))});
    // In a scroll area the viewport lies under the pointer, so that is the widget to which Qt
    // sends drag events, not the list box around it.
    QWidget* target = w.ListBox_FilePath->viewport();
    // A drag has to be accepted on entering before a drop can follow, hence the two events in this
    // order. Both hold only a pointer to mime, which therefore has to outlive them.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    QCOMPARE(Lines(w.ListBox_FilePath), QStringList({a}));
}

void MainWindowTest::kindButtonsAndBoxStayInStep_data()
{
    // The button column holds object names for findChild, and item is the index in the box, so the
    // rows also fix the order of the box entries. Captions are compared letter for letter with the
    // panel text.
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("caption");
    QTest::newRow("word") << "TButton_ConvertWord" << 0 << "Convertion Mode: PDF to WORD files";
    QTest::newRow("rtf") << "TButton_ConvertRtf" << 1 << "Convertion Mode: PDF to RTF files";
    QTest::newRow("text") << "TButton_ConvertTxt" << 2 << "Convertion Mode: PDF to TEXT files";
    QTest::newRow("html") << "TButton_ConvertHtml" << 3 << "Convertion Mode: PDF to HTML files";
    QTest::newRow("flash") << "TButton_ConvertSwf" << 4 << "Convertion Mode: PDF to FLASH files";
}

void MainWindowTest::kindButtonsAndBoxStayInStep()
{
    QFETCH(QString, button);
    QFETCH(int, item);
    QFETCH(QString, caption);
    TForm_Transpage w;
    w.show();
    // Start from another kind so that un-highlighting is visible.
    w.TButton_ConvertWordClick(button == "TButton_ConvertSwf" ? w.TButton_ConvertTxt : w.TButton_ConvertSwf);
    // Taken before the click, because the click changes SelectedButton. The flash row starts from
    // the text button and the other rows from the flash button, so previous is never the button
    // under test.
    TPictureButton* previous = w.SelectedButton;
    auto* b = w.findChild<TPictureButton*>(button);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(w.SelectedButton, b);
    QCOMPARE(w.CBox_ConvertType->currentIndex(), item);
    QCOMPARE(w.Panel_ShowConvertModeTip->text(), caption);
    QVERIFY(w.Panel_ShowConvertModeTip->isVisibleTo(&w));
    // Picture 1 is the highlighted one and picture 0 the plain one. Checking both buttons shows
    // that the highlight has moved, not just been added.
    QCOMPARE(b->ImageIndex(), 1);
    QCOMPARE(previous->ImageIndex(), 0);
}

void MainWindowTest::boxChoiceHighlightsItsButton()
{
    TForm_Transpage w;
    // A new window starts with Word: item 0 in the box and the Word button highlighted. Other
    // tests here rely on this start.
    QCOMPARE(w.CBox_ConvertType->currentIndex(), 0);
    QCOMPARE(w.TButton_ConvertWord->ImageIndex(), 1);
    // The opposite direction to the button test: the box changes first, and the button, its
    // picture and the caption have to follow.
    w.CBox_ConvertType->setCurrentText(QStringLiteral("Html Files(*.Html)"));
    QCOMPARE(w.SelectedButton, w.TButton_ConvertHtml);
    QCOMPARE(w.TButton_ConvertHtml->ImageIndex(), 1);
    QCOMPARE(w.TButton_ConvertWord->ImageIndex(), 0);
    QCOMPARE(w.Panel_ShowConvertModeTip->text(), QStringLiteral("Convertion Mode: PDF to HTML files"));
    // Back by way of a button. The highlight to be removed was set through the box, so both ways
    // must share one record of the selected kind.
    QTest::mouseClick(w.TButton_ConvertRtf, Qt::LeftButton);
    QCOMPARE(w.CBox_ConvertType->currentIndex(), 1);
    QCOMPARE(w.TButton_ConvertHtml->ImageIndex(), 0);
}

void MainWindowTest::hoverTips_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("tipLabel");
    QTest::addColumn<QString>("tip");
    QTest::newRow("word") << "TButton_ConvertWord" << "Label_ShowConvertWTip" << "PDF to DOC";
    QTest::newRow("html") << "TButton_ConvertHtml" << "Label_ShowConvertHTip" << "PDF to HTML";
    QTest::newRow("text") << "TButton_ConvertTxt" << "Label_ShowConvertTTip" << "PDF to TEXT";
    QTest::newRow("rtf") << "TButton_ConvertRtf" << "Label_ShowConvertRTip" << "PDF to RTF";
    QTest::newRow("flash") << "TButton_ConvertSwf" << "Label_ShowConvertFTip" << "PDF to FLASH";
}

void MainWindowTest::hoverTips()
{
    QFETCH(QString, button);
    QFETCH(QString, tipLabel);
    QFETCH(QString, tip);
    TForm_Transpage w;
    auto* b = w.findChild<TPictureButton*>(button);
    auto* label = w.findChild<QLabel*>(tipLabel);
    // Widgets are looked up by object name. If one is renamed, the test ends here with a failure
    // and not further down on a null pointer.
    QVERIFY(b && label);
    // A selected button shows no tip, so another kind is chosen first. Only the word row needs
    // this, as a new window has Word selected.
    if (b == w.SelectedButton)
        w.TButton_ConvertWordClick(w.TButton_ConvertSwf);

    Hover(b, true);
    QCOMPARE(label->text(), tip);
    QCOMPARE(b->ImageIndex(), 1);
    Hover(b, false);
    QCOMPARE(label->text(), QString());
    QCOMPARE(b->ImageIndex(), 0);

    // Leaving the window closes the tip even when the button never heard.
    Hover(b, true);
    // This leave goes to the window while the button has had an enter without a leave, as happens
    // when the pointer moves out too fast. The window has to reset the button itself.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &leave);
    QCOMPARE(label->text(), QString());
    QCOMPARE(b->ImageIndex(), 0);

    // The selected button keeps its highlight and shows no tip.
    w.TButton_ConvertWordClick(b);
    Hover(b, true);
    QCOMPARE(label->text(), QString());
    // For the other buttons a leave brings back picture 0. Here it must not, or the selected kind
    // would lose its mark as soon as the pointer passed over it.
    Hover(b, false);
    QCOMPARE(b->ImageIndex(), 1);
}

// The first row decides the order: with both missing, only the folder message may appear. The
// combination with both present is left out, since neither message applies to it.
void MainWindowTest::startChecksFolderThenList_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("files");
    QTest::addColumn<QString>("message");
    QTest::newRow("both empty: folder first") << false << false
                                              << "Before converting, please choose an output file path.";
    QTest::newRow("no folder") << false << true << "Before converting, please choose an output file path.";
    QTest::newRow("no files") << true << false
                              << "Please drag and drop PDF file(s) to the big rectangle for conversion first.";
}

void MainWindowTest::startChecksFolderThenList()
{
    QFETCH(bool, folder);
    QFETCH(bool, files);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // Collects the message texts, so that the test can compare them after the click.
    SeamRecorder seam;
    TForm_Transpage w;
    // A new window already has a default folder in this box, so it is set in both cases. The null
    // string empties it for the rows without a folder.
    w.DEdit_OutputDirs->SetText(folder ? dir.path() : QString());
    if (files)
        w.JvDragDrop_ListFileDrop({WriteFile(dir.filePath("a.pdf"))});
    QTest::mouseClick(w.TButton_StartConvert, Qt::LeftButton);
    // Comparing the whole list proves that exactly one message came: the first check that fails
    // ends the start.
    QCOMPARE(seam.texts, QStringList({message}));
    QVERIFY(!w.JobRunning());
}

void MainWindowTest::outputFolderDefaultsToXdgDesktop()
{
    QTemporaryDir home;
    QDir(home.path()).mkpath("config");
    // The entry contains a literal $HOME, which has to be replaced by the home folder when it is
    // read. The Schreibtisch folder is not created here: the default comes from the entry, whether
    // or not the folder exists.
    WriteFile(home.filePath("config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    // The window has to be built while the changed variables are in force, because its constructor
    // fills in the folder. They are put back before the comparison, since a failing QCOMPARE
    // leaves the function at once and later tests would inherit them.
    TForm_Transpage w;
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    QCOMPARE(w.DEdit_OutputDirs->Text(), home.filePath("Schreibtisch"));
}

void MainWindowTest::folderPickerStartsAtTheTypedFolder()
{
    QTemporaryDir home;
    QDir(home.path()).mkpath("made/sub");
    const QByteArray oldHome = qgetenv("HOME");
    // With HOME pointing to the temporary folder, "~" stands for a place whose contents are known:
    // only made and made/sub exist in it.
    qputenv("HOME", QFile::encodeName(home.path()));
    const struct {
        QString typed, start;
    } cases[] = {
        {"~/out", home.path()},                    // not made yet: the home folder, not "out" in another one
        {"~/made/sub", home.filePath("made/sub")},  // there: itself
        {"~/made/new/deeper", home.filePath("made")},
        {"~", home.path()},
        {"", home.path()},
        {home.filePath("made") + "/", home.filePath("made")},
    };
    // The answer is the typed folder if it exists, otherwise the nearest parent that does. For
    // "~/made/new/deeper" neither deeper nor new exists, which leaves made. An empty text gives
    // the home folder, and a trailing slash is dropped.
    for (const auto& c : cases)
        QCOMPARE(PickerStartFolder(c.typed), c.start);
    qputenv("HOME", oldHome);
}

void MainWindowTest::longPathsKeepTheFileName()
{
    const QFontMetrics fm(QFont(QStringLiteral("DejaVu Sans"), 9));
    const QString name = QStringLiteral("annual-report-2026.pdf");
    // This comes to 313 characters, far more than 400 pixels can hold at 9 points, so the line has
    // to be shortened.
    const QString path = QStringLiteral("/home/user") + QStringLiteral("/a deep folder").repeated(20) + "/" + name;
    const QString failed = ResultLine(path, FailReason::NeedsPassword);
    // Runs once with the bare path and once with the result line, which has the status text in
    // front of the path. The cut must fall inside the path in both.
    for (const QString& line : {path, failed}) {
        const QString shown = ElidedPathLine(line, path, fm, 400);
        QVERIFY2(fm.horizontalAdvance(shown) <= 400, qPrintable(shown));
        QVERIFY2(shown.endsWith("/" + name), qPrintable(shown));
        QVERIFY(shown.contains(QChar(0x2026)));
        // The difference of the sizes is the length of the text before the path: 0 for the bare
        // path, the length of the status for the failed line. Adding 2 also demands the first two
        // characters of the path, "/h".
        QVERIFY(shown.startsWith(line.left(line.size() - path.size() + 2)));  // the status and the root stay
    }
    // A line that fits comes back unchanged, without an ellipsis.
    QCOMPARE(ElidedPathLine("/tmp/a.pdf", "/tmp/a.pdf", fm, 400), QStringLiteral("/tmp/a.pdf"));

    // The tooltip has the whole path and, after a failure, the reason.
    QTemporaryDir dir;
    TForm_Transpage w;
    const QString file = WriteFile(dir.filePath("a.pdf"));
    w.JvDragDrop_ListFileDrop({file});
    QCOMPARE(w.ListBox_FilePath->item(0)->toolTip(), file);
    // The row is found by its path, so the string must be the one that was dropped. The reason
    // then goes on a second line of the tooltip.
    w.MarkConverted(file, FailReason::NeedsPassword);
    QCOMPARE(w.ListBox_FilePath->item(0)->toolTip(), file + "\n" + ReasonText(FailReason::NeedsPassword));
}

void MainWindowTest::completionMessageCountsWhatWentWrong()
{
    const struct {
        int converted, warnings, failed;
        QString text;
    } cases[] = {
        {6, 0, 0, "The conversion is completed. Thank you for using our product."},
        {0, 0, 0, "The conversion is completed. Thank you for using our product."},
        {2, 0, 4, "Converted 2 of 6 files; 4 failed. The list shows why each one failed."},
        {0, 0, 1, "Converted 0 of 1 file; 1 failed. The list shows why each one failed."},
        {3, 1, 0, "Converted 3 of 3 files (1 with warnings: parts of the document could not be read)."},
        {3, 2, 1, "Converted 3 of 4 files (2 with warnings: parts of the document could not be read); 1 failed. "
                  "The list shows why each one failed."},
    };
    // The total is converted plus failed. Warnings are a part of converted and are not added
    // again: 3 converted, 2 of them with warnings, and 1 failed make "3 of 4". A total of 1 takes
    // the singular "file", and without warnings or failures the plain thanks appears, even for 0
    // files.
    for (const auto& c : cases)
        QCOMPARE(CompletionMessage(c.converted, c.warnings, c.failed), c.text);
}

void MainWindowTest::homeAndAboutLinks()
{
    SeamRecorder seam;
    TForm_Transpage w;
    QCOMPARE(w.TButton_Home->toolTip(), QString::fromLatin1(kHomePage));
    QTest::mouseClick(w.TButton_Home, Qt::LeftButton);
    QCOMPARE(seam.urls, QStringList({QString::fromLatin1(kHomePage)}));
    QVERIFY(seam.texts.isEmpty());
    // No browser: the address is shown instead.
    seam.urlOpens = false;
    QTest::mouseClick(w.TButton_Home, Qt::LeftButton);
    QCOMPARE(seam.texts.size(), 1);
    // Only the address has to be in the message, so its wording can change without breaking the
    // test.
    QVERIFY(seam.texts.last().contains(QString::fromLatin1(kHomePage)));
    // Links open again from here on, for the clicks in the About window below.
    seam.urlOpens = true;

    // Declared after w, so it is destroyed first, while the window it was given still exists.
    TForm_About about(&w);
    w.SetAboutWindow(&about);
    QCOMPARE(about.Label_Version->text(), QStringLiteral("Version 1.8"));
    // The label and the macro are both compared with the literal text, so a new version number has
    // to be entered here as well.
    QCOMPARE(QStringLiteral(VARNEL_VERSION), QStringLiteral("1.8"));
    QCOMPARE(about.Label_Home->text(), QString::fromLatin1(kHomePage));
    QTest::mouseClick(about.Label_Home, Qt::LeftButton);
    QCOMPARE(seam.urls.last(), QString::fromLatin1(kHomePage));
    QTest::mouseClick(about.Label_EMail, Qt::LeftButton);
    QCOMPARE(seam.urls.last(), QStringLiteral("mailto:") + QString::fromLatin1(kSupportMail));

    // The About button shows the window modally; each of its buttons closes it.
    for (TPictureButton* closer : {about.TButton_AB_OK, about.TButton_AB_About}) {
        bool wasShown = false;
        // The timer must be set before the click on About, because that click does not return
        // while the modal window is open. It fires inside the event loop of that window, notes
        // that it is visible and presses the closing button.
        QTimer::singleShot(0, &about, [&] {
            wasShown = about.isVisible();
            QTest::mouseClick(closer, Qt::LeftButton);
        });
        // Comes back only after the timer has closed the window. That is why the lambda may refer
        // to the local variables.
        QTest::mouseClick(w.TButton_About, Qt::LeftButton);
        QVERIFY(wasShown);
        QVERIFY(!about.isVisible());
    }
}

void MainWindowTest::closeWithoutJobAsksNothing()
{
    SeamRecorder seam;
    TForm_Transpage w;
    w.show();
    QTest::mouseClick(w.TButton_CloseWindow, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    // An empty list means that closing without a running job brought up no question.
    QVERIFY(seam.texts.isEmpty());
}

void MainWindowTest::backgroundDragMovesWindow()
{
    TForm_Transpage w;
    w.move(100, 100);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Read after the window is on screen, since a window manager may have put it elsewhere than at
    // (100, 100).
    const QPoint start = w.pos();
    QWidget* bg = w.Image_GUIBackupground;
    // Points are relative to the background. From (150, 10) to (190, 40) is a way of (40, 30), and
    // the window has to move by just that.
    QTest::mousePress(bg, Qt::LeftButton, {}, QPoint(150, 10));
    QTest::mouseMove(bg, QPoint(190, 40));
    QTest::mouseRelease(bg, Qt::LeftButton, {}, QPoint(190, 40));
    // The window system may carry out the move a little later, so the comparison is repeated until
    // it holds or times out.
    QTRY_COMPARE(w.pos(), start + QPoint(40, 30));
    // The right button does not drag.
    QTest::mousePress(bg, Qt::RightButton, {}, QPoint(150, 10));
    QTest::mouseMove(bg, QPoint(250, 60));
    QTest::mouseRelease(bg, Qt::RightButton, {}, QPoint(250, 60));
    // The right button travelled (100, 50), yet the position is still the one after the first
    // drag.
    QCOMPARE(w.pos(), start + QPoint(40, 30));
}

void MainWindowTest::commandLineFilesGoOnTheList()
{
    // As a file manager starts the program: relative names, file: URLs,
    // and whatever else was selected; the rules of a drop apply.
    QTemporaryDir dir;
    const QString a = WriteFile(dir.filePath("a.pdf")), b = WriteFile(dir.filePath("b b.PDF"));
    WriteFile(dir.filePath("notes.txt"));
    const QString old = QDir::currentPath();
    // Relative names count from the current folder, which belongs to the whole process. It is put
    // back only after AbsoluteFiles has turned the names into full paths; done earlier, "a.pdf"
    // would point to another folder.
    QDir::setCurrent(dir.path());
    const CommandLine command =
        ParseCommandLine({"a.pdf", QUrl::fromLocalFile(b).toString(), "notes.txt", "missing.pdf", "./a.pdf"});
    const QStringList files = AbsoluteFiles(command.inputs);
    QDir::setCurrent(old);
    // File names alone, without options, select the window. The cast to int lets QCOMPARE print
    // the values if they differ.
    QCOMPARE(int(command.mode), int(CommandLine::Mode::Window));
    TForm_Transpage w;
    w.JvDragDrop_ListFileDrop(files);
    // "./a.pdf" was given as well and adds no second row, so it must have become the same full
    // path as "a.pdf" and been refused as a duplicate.
    QCOMPARE(Lines(w.ListBox_FilePath), QStringList({a, b}));
    QCOMPARE(w.FileList, QStringList({a, b}));
}

void MainWindowTest::ctrlOAddsFilesFromTheDialog()
{
    QTemporaryDir dir;
    const QString a = WriteFile(dir.filePath("a.pdf")), b = WriteFile(dir.filePath("B.PDF"));
    WriteFile(dir.filePath("c.txt"));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(dir.path()));  // the dialog starts at home
    TForm_Transpage w;
    // HOME is put back before the dialog opens, so the window has to take the start folder while
    // it is being built.
    qputenv("HOME", oldHome);
    w.show();
    // A keyboard shortcut reaches only the active window; without this wait Ctrl+O could be lost.
    QVERIFY(QTest::qWaitForWindowActive(&w));

    QStringList filters, shown;
    // Starts with a value other than the expected one, so the check below also fails if the dialog
    // never appeared.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    // Registered before the key press, which blocks while the dialog is open. The values are
    // copied out and compared afterwards, because a failing check in here would leave only the
    // lambda. listView and fileNameEdit are names inside Qt's own dialog, so a native one would
    // not do.
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        filters = dialog->nameFilters();
        mode = dialog->fileMode();
        // The PDF filter shows a.pdf and B.PDF, not c.txt; Ctrl+A in the
        // list selects both.
        auto* view = dialog->findChild<QListView*>("listView");
        // The file model reads the folder in the background and starts out empty, so the keys have
        // to wait for the two rows.
        QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= 2; });
        for (int i = 0; i < view->model()->rowCount(view->rootIndex()); ++i)
            shown << view->model()->index(i, 0, view->rootIndex()).data().toString();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        // Enter in the name box, which now lists both, presses Open.
        QTest::keyClick(dialog->findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return);
    });
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    // The list sorts without regard to case; by character codes B.PDF would come first.
    QCOMPARE(shown, QStringList({"a.pdf", "B.PDF"}));
    QVERIFY(!filters.isEmpty());
    QVERIFY(filters.first().contains("*.pdf"));
    QCOMPARE(mode, QFileDialog::ExistingFiles);
    QCOMPARE(w.FileList, QStringList({a, b}));
    QCOMPARE(Lines(w.ListBox_FilePath), QStringList({a, b}));

    // Cancelling adds nothing.
    OnNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(w.FileList, QStringList({a, b}));
}

void MainWindowTest::windowFitsItsScreen_data()
{
    // The factor is the smaller of the two side ratios, at most 1 and cut down to two decimals.
    // 600 / 718 is 0.8357 and gives 0.83, not 0.84; 320 / 718 is 0.4457 and gives 0.44.
    QTest::addColumn<QRect>("available");
    QTest::addColumn<double>("factor");
    // 1280x1024 at a desktop scale of 2, less a 32-pixel panel on top.
    QTest::newRow("scale 2 on 1280x1024") << QRect(0, 16, 640, 496) << 0.89;
    QTest::newRow("large screen") << QRect(0, 0, 1920, 1080) << 1.0;
    QTest::newRow("exact fit") << QRect(100, 50, 718, 480) << 1.0;
    QTest::newRow("second screen, narrow") << QRect(1920, 0, 600, 900) << 0.83;
    QTest::newRow("tiny") << QRect(0, 0, 320, 240) << 0.44;
}

// Cutting down matters: 600 / 0.83 leaves 723 pixels for a window of 718, but 600 / 0.84 only 714.
// In the last check plain centring would give x = 10 + (300 - 718) / 2 = -199, so the position has
// to stop at the screen's own corner.
void MainWindowTest::windowFitsItsScreen()
{
    QFETCH(QRect, available);
    QFETCH(double, factor);
    const QSize window(718, 480);
    QCOMPARE(FitFactor(window, available.size()), factor);
    // Scaled down by that factor, the screen has room for the whole window,
    // which stands in its middle.
    const QRect logical(QPointF(available.topLeft() / factor).toPoint(), QSizeF(available.size() / factor).toSize());
    const QRect placed(PlaceOn(logical, window), window);
    QVERIFY(logical.contains(placed));
    // Rounding to whole pixels can shift each centre slightly, hence the allowance of 2.
    QVERIFY((placed.center() - logical.center()).manhattanLength() <= 2);
    // A screen that is too small even so: the top-left corner stays in view.
    QCOMPARE(PlaceOn(QRect(10, 20, 300, 200), window), QPoint(10, 20));
}

// Supplies main with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
