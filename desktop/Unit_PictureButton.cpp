#include "Unit_PictureButton.h"

#include <QPainter>

namespace varnel {

TPictureButton::TPictureButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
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
