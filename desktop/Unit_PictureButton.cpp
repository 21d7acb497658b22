#include "Unit_PictureButton.h"

#include <QKeyEvent>
#include <QPainter>

namespace varnel {

TPictureButton::TPictureButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button; a mouse click does not draw the focus ring.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

void TPictureButton::SetImages(const QPixmap& normal, const QPixmap& highlighted)
{
    images_[0] = normal;
    images_[1] = highlighted;
    update();
}

void TPictureButton::SetImageIndex(int index)
{
    index_ = index ? 1 : 0;
    update();
}

QSize TPictureButton::sizeHint() const
{
    return images_[0].isNull() ? QSize(32, 32) : images_[0].deviceIndependentSize().toSize();
}

void TPictureButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap& pm = images_[ShownImage()];
    if (!pm.isNull())
        p.drawPixmap(rect(), pm);
    if (hasFocus())
        DrawFocusRing(p, rect());
}

void DrawFocusRing(QPainter& p, const QRect& r)
{
    // Two rings, dark inside light, so that it shows on any artwork.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xff, 0xc1, 0x07), 2));
    p.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 4, 4);
    p.setPen(QPen(QColor(0x1d, 0x2b, 0x36), 1, Qt::DotLine));
    p.drawRoundedRect(QRectF(r).adjusted(2.5, 2.5, -2.5, -2.5), 3, 3);
    p.restore();
}

void TPictureButton::keyPressEvent(QKeyEvent* e)
{
    // Space is the button's own key; Enter presses the focused button too.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void TPictureButton::enterEvent(QEnterEvent* e)
{
    QAbstractButton::enterEvent(e);
    emit MouseEnter(this);
}

void TPictureButton::leaveEvent(QEvent* e)
{
    QAbstractButton::leaveEvent(e);
    emit MouseLeave(this);
}

}  // namespace varnel
