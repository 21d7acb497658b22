// The window used from the keyboard alone: Tab reaches every control in
// order and shows where the focus is, Enter and Space press buttons, Esc
// closes the About window and message boxes, and the drop-down's chosen
// item can be read.
#include "DesktopTestSupport.h"
#include "Unit_Form_About.h"
#include "Unit_Form_Transpage.h"
#include "Unit_Links.h"
#include "Unit_PictureButton.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace varnel;

namespace {
// The expected Tab order, written out by hand and used by two tests. It lists 15 controls, and the
// folder box counts as two stops: its edit field and its browse button. A control added to the
// window or moved in its tab chain has to be changed here too.
QList<QWidget*> TabOrder(TForm_Transpage& w)
{
    return {w.TButton_ConvertWord,       w.TButton_ConvertHtml,          w.TButton_ConvertTxt,
            w.TButton_ConvertRtf,        w.TButton_ConvertSwf,           w.DEdit_OutputDirs->Edit(),
            w.DEdit_OutputDirs->BrowseButton(), w.CBox_ConvertType,      w.CheckBox_Editable, w.ListBox_FilePath,
            w.TButton_StartConvert,      w.TButton_About,                w.TButton_Home,
            w.TButton_Minimize,          w.TButton_CloseWindow};
}

// Presses Tab until `target` has the focus; fails after a full round.
bool TabTo(QWidget* window, QWidget* target)
{
    // The offscreen platform has no window manager to give the activation
    // back when a dialog closes: the user's click on the window does it.
    if (!window->isActiveWindow()) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return false;
    }
    // Each press goes to whatever has the focus now, or to the window when nothing has. The limit
    // of 40 presses is well above the 15 stops of the main window, so a control outside the tab
    // chain ends in false and not in an endless loop. No key is sent if the target already has the
    // focus.
    for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
    return QApplication::focusWidget() == target;
}

// Relative luminance of a colour: each channel is scaled to 0..1, made linear, then weighted,
// green most and blue least. Black gives 0 and white gives 1; alpha is ignored.
double Luminance(QRgb c)
{
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

// Contrast ratio of two colours, the same in either argument order. Equal colours give 1, black on
// white gives 1.05 / 0.05 = 21.
double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A window that is shown and active, with its recorder. The recorder is declared first, so it
// exists before the window is built and outlives it.
struct ShownWindow {
    SeamRecorder seam;
    TForm_Transpage w;
    ShownWindow()
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }
};
}  // namespace

// Each test builds its own window, so no test depends on what another left behind.
class KeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void tabReachesEveryControlInOrder();
    void focusIsVisibleOnEveryControl();
    void enterAndSpacePressKindButtons();
    void keysDriveFolderBoxDropDownAndList();
    void enterAndSpacePressTheSmallButtons();
    void aboutWindowByKeyboard();
    void escClosesMessageBoxes();
    void dropDownChosenItemIsReadable();
};

void KeyboardTest::tabReachesEveryControlInOrder()
{
    ShownWindow s;
    const QList<QWidget*> order = TabOrder(s.w);
    QVERIFY(TabTo(&s.w, order.first()));
    QList<QWidget*> seen{QApplication::focusWidget()};
    // Fifteen presses after the first control give 16 entries in all: the whole order, then the
    // first control once more.
    for (int i = 1; i < order.size() + 1; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget();
    }
    QCOMPARE(seen, order + QList<QWidget*>{order.first()});  // and round again
    // Shift+Tab goes back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    // The round ended on the first control, so one step back has to wrap to the last one.
    QCOMPARE(QApplication::focusWidget(), order.last());
}

void KeyboardTest::focusIsVisibleOnEveryControl()
{
    ShownWindow s;
    s.w.JvDragDrop_ListFileDrop({});  // the list's look without its hint
    for (QWidget* control : TabOrder(s.w)) {
        QVERIFY(TabTo(&s.w, control));
        // The control is drawn to an image with the focus and again after Tab has moved the focus
        // on. Any differing pixel counts as a visible focus mark; the control's name is printed if
        // there is none.
        const QImage focused = control->grab().toImage();
        QTest::keyClick(control, Qt::Key_Tab);
        QVERIFY(!control->hasFocus());
        const QImage unfocused = control->grab().toImage();
        QVERIFY2(focused != unfocused, qPrintable(control->objectName()));
    }
    // A mouse click does not put a ring on a picture button.
    s.w.TButton_About->clearFocus();
    QTest::mouseClick(s.w.TButton_ConvertTxt, Qt::LeftButton);
    QVERIFY(!s.w.TButton_ConvertTxt->hasFocus());
}

void KeyboardTest::enterAndSpacePressKindButtons()
{
    ShownWindow s;
    // The item is the index in the drop-down, which is not the button's place in the Tab order:
    // HTML is the second button but item 3. Word comes last because the drop-down starts at item
    // 0; by then it stands at 2, so the press has to change it.
    struct Row {
        TPictureButton* button;
        Qt::Key key;
        int item;
        const char* caption;
    } rows[] = {{s.w.TButton_ConvertRtf, Qt::Key_Return, 1, "Convertion Mode: PDF to RTF files"},
                {s.w.TButton_ConvertHtml, Qt::Key_Space, 3, "Convertion Mode: PDF to HTML files"},
                {s.w.TButton_ConvertSwf, Qt::Key_Enter, 4, "Convertion Mode: PDF to FLASH files"},
                {s.w.TButton_ConvertTxt, Qt::Key_Space, 2, "Convertion Mode: PDF to TEXT files"},
                {s.w.TButton_ConvertWord, Qt::Key_Return, 0, "Convertion Mode: PDF to WORD files"}};
    for (const Row& r : rows) {
        QVERIFY(TabTo(&s.w, r.button));
        QTest::keyClick(r.button, r.key);
        QCOMPARE(s.w.CBox_ConvertType->currentIndex(), r.item);
        QCOMPARE(s.w.SelectedButton, r.button);
        QCOMPARE(s.w.Panel_ShowConvertModeTip->text(), QString::fromLatin1(r.caption));
    }
}

void KeyboardTest::keysDriveFolderBoxDropDownAndList()
{
    ShownWindow s;
    QTemporaryDir dir;
    const QString a = WriteFile(dir.filePath("a.pdf")), b = WriteFile(dir.filePath("b.pdf")),
                  c = WriteFile(dir.filePath("c.pdf"));
    s.w.JvDragDrop_ListFileDrop({a, b, c});

    // The folder box takes typing.
    QVERIFY(TabTo(&s.w, s.w.DEdit_OutputDirs->Edit()));
    // Selects the text already in the box, so that typing replaces it instead of adding to it.
    QTest::keyClick(s.w.DEdit_OutputDirs->Edit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(s.w.DEdit_OutputDirs->Edit(), dir.path());
    QCOMPARE(s.w.DEdit_OutputDirs->Text(), dir.path());

    // "…" opens the folder picker; Esc leaves it and keeps the text.
    QToolButton* browse = s.w.DEdit_OutputDirs->BrowseButton();
    QVERIFY(TabTo(&s.w, browse));
    QString pickerTitle;
    // The handler is set before the key press that opens the picker, because the title is read as
    // soon as that press returns. The same order holds wherever OnNextModal is used.
    OnNextModal([&](QWidget* modal) {
        pickerTitle = modal->windowTitle();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    QTest::keyClick(browse, Qt::Key_Space);
    QCOMPARE(pickerTitle, QStringLiteral("Output folder"));
    QCOMPARE(s.w.DEdit_OutputDirs->Text(), dir.path());

    // The drop-down moves with the arrow keys and carries the kind buttons.
    QVERIFY(TabTo(&s.w, s.w.CBox_ConvertType));
    // Two steps down from item 0 reach item 2, the text conversion.
    QTest::keyClick(s.w.CBox_ConvertType, Qt::Key_Down);
    QTest::keyClick(s.w.CBox_ConvertType, Qt::Key_Down);
    QCOMPARE(s.w.CBox_ConvertType->currentIndex(), 2);
    QCOMPARE(s.w.SelectedButton, s.w.TButton_ConvertTxt);

    // In the list, arrows move the selection and Delete removes lines.
    QVERIFY(TabTo(&s.w, s.w.ListBox_FilePath));
    // Home goes to a, Down to b, and Delete takes out b alone, leaving a and c.
    QTest::keyClick(s.w.ListBox_FilePath, Qt::Key_Home);
    QTest::keyClick(s.w.ListBox_FilePath, Qt::Key_Down);
    QTest::keyClick(s.w.ListBox_FilePath, Qt::Key_Delete);
    QCOMPARE(s.w.FileList, QStringList({a, c}));
    QTest::keyClick(s.w.ListBox_FilePath, Qt::Key_Home);
    // Shift+End stretches the selection from the first line to the last, so a single Delete
    // removes both remaining files.
    QTest::keyClick(s.w.ListBox_FilePath, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(s.w.ListBox_FilePath, Qt::Key_Delete);
    QCOMPARE(s.w.ListBox_FilePath->count(), 0);
    QVERIFY(s.w.FileList.isEmpty());
    QVERIFY(s.w.Panel_DragDropTip->isVisible());  // the empty list asks for files again
}

void KeyboardTest::enterAndSpacePressTheSmallButtons()
{
    ShownWindow s;
    QVERIFY(TabTo(&s.w, s.w.TButton_StartConvert));
    // No file has been dropped yet, so the press leads to the request for files, which the
    // recorder keeps as text.
    QTest::keyClick(s.w.TButton_StartConvert, Qt::Key_Return);
    QCOMPARE(s.seam.texts,
             QStringList({"Please drag and drop PDF file(s) to the big rectangle for conversion first."}));

    QVERIFY(TabTo(&s.w, s.w.TButton_Home));
    QTest::keyClick(s.w.TButton_Home, Qt::Key_Space);
    QCOMPARE(s.seam.urls, QStringList({QString::fromLatin1(kHomePage)}));

    QVERIFY(TabTo(&s.w, s.w.TButton_Minimize));
    QTest::keyClick(s.w.TButton_Minimize, Qt::Key_Return);
    // The window state can change after the key press has returned, so it is polled. The window is
    // then restored and activated again, since the next control needs the keyboard focus.
    QTRY_VERIFY(s.w.isMinimized());
    s.w.showNormal();
    s.w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.w));

    // Closing comes last because it hides the window the other steps need.
    QVERIFY(TabTo(&s.w, s.w.TButton_CloseWindow));
    QTest::keyClick(s.w.TButton_CloseWindow, Qt::Key_Space);
    QVERIFY(!s.w.isVisible());
}

void KeyboardTest::aboutWindowByKeyboard()
{
    ShownWindow s;
    // Declared after the main window, so it is destroyed before it.
    TForm_About about(&s.w);
    s.w.SetAboutWindow(&about);
    QVERIFY(TabTo(&s.w, s.w.TButton_About));

    // Esc closes it; OK has the focus when it opens.
    bool okFocused = false;
    OnNextModal([&](QWidget* modal) {
        okFocused = about.TButton_AB_OK->hasFocus();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    QTest::keyClick(s.w.TButton_About, Qt::Key_Return);
    QVERIFY(okFocused);
    QVERIFY(!about.isVisible());

    // Tab reaches both links and both buttons; Enter opens a link, and
    // Space on the close mark closes the window.
    QList<QWidget*> seen;
    // Four presses must land on four different controls to fill the expected set; the set leaves
    // their order open. Only the mail link gets Enter, so a single address is recorded although
    // the home link has the focus once too.
    OnNextModal([&](QWidget* modal) {
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : modal, Qt::Key_Tab);
            seen << QApplication::focusWidget();
            if (QApplication::focusWidget() == about.Label_EMail)
                QTest::keyClick(about.Label_EMail, Qt::Key_Return);
        }
        QVERIFY(TabTo(modal, about.TButton_AB_About));
        QTest::keyClick(about.TButton_AB_About, Qt::Key_Space);
    });
    QTest::keyClick(s.w.TButton_About, Qt::Key_Space);
    QVERIFY(!about.isVisible());
    QCOMPARE(QSet<QWidget*>(seen.begin(), seen.end()),
             QSet<QWidget*>({about.Label_Home, about.Label_EMail, about.TButton_AB_OK, about.TButton_AB_About}));
    QCOMPARE(s.seam.urls, QStringList({QStringLiteral("mailto:") + QString::fromLatin1(kSupportMail)}));
}

void KeyboardTest::escClosesMessageBoxes()
{
    // The real message boxes, not the recorder.
    TForm_Transpage w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTemporaryDir dir;
    // One file is listed so that Start gets past the check for an empty list and reaches the check
    // of the output folder.
    w.JvDragDrop_ListFileDrop({WriteFile(dir.filePath("a.pdf"))});
    const QString blocked = dir.filePath("a.pdf/below");  // below a file: cannot be made

    struct Case {
        QString folder;
        QString text;
        QMessageBox::Icon icon;
    } cases[] = {
        {QString(), "Before converting, please choose an output file path.", QMessageBox::Information},
        {blocked, "The output folder " + blocked + " cannot be created or written. Please choose another output folder.",
         QMessageBox::Warning},
    };
    for (const Case& c : cases) {
        w.DEdit_OutputDirs->SetText(c.folder);
        // Both values start as something no case expects, so a box that never appears fails the
        // comparisons below.
        QString shown;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QVERIFY(TabTo(&w, w.TButton_StartConvert));
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            shown = box->text();
            icon = box->icon();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QTest::keyClick(w.TButton_StartConvert, Qt::Key_Return);
        QCOMPARE(shown, c.text);
        QCOMPARE(icon, c.icon);
        QVERIFY(!QApplication::activeModalWidget());
        // Closing the box must not let the conversion start.
        QVERIFY(!w.JobRunning());
    }
}

void KeyboardTest::dropDownChosenItemIsReadable()
{
    ShownWindow s;
    QVERIFY(TabTo(&s.w, s.w.CBox_ConvertType));
    QTest::keyClick(s.w.CBox_ConvertType, Qt::Key_Down, Qt::AltModifier);  // opens the list
    QAbstractItemView* view = s.w.CBox_ConvertType->view();
    QTRY_VERIFY(view->isVisible());
    // The keys go to the open list, from row 0 to row 2. The drop-down's own index is checked
    // after Return has confirmed the choice.
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    const QModelIndex chosen = view->currentIndex();
    QCOMPARE(chosen.row(), 2);
    const QImage shot = view->viewport()->grab().toImage();
    // Clipped to the image so that every pixel read below lies inside it.
    const QRect r = view->visualRect(chosen).intersected(shot.rect());
    QVERIFY(!r.isEmpty());
    // The row's ground is its most common colour; its text the colour that
    // stands out most from it. Readable means a contrast of 4.5 or more.
    QHash<QRgb, int> counts;
    // The bounds are inclusive, as bottom() and right() are the last row and column of the
    // rectangle. Alpha is forced to opaque so that pixels differing in alpha alone count as one
    // colour.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[shot.pixel(x, y) | 0xff000000];
    // The rectangle is not empty, so there is at least one colour to start from. The ground is
    // always a key already present, so looking up its count adds nothing to the table during the
    // loop.
    QRgb ground = counts.begin().key();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > counts[ground])
            ground = it.key();
    // 1.0 is the lowest contrast possible, and what the ground gives against itself. Blended
    // pixels at the edges of letters score lower than the full text colour, so the maximum finds
    // the text. On white, a text luminance of 0.18 gives 1.05 / 0.23, about 4.57, and passes.
    double best = 1.0;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        best = std::max(best, Contrast(ground, it.key()));
    QVERIFY2(best >= 4.5, qPrintable(QString("contrast %1 on %2").arg(best).arg(ground, 0, 16)));
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(s.w.CBox_ConvertType->currentIndex(), 2);
    QCOMPARE(s.w.SelectedButton, s.w.TButton_ConvertTxt);
}

// Supplies main() with a QApplication and runs the private slots. The moc output is included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
