// Keeping the fixed-size window on its screen: where it goes, and how far
// the whole program must be scaled down when the screen is too small.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace varnel {

// The factor (at most 1) by which a window of `window` logical pixels must
// shrink to fit into `available`, rounded down to hundredths.
double FitFactor(QSize window, QSize available);

// Top-left corner for `window`: centred on `available`, then moved so that
// it lies fully inside (its top-left corner wins when it cannot).
QPoint PlaceOn(const QRect& available, QSize window);

}  // namespace varnel
