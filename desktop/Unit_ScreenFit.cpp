/*
 * Computes the shrink factor and position for a window from sizes alone.
 */
#include "Unit_ScreenFit.h"

#include <algorithm>
#include <cmath>

namespace varnel {

double FitFactor(QSize window, QSize available)
{
    if (window.isEmpty() || available.isEmpty())
        return 1.0;
    const double f = std::min({1.0, double(available.width()) / window.width(),
                               double(available.height()) / window.height()});
    // Rounding 0.777 up to 0.78 would make the window too large; 0.77 fits.
    return std::floor(f * 100.0) / 100.0;
}

QPoint PlaceOn(const QRect& available, QSize window)
{
    QPoint p = available.center() - QPoint(window.width() / 2, window.height() / 2);
    // QRect::right() is left + width - 1, hence the + 1.
    p.setX(std::max(available.left(), std::min(p.x(), available.right() + 1 - window.width())));
    p.setY(std::max(available.top(), std::min(p.y(), available.bottom() + 1 - window.height())));
    return p;
}

}  // namespace varnel
