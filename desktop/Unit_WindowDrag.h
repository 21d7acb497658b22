// Lets a borderless window follow the mouse while the left button is held
// on its background: the window manager's own move where the platform
// offers one, else the window is moved by hand.
#pragma once

#include <QEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>
#include <QWindow>

namespace varnel {

class WindowDrag {
public:
    // Feeds one event of the background widget; true when it was used.
    bool handle(QWidget* window, QEvent* event)
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton)
                return false;
            if (window->windowHandle() && window->windowHandle()->startSystemMove())
                return true;
            manual_ = true;
            offset_ = e->globalPosition().toPoint() - window->frameGeometry().topLeft();
            return true;
        }
        case QEvent::MouseMove:
            if (!manual_)
                return false;
            window->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - offset_);
            return true;
        case QEvent::MouseButtonRelease:
            if (!manual_)
                return false;
            manual_ = false;
            return true;
        default:
            return false;
        }
    }

private:
    QPoint offset_;
    bool manual_ = false;
};

}  // namespace varnel
