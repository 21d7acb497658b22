/*
 * Implements the main window: a list of PDF files, an output folder, a choice of five output
 * kinds, and the start and end of a conversion job. Dropped or picked files go through one method
 * into both FileList and the list box. Start checks the input, copies it into a JobSpec and hands
 * that to a worker thread, beside a second thread that animates the progress bar. Results come
 * back through MarkConverted and are counted in Tally. worker_ is non-null from the start of a job
 * until ReapJob has seen both threads end, and other methods use it to tell whether a job exists.
 */
#include "Unit_Form_Transpage.h"

#include <csignal>

#include "Unit_Artwork.h"
#include "Unit_Form_About.h"
#include "Unit_Func_Other.h"
#include "Unit_Links.h"
#include "Unit_PathDelegate.h"
#include "Unit_PictureButton.h"
#include "Unit_Seam.h"
#include "Unit_Thread_StretchImageProgress.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QMovie>
#include <QScreen>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace varnel {

namespace {
const QString kNoFolderMessage = QStringLiteral("Before converting, please choose an output file path.");
const QString kNoFilesMessage =
    QStringLiteral("Please drag and drop PDF file(s) to the big rectangle for conversion first.");
const QString kQuitQuestion = QStringLiteral("The conversion is not complete. Are you sure you want to quit?");
const QString kCompletedMessage = QStringLiteral("The conversion is completed. Thank you for using our product.");
const QString kFolderNotWritable = QStringLiteral(
    "The output folder %1 cannot be created or written. Please choose another output folder.");
const QString kBusyMessage =
    QStringLiteral("A conversion is already running. Please wait until it is complete before starting another.");

const QColor kTipTeal(0x0e, 0x7c, 0x86);

// Sizes in pixels, not points, keep the captions within their fixed pixel boxes whatever the
// screen's resolution setting.
QFont PixelFont(const QString& family, int px, bool bold)
{
    QFont f(family);
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// The extension rule of a dropped name: the text from the last "." after the
// last "/".
bool HasPdfExtension(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: in /a.b/file the dot is at 2 and the slash
    // at 4, so the file has no extension.
    if (dot < 0 || dot < slash)
        return false;
    return path.mid(dot).compare(QLatin1String(".pdf"), Qt::CaseInsensitive) == 0;
}
}  // namespace

// ---------------------------------------------------------------- folder box

TDirectoryEdit::TDirectoryEdit(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DEdit_OutputDirs"));
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("DEdit_OutputDirs_Edit"));
    browse_ = new QToolButton(this);
    browse_->setObjectName(QStringLiteral("DEdit_OutputDirs_Browse"));
    browse_->setText(QStringLiteral("\u2026"));
    browse_->setCursor(Qt::PointingHandCursor);
    browse_->setToolTip(QStringLiteral("Choose the output folder"));
    // The stretch of 1 gives the edit field all the width that the browse button does not need.
    lay->addWidget(edit_, 1);
    lay->addWidget(browse_);
    connect(browse_, &QToolButton::clicked, this, &TDirectoryEdit::Browse);
}

QString TDirectoryEdit::Text() const { return edit_->text(); }
void TDirectoryEdit::SetText(const QString& text) { edit_->setText(text); }

// Finds the nearest existing folder for the picker to open in. If ~/out exists but ~/out/new/today
// does not, the loop climbs two levels and returns ~/out. Empty text gives the home folder.
QString PickerStartFolder(const QString& typed)
{
    const QString expanded = ExpandHome(typed.trimmed());
    if (expanded.isEmpty())
        return QDir::homePath();
    // A relative entry is resolved against the home folder, not the current one; an absolute path
    // passes through unchanged. cleanPath removes . and .. parts, so each step of the loop really
    // goes up one level.
    QString folder = QDir::cleanPath(QDir(QDir::homePath()).absoluteFilePath(expanded));
    while (!QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).path();
        // The parent of the root is the root itself; without this test the loop could not end
        // there.
        if (up == folder)
            return QDir::homePath();
        folder = up;
    }
    return folder;
}

void TDirectoryEdit::Browse()
{
    const QString dir = QFileDialog::getExistingDirectory(window(), QStringLiteral("Output folder"),
                                                          PickerStartFolder(Text()));
    // An empty result means the picker was cancelled, and the typed folder then stays.
    if (!dir.isEmpty())
        SetText(dir);
}

// --------------------------------------------------------------- main window

TForm_Transpage::TForm_Transpage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form_Transpage"));
    setWindowTitle(QStringLiteral("Varnel"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(718, 480);
    // The order matters: FormCreate sets the starting state on controls that BuildControls has
    // just made.
    BuildControls();
    FormCreate();
}

TForm_Transpage::~TForm_Transpage()
{
    // Done while the controls still exist, because the worker and the animation hold pointers to
    // this window and its labels.
    if (worker_)
        ShutdownJob();
}

void TForm_Transpage::BuildControls()
{
    // This copy has the window's logical size and serves only for the mask below. The one shown is
    // rendered with ArtScale, so it stays sharp on dense screens.
    const QImage background = RenderArt(QStringLiteral("background"), QSize(718, 480));
    Image_GUIBackupground = new QLabel(this);
    Image_GUIBackupground->setObjectName(QStringLiteral("Image_GUIBackupground"));
    Image_GUIBackupground->setGeometry(0, 0, 718, 480);
    Image_GUIBackupground->setPixmap(
        QPixmap::fromImage(RenderArt(QStringLiteral("background"), QSize(718, 480), false, {}, ArtScale())));
    Image_GUIBackupground->installEventFilter(this);
    // The window's outline follows the opaque part of the background.
    setMask(QBitmap::fromImage(background.createAlphaMask()));

    // The double pointers let one loop create each button and caption and store it in the matching
    // member of the window.
    struct KindRow {
        TPictureButton** button;
        QLabel** tip;
        const char* name;
        const char* tipName;
        int left;
        int tipLeft;
        KindLook look;
    };
    const KindRow kinds[] = {
        {&TButton_ConvertWord, &Label_ShowConvertWTip, "TButton_ConvertWord", "Label_ShowConvertWTip", 173, 181,
         {QColor(0x2f, 0x6f, 0xdf), QStringLiteral("DOC")}},
        {&TButton_ConvertHtml, &Label_ShowConvertHTip, "TButton_ConvertHtml", "Label_ShowConvertHTip", 277, 285,
         {QColor(0xe8, 0x6a, 0x1f), QStringLiteral("HTML")}},
        {&TButton_ConvertTxt, &Label_ShowConvertTTip, "TButton_ConvertTxt", "Label_ShowConvertTTip", 379, 389,
         {QColor(0x4f, 0x60, 0x6e), QStringLiteral("TXT")}},
        {&TButton_ConvertRtf, &Label_ShowConvertRTip, "TButton_ConvertRtf", "Label_ShowConvertRTip", 485, 493,
         {QColor(0x7b, 0x4f, 0xd6), QStringLiteral("RTF")}},
        {&TButton_ConvertSwf, &Label_ShowConvertFTip, "TButton_ConvertSwf", "Label_ShowConvertFTip", 587, 597,
         {QColor(0xd9, 0x30, 0x4f), QStringLiteral("SWF")}},
    };
    for (const KindRow& k : kinds) {
        auto* b = new TPictureButton(this);
        b->setObjectName(QLatin1String(k.name));
        // The buttons are 85 high from y 34, so they end at 34 + 85 = 119, which is where the
        // captions below start.
        b->setGeometry(k.left, 34, 85, 85);
        b->SetImages(KindButtonPixmap(k.look, QSize(85, 85), false), KindButtonPixmap(k.look, QSize(85, 85), true));
        *k.button = b;
        auto* tip = new QLabel(this);
        tip->setObjectName(QLatin1String(k.tipName));
        tip->setGeometry(k.tipLeft, 119, 90, 16);
        tip->setFont(PixelFont(QStringLiteral("DejaVu Sans"), 11, true));
        tip->setStyleSheet(QStringLiteral("color: #dff6f7; background: transparent;"));
        tip->setAttribute(Qt::WA_TransparentForMouseEvents);
        *k.tip = tip;
    }

    DEdit_OutputDirs = new TDirectoryEdit(this);
    DEdit_OutputDirs->setGeometry(130, 139, 327, 21);
    DEdit_OutputDirs->setStyleSheet(QStringLiteral(
        "QLineEdit { border: 1px solid #b9c7d3; border-right: none; border-top-left-radius: 4px;"
        "  border-bottom-left-radius: 4px; padding: 0 6px; background: white; color: #1d2b36;"
        "  selection-background-color: #0e7c86; font: 12px 'DejaVu Sans'; }"
        "QLineEdit:focus { border-color: #0e9aa7; }"
        "QToolButton { border: 1px solid #b9c7d3; border-top-right-radius: 4px; border-bottom-right-radius: 4px;"
        "  background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #ffffff, stop:1 #e3ebf1); color: #24414f;"
        "  min-width: 26px; font: bold 12px 'DejaVu Sans'; }"
        "QToolButton:hover { background: #d9f1f3; }"
        "QLineEdit:focus, QToolButton:focus { border: 2px solid #ffc107; }"));

    CBox_ConvertType = new QComboBox(this);
    CBox_ConvertType->setObjectName(QStringLiteral("CBox_ConvertType"));
    CBox_ConvertType->setGeometry(528, 137, 150, 24);
    // The order and the texts are both relied on. TButton_ConvertWordClick selects items by the
    // indexes 0 to 4, and CBox_ConvertTypeChange looks for .Doc, .Rtf, .Txt, .Html and .Swf in the
    // text. Change them together.
    CBox_ConvertType->addItems({QStringLiteral("Word Files(*.Doc)"), QStringLiteral("Rtf Files(*.Rtf)"),
                                QStringLiteral("Text Files(*.Txt)"), QStringLiteral("Html Files(*.Html)"),
                                QStringLiteral("Flash Files(*.Swf)")});
    CBox_ConvertType->setCursor(Qt::PointingHandCursor);
    // The combo box's own menu-like delegate ignores the style sheet's item
    // rules and drew the chosen item grey on black.
    CBox_ConvertType->setItemDelegate(new QStyledItemDelegate(CBox_ConvertType));
    CBox_ConvertType->setStyleSheet(QStringLiteral(
        "QComboBox { border: 1px solid #b9c7d3; border-radius: 4px; padding: 0 8px; color: #1d2b36;"
        "  background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #ffffff, stop:1 #e8eff4); font: 12px 'DejaVu Sans'; }"
        "QComboBox:hover { border-color: #0e9aa7; }"
        "QComboBox::drop-down { border: none; width: 22px; }"
        "QComboBox::down-arrow { image: url(:/art/combo-arrow.svg); width: 10px; height: 6px; }"
        "QComboBox:focus { border: 2px solid #ffc107; }"
        "QComboBox QAbstractItemView { border: 1px solid #b9c7d3; selection-background-color: #0e7c86;"
        "  selection-color: white; background: white; color: #1d2b36; font: 12px 'DejaVu Sans'; outline: none; }"
        // With the item delegate set below the popup's items follow these
        // rules; both states are spelled out.
        "QComboBox QAbstractItemView::item { min-height: 20px; padding: 0 6px; color: #1d2b36; background: white; }"
        "QComboBox QAbstractItemView::item:selected, QComboBox QAbstractItemView::item:hover"
        "  { color: white; background: #0e7c86; }"));

    // Between the folder and the kinds: the kinds wordmill makes can keep
    // their text easy to change instead of every line in its place.
    CheckBox_Editable = new QCheckBox(QStringLiteral("Editable"), this);
    CheckBox_Editable->setObjectName(QStringLiteral("CheckBox_Editable"));
    CheckBox_Editable->setGeometry(462, 139, 64, 21);
    CheckBox_Editable->setToolTip(QStringLiteral(
        "Word and RTF: paragraphs that wrap by themselves and ruled tables as tables,\n"
        "instead of every line in its exact place"));
    CheckBox_Editable->setCursor(Qt::PointingHandCursor);
    CheckBox_Editable->setStyleSheet(QStringLiteral(
        "QCheckBox { color: #1d2b36; font: 11px 'DejaVu Sans'; background: transparent; spacing: 3px; }"
        "QCheckBox:disabled { color: #8a99a5; }"
        "QCheckBox:focus { border: 2px solid #ffc107; border-radius: 3px; }"));

    // Decoration behind the empty list; the list's background is clear.
    dropZone_ = new QLabel(this);
    dropZone_->setObjectName(QStringLiteral("Image_DropZone"));
    dropZone_->setGeometry(183, 180, 360, 135);
    dropZone_->setPixmap(ArtPixmap(QStringLiteral("drop-zone"), QSize(360, 135)));
    dropZone_->setAttribute(Qt::WA_TransparentForMouseEvents);

    ListBox_FilePath = new QListWidget(this);
    ListBox_FilePath->setObjectName(QStringLiteral("ListBox_FilePath"));
    ListBox_FilePath->setGeometry(53, 172, 619, 201);
    ListBox_FilePath->setFrameShape(QFrame::NoFrame);
    ListBox_FilePath->setUniformItemSizes(true);
    // The delegate is given kPathRole, under which each line keeps its file's full path apart from
    // the text shown.
    ListBox_FilePath->setItemDelegate(new TPathDelegate(kPathRole, ListBox_FilePath));
    ListBox_FilePath->setAcceptDrops(true);
    ListBox_FilePath->viewport()->setAcceptDrops(true);
    // Drops on a list view arrive at its viewport, so the filter sits there; eventFilter then
    // takes them before the list's own drop handling.
    ListBox_FilePath->viewport()->installEventFilter(this);
    ListBox_FilePath->setStyleSheet(QStringLiteral(
        "QListWidget { background: transparent; color: #22323d; font: 11px 'DejaVu Sans'; outline: none; }"
        "QListWidget::item { height: 15px; padding-left: 4px; }"
        "QListWidget::item:selected { background: #d4eef0; color: #0b4f56; }"
        "QListWidget:focus { border: 2px solid #ffc107; border-radius: 4px; }"));
    ListBox_FilePath->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only the list takes drops; the rest of the window refuses them.
    setAcceptDrops(false);

    // Makes one of the two centred captions over the list. Each is 29 high, so the first, at 227,
    // ends at 256, where the second begins. They touch without a gap, which UpdateTipBackdrop
    // needs to draw them as one card.
    auto makeTipPanel = [this](const char* name, int top) {
        auto* p = new QLabel(this);
        p->setObjectName(QLatin1String(name));
        p->setGeometry(217, top, 317, 29);
        p->setAlignment(Qt::AlignCenter);
        p->setFont(PixelFont(QStringLiteral("DejaVu Sans Mono"), 13, true));
        p->setStyleSheet(QStringLiteral("color: #0e7c86; background: transparent;"));
        // Over a filled list the caption needs a backdrop to stay readable.
        p->setAutoFillBackground(false);
        p->setAttribute(Qt::WA_TransparentForMouseEvents);
        return p;
    };
    Panel_DragDropTip = makeTipPanel("Panel_DragDropTip", 227);
    Panel_DragDropTip->setText(QStringLiteral("Drag and Drop Files Here"));
    Panel_ShowConvertModeTip = makeTipPanel("Panel_ShowConvertModeTip", 256);

    Panel_ShowConvert = new QWidget(this);
    Panel_ShowConvert->setObjectName(QStringLiteral("Panel_ShowConvert"));
    Panel_ShowConvert->setGeometry(304, 201, 125, 145);
    // The animation lies over the list, so the mouse must pass through it for the list to stay
    // usable during a job.
    Panel_ShowConvert->setAttribute(Qt::WA_TransparentForMouseEvents);
    GIFAnimator_Convert = new QLabel(Panel_ShowConvert);
    GIFAnimator_Convert->setObjectName(QStringLiteral("GIFAnimator_Convert"));
    GIFAnimator_Convert->setGeometry(0, 0, 125, 145);
    GIFAnimator_Convert->setScaledContents(true);
    BusyMovie = new QMovie(QStringLiteral(":/art/busy.gif"), QByteArray(), this);
    GIFAnimator_Convert->setMovie(BusyMovie);

    // Used for its geometry: StartJob passes its size and position to the progress animation. The
    // bar pieces are children of the window, like this panel, so both use the same coordinates.
    Panel_ProgressBackgound = new QWidget(this);
    Panel_ProgressBackgound->setObjectName(QStringLiteral("Panel_ProgressBackgound"));
    Panel_ProgressBackgound->setGeometry(49, 392, 627, 12);
    Panel_ProgressBackgound->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto makeBar = [this](const char* name, const char* art) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setPixmap(ArtPixmap(QLatin1String(art), QSize(4, 14)));
        // Lets the small picture fill whatever size the label is given, so a piece can be
        // stretched by changing its geometry.
        l->setScaledContents(true);
        l->setGeometry(0, 0, 4, 14);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        return l;
    };
    Image_StartProgress = makeBar("Image_StartProgress", "progress-start");
    Image_MidProgress = makeBar("Image_MidProgress", "progress-middle");
    Image_EndProgress = makeBar("Image_EndProgress", "progress-end");

    struct ButtonRow {
        TPictureButton** button;
        const char* name;
        const char* art;
        QRect bounds;
    };
    const ButtonRow buttons[] = {
        {&TButton_StartConvert, "TButton_StartConvert", "start-button", QRect(264, 423, 196, 59)},
        {&TButton_About, "TButton_About", "about-button", QRect(23, 451, 58, 23)},
        {&TButton_Home, "TButton_Home", "home-button", QRect(161, 451, 56, 23)},
        {&TButton_Minimize, "TButton_Minimize", "minimize-button", QRect(650, 8, 26, 16)},
        {&TButton_CloseWindow, "TButton_CloseWindow", "close-button", QRect(676, 8, 39, 16)},
    };
    for (const ButtonRow& r : buttons) {
        auto* b = new TPictureButton(this);
        b->setObjectName(QLatin1String(r.name));
        b->setGeometry(r.bounds);
        b->SetImages(ArtPixmap(QLatin1String(r.art), r.bounds.size(), false),
                     ArtPixmap(QLatin1String(r.art), r.bounds.size(), true));
        *r.button = b;
    }
    TButton_Home->setToolTip(QLatin1String(kHomePage));

    for (TPictureButton* b : {TButton_ConvertWord, TButton_ConvertHtml, TButton_ConvertTxt, TButton_ConvertRtf,
                              TButton_ConvertSwf}) {
        // clicked does not say which button sent it, so the lambda passes it on to the handler
        // that the five kinds share.
        connect(b, &QAbstractButton::clicked, this, [this, b] { TButton_ConvertWordClick(b); });
    }
    // All ten picture buttons share the hover handlers, which sort out the kind buttons and the
    // selected one themselves.
    for (TPictureButton* b : {TButton_StartConvert, TButton_ConvertWord, TButton_ConvertHtml, TButton_ConvertTxt,
                              TButton_ConvertRtf, TButton_ConvertSwf, TButton_About, TButton_Home, TButton_Minimize,
                              TButton_CloseWindow}) {
        connect(b, &TPictureButton::MouseEnter, this, &TForm_Transpage::TButton_StartConvertMouseEnter);
        connect(b, &TPictureButton::MouseLeave, this, &TForm_Transpage::TButton_StartConvertMouseLeave);
    }
    for (TPictureButton* b : {TButton_About, TButton_Home, TButton_Minimize, TButton_CloseWindow})
        connect(b, &QAbstractButton::clicked, this, [this, b] { TButton_AboutClick(b); });
    connect(TButton_StartConvert, &QAbstractButton::clicked, this, &TForm_Transpage::TButton_StartConvertClick);
    // Connected after the items were added: filling the combo box changes its index, and the
    // handler would then run before FormCreate has chosen a button.
    connect(CBox_ConvertType, &QComboBox::currentIndexChanged, this, [this] { CBox_ConvertTypeChange(); });

    // Keyboard: Tab goes from the kinds along the top, through the folder
    // and the list, to Start and the small buttons, and then the title bar's.
    QWidget* order[] = {TButton_ConvertWord, TButton_ConvertHtml, TButton_ConvertTxt, TButton_ConvertRtf,
                        TButton_ConvertSwf,  DEdit_OutputDirs->Edit(), DEdit_OutputDirs->BrowseButton(),
                        CBox_ConvertType,    CheckBox_Editable, ListBox_FilePath, TButton_StartConvert, TButton_About,
                        TButton_Home,        TButton_Minimize, TButton_CloseWindow};
    // setTabOrder links two widgets at a time, so the loop starts at 1 and chains each entry to
    // the one before it.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    DEdit_OutputDirs->BrowseButton()->setFocusPolicy(Qt::TabFocus);
    auto* open = new QShortcut(QKeySequence::Open, this);
    connect(open, &QShortcut::activated, this, &TForm_Transpage::AddFilesFromDialog);
    auto* remove = new QShortcut(QKeySequence::Delete, ListBox_FilePath);
    // With this context Delete works only while the list itself has the focus. With the default
    // one it would act anywhere in the window, even while the user edits the output folder.
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, &TForm_Transpage::RemoveSelectedLines);
}

void TForm_Transpage::FormCreate()
{
    FileList.clear();
    Converting = false;
    // Word is the starting choice in three places that must agree: this button, the caption below
    // and the combo box, whose first item is current from the start.
    SelectedButton = TButton_ConvertWord;
    SelectedButton->SetImageIndex(1);

    Panel_DragDropTip->show();
    Panel_ShowConvertModeTip->setText(QStringLiteral("Convertion Mode: PDF to WORD files"));

    BusyMovie->stop();
    Panel_ShowConvert->hide();

    for (QLabel* l : {Label_ShowConvertWTip, Label_ShowConvertHTip, Label_ShowConvertTTip, Label_ShowConvertRTip,
                      Label_ShowConvertFTip})
        l->clear();

    DEdit_OutputDirs->SetText(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));

    // The bar stays hidden until a job's animation uses it.
    for (QLabel* l : {Image_StartProgress, Image_MidProgress, Image_EndProgress})
        l->hide();
}

// The single way into the list, for drops and for the file dialog. It keeps FileList and the list
// box in step: each accepted name is added to both.
void TForm_Transpage::JvDragDrop_ListFileDrop(const QStringList& names)
{
    Panel_DragDropTip->hide();
    Panel_ShowConvertModeTip->hide();
    for (const QString& name : names) {
        const QFileInfo fi(name);
        // Folders, missing files and names without the .pdf extension are passed over without a
        // message. The dialog's "All files" filter can offer other types, so the test is needed
        // for it as well.
        if (fi.isDir() || !fi.exists() || !HasPdfExtension(name))
            continue;
        // FileList grows inside the loop, so this also catches a name that occurs twice in the
        // same drop. Case is ignored in the comparison.
        if (FileList.contains(name, Qt::CaseInsensitive))
            continue;
        auto* item = new QListWidgetItem(name, ListBox_FilePath);
        // The path is stored apart from the text because MarkConverted rewrites the text, while
        // ItemFor and RemoveSelectedLines must still find the file.
        item->setData(kPathRole, name);
        item->setToolTip(name);
        FileList.append(name);
    }
    UpdateTipBackdrop();
}

// Makes sender the chosen kind and brings the lit button, the combo box, the captions and the
// Editable box into line with it. It serves all five kind buttons and is also called when the
// combo box changes.
void TForm_Transpage::TButton_ConvertWordClick(TPictureButton* sender)
{
    // The old button goes dark only if it is a different one, so clicking the chosen kind again
    // keeps it lit.
    if (SelectedButton && SelectedButton != sender)
        SelectedButton->SetImageIndex(0);
    SelectedButton = sender;
    sender->SetImageIndex(1);

    static const struct {
        TPictureButton* TForm_Transpage::*button;
        int item;
        const char* caption;
    } table[] = {
        {&TForm_Transpage::TButton_ConvertWord, 0, "Convertion Mode: PDF to WORD files"},
        {&TForm_Transpage::TButton_ConvertRtf, 1, "Convertion Mode: PDF to RTF files"},
        {&TForm_Transpage::TButton_ConvertTxt, 2, "Convertion Mode: PDF to TEXT files"},
        {&TForm_Transpage::TButton_ConvertHtml, 3, "Convertion Mode: PDF to HTML files"},
        {&TForm_Transpage::TButton_ConvertSwf, 4, "Convertion Mode: PDF to FLASH files"},
    };
    for (const auto& row : table) {
        if (this->*row.button != sender)
            continue;
        {
            // Setting the index would emit currentIndexChanged, and CBox_ConvertTypeChange would
            // call back into this method. The inner braces end the block right after the change.
            const QSignalBlocker block(CBox_ConvertType);
            CBox_ConvertType->setCurrentIndex(row.item);
        }
        // The chosen button shows no hover caption. The mouse handlers skip the selected button,
        // so a caption left here would not be cleared when the pointer leaves.
        if (QLabel* tip = TipLabelFor(sender))
            tip->clear();
        Panel_DragDropTip->show();
        Panel_ShowConvertModeTip->show();
        Panel_ShowConvertModeTip->setText(QLatin1String(row.caption));
        // Only wordmill's kinds have the choice.
        CheckBox_Editable->setEnabled(row.item <= 1);
        break;
    }
}

// Finds the button for the chosen text and acts as if it had been clicked, so both ways of
// choosing end in the same state. "Rtf Files(*.Rtf)" contains .Rtf and so leads to the RTF button.
void TForm_Transpage::CBox_ConvertTypeChange()
{
    const QString text = CBox_ConvertType->currentText();
    const struct {
        const char* selector;
        TPictureButton* button;
    } table[] = {{".Doc", TButton_ConvertWord},
                 {".Rtf", TButton_ConvertRtf},
                 {".Txt", TButton_ConvertTxt},
                 {".Html", TButton_ConvertHtml},
                 {".Swf", TButton_ConvertSwf}};
    for (const auto& row : table) {
        if (text.contains(QLatin1String(row.selector), Qt::CaseSensitive)) {
            row.button->SetImageIndex(1);
            TButton_ConvertWordClick(row.button);
            return;
        }
    }
}

void TForm_Transpage::UpdateTipBackdrop()
{
    // Depends only on whether the list has lines, so call it after each change in their number.
    const bool empty = ListBox_FilePath->count() == 0;
    dropZone_->setVisible(empty);
    // The two captions read as one card: rounded above and below.
    const QString clear = QStringLiteral("color: #0e7c86; background: transparent;");
    const QString card = QStringLiteral("color: #0e7c86; background: rgba(255,255,255,240); border: 1px solid #b9dde1;");
    Panel_DragDropTip->setStyleSheet(
        empty ? clear
              : card + QStringLiteral("border-bottom: none; border-top-left-radius: 8px; border-top-right-radius: 8px;"));
    Panel_ShowConvertModeTip->setStyleSheet(
        empty ? clear
              : card + QStringLiteral("border-top: none; border-bottom-left-radius: 8px; border-bottom-right-radius: 8px;"));
}

bool TForm_Transpage::IsKindButton(TPictureButton* b) const
{
    return b == TButton_ConvertWord || b == TButton_ConvertHtml || b == TButton_ConvertTxt ||
           b == TButton_ConvertRtf || b == TButton_ConvertSwf;
}

// Returns null for a button that is not a kind. The hover handlers ask IsKindButton first, so a
// new kind must be added to both methods.
QLabel* TForm_Transpage::TipLabelFor(TPictureButton* b) const
{
    if (b == TButton_ConvertWord) return Label_ShowConvertWTip;
    if (b == TButton_ConvertHtml) return Label_ShowConvertHTip;
    if (b == TButton_ConvertTxt) return Label_ShowConvertTTip;
    if (b == TButton_ConvertRtf) return Label_ShowConvertRTip;
    if (b == TButton_ConvertSwf) return Label_ShowConvertFTip;
    return nullptr;
}

QString TForm_Transpage::TipTextFor(TPictureButton* b) const
{
    if (b == TButton_ConvertWord) return QStringLiteral("PDF to DOC");
    if (b == TButton_ConvertHtml) return QStringLiteral("PDF to HTML");
    if (b == TButton_ConvertTxt) return QStringLiteral("PDF to TEXT");
    if (b == TButton_ConvertRtf) return QStringLiteral("PDF to RTF");
    if (b == TButton_ConvertSwf) return QStringLiteral("PDF to FLASH");
    return {};
}

void TForm_Transpage::TButton_StartConvertMouseEnter(TPictureButton* sender)
{
    // The selected button is already lit and shows no caption, so hovering changes nothing on it.
    if (sender == SelectedButton)
        return;
    sender->SetImageIndex(1);
    if (IsKindButton(sender))
        TipLabelFor(sender)->setText(TipTextFor(sender));
}

void TForm_Transpage::TButton_StartConvertMouseLeave(TPictureButton* sender)
{
    // The selected button must stay lit after the pointer has gone.
    if (sender == SelectedButton)
        return;
    sender->SetImageIndex(0);
    if (IsKindButton(sender))
        TipLabelFor(sender)->clear();
}

void TForm_Transpage::leaveEvent(QEvent* event)
{
    // Clears any hover picture or caption still showing on a kind button when the pointer leaves
    // the window. The selected button is spared by the handler's own test.
    for (TPictureButton* b : {TButton_ConvertWord, TButton_ConvertHtml, TButton_ConvertTxt, TButton_ConvertRtf,
                              TButton_ConvertSwf})
        TButton_StartConvertMouseLeave(b);
    QWidget::leaveEvent(event);
}

void TForm_Transpage::TButton_StartConvertClick()
{
    // worker_ stays set until ReapJob has cleaned up, so a second job cannot start while the first
    // one's threads are still ending.
    if (worker_) {
        ShowInformation(this, kBusyMessage);
        return;
    }
    if (DEdit_OutputDirs->Text().isEmpty()) {
        ShowInformation(this, kNoFolderMessage);
        return;
    }
    if (ListBox_FilePath->count() == 0) {
        ShowInformation(this, kNoFilesMessage);
        return;
    }
    // Every file would fail the same way: say so now and start nothing.
    const QString folder = ExpandHome(DEdit_OutputDirs->Text());
    // FolderWritable also tries to create a missing folder, so a new name is accepted here and
    // exists before the job starts.
    if (!FolderWritable(folder)) {
        ShowWarning(this, kFolderNotWritable.arg(folder));
        return;
    }
    Panel_DragDropTip->hide();
    Panel_ShowConvertModeTip->hide();
    StartJob();
}

// Collects the settings into a JobSpec and starts the worker. Every way out before the worker
// exists must go through AbandonStart, because the progress object has already been made.
void TForm_Transpage::StartJob()
{
    // An earlier job's bar is replaced by this job's.
    progress_ = new Thread_StretchImageProgress(Panel_ProgressBackgound->height(), Panel_ProgressBackgound->width(),
                                                Panel_ProgressBackgound->x(), Panel_ProgressBackgound->y(),
                                                Image_StartProgress, Image_MidProgress, Image_EndProgress);

    JobSpec spec;
    spec.kind = KindFromTypeText(CBox_ConvertType->currentText());
    if (spec.kind == KindNone) {
        // An empty error makes AbandonStart clean up without showing a message.
        AbandonStart({});
        return;
    }
    QString error;
    if (!PrepareJobFiles(spec, &error)) {
        AbandonStart(error);
        return;
    }
    // The box can still be ticked while it is disabled, for instance when Word was chosen first
    // and then Text. Both states are tested so that the old tick does not reach a kind without
    // this choice.
    spec.editable = CheckBox_Editable->isEnabled() && CheckBox_Editable->isChecked();
    spec.outputDir = ExpandHome(DEdit_OutputDirs->Text());
    spec.files = FileList;  // the job converts the list as it stands now
    // Reset for each job, so the closing message does not count an earlier one's files.
    Tally = {};

    worker_ = new Thread_Transpage(std::move(spec), this, this, progress_);
    // Both threads report to ReapJob, since either may end last. The queued connection runs it on
    // the window's thread, and connecting before start means that a very short job is not missed.
    connect(worker_, &QThread::finished, this, &TForm_Transpage::ReapJob, Qt::QueuedConnection);
    connect(progress_, &QThread::finished, this, &TForm_Transpage::ReapJob, Qt::QueuedConnection);
    worker_->start();
}

// Undoes the start of a job that never got a worker. The animation must have ended before it is
// deleted, and worker_ is still null, so Start can be used again at once.
void TForm_Transpage::AbandonStart(const QString& error)
{
    progress_->Finish();
    progress_->wait();  // woken with Stopped set, it ends without touching the window
    delete progress_;
    progress_ = nullptr;
    if (!error.isEmpty())
        ShowWarning(this, error);
}

void TForm_Transpage::ReapJob()
{
    // Both threads must be over: the worker calls into the animation until
    // its very end, and the animation may still be growing the bar.
    if (!worker_ || !progress_ || !worker_->isFinished() || !progress_->isFinished())
        return;
    // isFinished can be true slightly before the system thread has ended; wait closes that gap, so
    // the objects can be deleted.
    worker_->wait();
    progress_->wait();
    delete worker_;
    delete progress_;
    worker_ = nullptr;
    progress_ = nullptr;
    // Emitted after the pointers are cleared: it ends the event loop in ShutdownJob, which then
    // looks at worker_ to see whether the job is gone.
    emit JobFinished();
}

// Ends a running job in stages: a stop request and up to 5 seconds of waiting, then a second
// StopToolChildren call with true and up to 5 seconds more, and last a removal of the job folder.
// The caller may thus be held for about 10 seconds.
void TForm_Transpage::ShutdownJob()
{
    if (!worker_)
        return;
    Thread_Transpage* worker = worker_;
    // Copied now because ReapJob may delete the worker, and its spec with it, while the loop below
    // is running.
    const QString folder = worker->Spec().jobFolder;
    // The bridge ends its converters, which remove their partial outputs;
    // the look for the job's programs also catches an older bridge's.
    worker->Interrupt(SIGTERM);
    StopToolChildren(folder, false);

    // The worker may be waiting for a call on this thread: keep serving
    // events while it winds down.
    QEventLoop loop;
    connect(this, &TForm_Transpage::JobFinished, &loop, &QEventLoop::quit);
    // Runs the loop until JobFinished or the time limit, whichever comes first. The check at the
    // top matters because, once the job has been reaped, no further JobFinished would come and the
    // wait would last its full time.
    auto waitFor = [&](int ms) {
        if (!worker_)
            return;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    waitFor(5000);
    if (worker_) {
        StopToolChildren(folder, true);
        waitFor(5000);
    }
    if (worker_) {
        // The converter would not end: leave the threads to the end of the
        // process but take the extracted files away now.
        RemoveJobFolder(folder);
        worker_ = nullptr;
        progress_ = nullptr;
    }
}

void TForm_Transpage::TButton_AboutClick(TPictureButton* sender)
{
    if (sender == TButton_CloseWindow) {
        if (Converting) {
            if (!AskYesNo(this, kQuitQuestion))
                return;
        }
        // Tells closeEvent that the question has been settled, so the user is not asked twice.
        closeConfirmed_ = true;
        close();
    } else if (sender == TButton_Minimize) {
        showMinimized();
    } else if (sender == TButton_Home) {
        OpenUrl(this, QLatin1String(kHomePage));
    } else if (sender == TButton_About) {
        // Made on first use and then kept; as a child of this window it is deleted with it.
        if (!aboutWindow_)
            aboutWindow_ = new TForm_About(this);
        aboutWindow_->ShowModalOver(this);
    }
}

void TForm_Transpage::closeEvent(QCloseEvent* event)
{
    // Reached directly when the system closes the window, for example from the task bar; the
    // question is then asked here. A refusal ignores the event and leaves window and job as they
    // were.
    if (!closeConfirmed_ && Converting && !AskYesNo(this, kQuitQuestion)) {
        event->ignore();
        return;
    }
    // The confirmation holds for one close only.
    closeConfirmed_ = false;
    // Tests worker_, not Converting, because what counts is whether threads remain to be ended.
    // The window is hidden first, since the shutdown can take several seconds.
    if (worker_) {
        hide();
        ShutdownJob();
    }
    event->accept();
}

void TForm_Transpage::ShowBusy()
{
    BusyMovie->start();
    Panel_ShowConvert->show();
    // Brings the animation in front of the list and the other controls it overlaps.
    Panel_ShowConvert->raise();
}

void TForm_Transpage::MarkConverted(const QString& path, FailReason reason)
{
    // The list box's order is not FileList's once a job has moved lines:
    // the line is found by the file it stands for.
    QListWidgetItem* item = ItemFor(path);
    // Without a line nothing is counted either, so Tally covers just the files shown in the list.
    if (!item)
        return;
    // A file with warnings counts twice, in converted and in withWarnings. Three files ending in
    // None, WithWarnings and NotPdf give converted 2, withWarnings 1 and failed 1.
    if (Converted(reason))
        ++Tally.converted;
    else
        ++Tally.failed;
    if (reason == FailReason::WithWarnings)
        ++Tally.withWarnings;
    item->setText(ResultLine(path, reason));
    // The whole path, and for a failure its reason, however narrow the list.
    item->setToolTip(reason == FailReason::None ? path
                                                : path + QStringLiteral("\n") + ReasonText(reason));
    // takeItem removes the line without deleting it, so the same item can go back in at the top.
    // The latest result is thus always the first line.
    ListBox_FilePath->takeItem(ListBox_FilePath->row(item));
    ListBox_FilePath->insertItem(0, item);
}

// Compares the stored path exactly, not the text shown, so it also finds lines that already carry
// a result.
QListWidgetItem* TForm_Transpage::ItemFor(const QString& path) const
{
    for (int i = 0; i < ListBox_FilePath->count(); ++i)
        if (ListBox_FilePath->item(i)->data(kPathRole).toString() == path)
            return ListBox_FilePath->item(i);
    return nullptr;
}

void TForm_Transpage::RemoveSelectedLines()
{
    if (worker_)
        return;  // the running job reports into these lines
    const QList<QListWidgetItem*> selected = ListBox_FilePath->selectedItems();
    // Walks a copy of the selection, because deleting an item also takes it out of the list box
    // and the selection. The path is read before the delete, while the item still exists.
    for (QListWidgetItem* item : selected) {
        FileList.removeAll(item->data(kPathRole).toString());
        delete item;
    }
    // An empty list gets its captions back; UpdateTipBackdrop then shows the drop picture again
    // and removes their card.
    if (ListBox_FilePath->count() == 0) {
        Panel_DragDropTip->show();
        Panel_ShowConvertModeTip->show();
    }
    UpdateTipBackdrop();
}

void TForm_Transpage::AddFilesFromDialog()
{
    QFileDialog dialog(this, QStringLiteral("Add PDF files"), lastOpenFolder_,
                       QStringLiteral("PDF files (*.pdf *.PDF *.Pdf);;All files (*)"));
    dialog.setObjectName(QStringLiteral("Dialog_AddFiles"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Remembered only when files were picked, so a cancelled dialog does not change where the next
    // one opens.
    lastOpenFolder_ = dialog.directory().absolutePath();
    JvDragDrop_ListFileDrop(dialog.selectedFiles());
}

void TForm_Transpage::HideBusy()
{
    BusyMovie->stop();
    Panel_ShowConvert->hide();
}

// Builds the closing text from the three counts. The total is converted + failed; warnings are
// already part of converted and must not be added. Counts of 2, 1 and 1 begin "Converted 2 of 3
// files (1 with warnings" and go on to "; 1 failed".
QString CompletionMessage(int converted, int withWarnings, int failed)
{
    // The plain thank-you message appears only when nothing failed and nothing was left out.
    if (failed == 0 && withWarnings == 0)
        return kCompletedMessage;
    const auto files = [](int n) { return n == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(n); };
    QString text = QStringLiteral("Converted %1 of %2").arg(converted).arg(files(converted + failed));
    if (withWarnings > 0)
        text += QStringLiteral(" (%1 with warnings: parts of the document could not be read)").arg(withWarnings);
    if (failed == 0)
        return text + QLatin1Char('.');
    return text + QStringLiteral("; %1 failed. The list shows why each one failed.").arg(failed);
}

void TForm_Transpage::ShowCompleted()
{
    ShowInformation(this, CompletionMessage(Tally.converted, Tally.withWarnings, Tally.failed));
}

bool TForm_Transpage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListBox_FilePath->viewport()) {
        // Moves are accepted as well as the entry, because otherwise the list's own handling of a
        // move could refuse the drop. Both event types derive from QDropEvent, so the cast fits
        // either.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* e = static_cast<QDropEvent*>(event);
            if (e->mimeData()->hasUrls()) {
                e->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* e = static_cast<QDropEvent*>(event);
            QStringList names;
            // Only local files are kept; web links in the same drop are passed over.
            for (const QUrl& url : e->mimeData()->urls())
                if (url.isLocalFile())
                    names.append(url.toLocalFile());
            e->acceptProposedAction();
            JvDragDrop_ListFileDrop(names);
            // Returning true keeps the list from handling the drop a second time.
            return true;
        }
    } else if (watched == Image_GUIBackupground) {
        // Image_GUIBackupgroundMouseDown: the borderless window follows the
        // mouse while the left button is held.
        if (drag_.handle(this, event))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace varnel
