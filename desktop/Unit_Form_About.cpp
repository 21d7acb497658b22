/*
 * Builds and runs the frameless About window, a fixed 440 by 235 picture with two closing buttons
 * and two labels that act as links. The constructor places the controls and then calls FormCreate,
 * which fills in the remaining texts and sizes the labels. ShowModalOver centres the window and
 * blocks until it is closed. The event filter receives the events of the background and the two
 * link labels, so that the first moves the window and the others open their addresses.
 */
#include "Unit_Form_About.h"

#include "Unit_Artwork.h"
#include "Unit_Links.h"
#include "Unit_PictureButton.h"
#include "Unit_Seam.h"

#include <QBitmap>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>

namespace varnel {

namespace {
// Sets a position but no size or text; FormCreate calls adjustSize on each label once its text is
// known. Without that, a longer text would be cut off.
QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, const QString& style)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->move(left, top);
    l->setStyleSheet(style);
    return l;
}
}  // namespace

TForm_About::TForm_About(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_About"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(440, 235);

    // Rendered at the window's logical size because its alpha channel becomes the window mask,
    // which must match the 440 by 235 geometry. The picture shown is rendered separately with
    // ArtScale.
    const QImage bg = RenderArt(QStringLiteral("about-background"), QSize(440, 235));
    Image_AboutBackground = new QLabel(this);
    Image_AboutBackground->setObjectName(QStringLiteral("Image_AboutBackground"));
    Image_AboutBackground->setGeometry(0, 0, 440, 235);
    Image_AboutBackground->setPixmap(
        QPixmap::fromImage(RenderArt(QStringLiteral("about-background"), QSize(440, 235), false, {}, ArtScale())));
    Image_AboutBackground->installEventFilter(this);
    setMask(QBitmap::fromImage(bg.createAlphaMask()));

    TButton_AB_About = new TPictureButton(this);
    TButton_AB_About->setObjectName(QStringLiteral("TButton_AB_About"));
    TButton_AB_About->setGeometry(398, 5, 36, 15);
    TButton_AB_About->SetImages(ArtPixmap(QStringLiteral("about-close"), QSize(36, 15)),
                                ArtPixmap(QStringLiteral("about-close"), QSize(36, 15), true));
    TButton_AB_OK = new TPictureButton(this);
    TButton_AB_OK->setObjectName(QStringLiteral("TButton_AB_OK"));
    TButton_AB_OK->setGeometry(365, 183, 58, 20);
    TButton_AB_OK->SetImages(ArtPixmap(QStringLiteral("about-ok"), QSize(58, 20)),
                             ArtPixmap(QStringLiteral("about-ok"), QSize(58, 20), true));

    const QString bold = QStringLiteral("color: #1f3340; font: bold 11px 'DejaVu Sans'; background: transparent;");
    const QString link =
        QStringLiteral("color: #1a5fd0; text-decoration: underline; font: 11px 'DejaVu Sans'; background: transparent;");
    Label_Version = MakeLabel(this, "Label_Version", 356, 89, bold);
    Label3 = MakeLabel(this, "Label3", 237, 109, bold);
    Label3->setText(QStringLiteral("Home:"));
    Label_Home = MakeLabel(this, "Label_Home", 279, 108, link);
    Label_Home->setText(QLatin1String(kHomePage));
    Label2 = MakeLabel(this, "Label2", 234, 134, bold);
    Label2->setText(QStringLiteral("E-Mail:"));
    Label_EMail = MakeLabel(this, "Label_EMail", 279, 133, link);
    Label_EMail->setText(QLatin1String(kSupportMail));
    Label_Notice = MakeLabel(this, "Label_Notice", 68, 214,
                             QStringLiteral("color: #50626e; font: bold 10px 'DejaVu Sans'; background: transparent;"));
    for (QLabel* l : {Label_Home, Label_EMail}) {
        l->setCursor(Qt::PointingHandCursor);
        l->setFocusPolicy(Qt::TabFocus);  // Enter or Space opens the link
        // The rules are wrapped in a QLabel selector because the :focus state needs one. This
        // replaces the plain style given by MakeLabel and keeps its link look inside.
        l->setStyleSheet(QStringLiteral("QLabel { %1 } QLabel:focus { background: #fff3c4; }").arg(link));
        l->installEventFilter(this);
    }
    setTabOrder(Label_Home, Label_EMail);
    setTabOrder(Label_EMail, TButton_AB_OK);
    setTabOrder(TButton_AB_OK, TButton_AB_About);

    connect(TButton_AB_About, &QAbstractButton::clicked, this, &TForm_About::TButton_AB_AboutClick);
    connect(TButton_AB_OK, &QAbstractButton::clicked, this, &TForm_About::TButton_AB_AboutClick);
    for (TPictureButton* b : {TButton_AB_About, TButton_AB_OK}) {
        connect(b, &TPictureButton::MouseEnter, this, [](TPictureButton* s) { s->SetImageIndex(1); });
        connect(b, &TPictureButton::MouseLeave, this, [](TPictureButton* s) { s->SetImageIndex(0); });
    }
    // Must come last: FormCreate uses all six text labels.
    FormCreate();
}

void TForm_About::FormCreate()
{
    Label_Version->setText(QLatin1String(kVersionText));
    Label_Notice->setText(QLatin1String(kNoticeText));
    for (QLabel* l : {Label_Version, Label3, Label_Home, Label2, Label_EMail, Label_Notice})
        l->adjustSize();
}

void TForm_About::ShowModalOver(QWidget* owner)
{
    // Subtracts half of this window's size from the owner's centre. For a 718 by 480 owner at
    // (100, 100) the centre is (458, 339); less (219, 117) that puts the corner at (239, 222).
    // Without an owner the position is left alone.
    if (owner)
        move(owner->geometry().center() - rect().center());
    // OK has the focus, so Enter closes the window as Esc does.
    TButton_AB_OK->setFocus(Qt::OtherFocusReason);
    exec();
}

// Both buttons come here, and ShowModalOver ignores the result, so closing by button or by Esc
// makes no difference.
void TForm_About::TButton_AB_AboutClick() { done(QDialog::Accepted); }

void TForm_About::Label_HomeClick(QLabel* sender)
{
    if (sender == Label_Home)
        OpenUrl(this, QLatin1String(kHomePage));
    else if (sender == Label_EMail)
        OpenUrl(this, QStringLiteral("mailto:") + QLatin1String(kSupportMail));
}

bool TForm_About::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label_Home || watched == Label_EMail) {
        // The type is tested first, so the casts to QKeyEvent are reached only for a real key
        // press.
        const bool keyed = event->type() == QEvent::KeyPress &&
                           (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter ||
                            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space);
        if (keyed || event->type() == QEvent::MouseButtonRelease) {
            Label_HomeClick(static_cast<QLabel*>(watched));
            // Returning true ends the event here, so the label does not handle it as well.
            return true;
        }
    }
    if (watched == Image_AboutBackground && drag_.handle(this, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

}  // namespace varnel
