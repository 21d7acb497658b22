// A button drawn from a list of two pictures: index 0 is its normal look,
// index 1 its highlighted look, also shown while it is pressed.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

class QPainter;

namespace varnel {

// The keyboard-focus mark drawn over the program's picture controls.
void DrawFocusRing(QPainter& p, const QRect& r);

class TPictureButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TPictureButton(QWidget* parent = nullptr);

    void SetImages(const QPixmap& normal, const QPixmap& highlighted);
    void SetImageIndex(int index);
    int ImageIndex() const { return index_; }
    // The picture the button shows right now (pressed shows image 1).
    int ShownImage() const { return isDown() ? 1 : index_; }

    QSize sizeHint() const override;

signals:
    void MouseEnter(TPictureButton* self);
    void MouseLeave(TPictureButton* self);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QPixmap images_[2];
    int index_ = 0;
};

}  // namespace varnel
