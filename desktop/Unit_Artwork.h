// The program's pictures, drawn from the SVG sources in desktop/art at run
// time. A picture's highlighted look is the same SVG with its group
// id="hover" switched on.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace varnel {

// Renders ":/art/<name>.svg" at `size`; `highlighted` switches the hover
// group on. Each pair in `replace` is applied to the SVG text first.
// `scale` renders that many device pixels per logical pixel (sharp pictures
// on high-density screens); the image carries it as its pixel ratio.
QImage RenderArt(const QString& name, QSize size, bool highlighted = false,
                 const QList<QPair<QString, QString>>& replace = {}, qreal scale = 1.0);
// The screen density the pictures are drawn for.
qreal ArtScale();
QPixmap ArtPixmap(const QString& name, QSize size, bool highlighted = false);

// The five kind buttons share one drawing, tinted and labelled per kind.
struct KindLook {
    QColor accent;
    QString label;
};
QPixmap KindButtonPixmap(const KindLook& look, QSize size, bool highlighted);

}  // namespace varnel
