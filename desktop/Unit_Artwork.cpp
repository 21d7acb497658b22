/*
 * Turns SVG resources into pictures by editing their text before it is parsed. The hover switch,
 * the accent colour and the label are plain byte replacements, so the strings searched for must
 * match the SVG sources exactly, spacing included; one that is not found changes nothing.
 */
#include "Unit_Artwork.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

namespace varnel {

qreal ArtScale()
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // Ratios below 1 are raised to 1, so a picture never has fewer pixels than its logical size.
    return dpr > 1.0 ? dpr : 1.0;
}

QImage RenderArt(const QString& name, QSize size, bool highlighted, const QList<QPair<QString, QString>>& replace,
                 qreal scale)
{
    QFile f(QStringLiteral(":/art/%1.svg").arg(name));
    QImage img((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // An unreadable resource gives a transparent picture, still without the pixel ratio.
    if (!f.open(QIODevice::ReadOnly))
        return img;
    QByteArray svg = f.readAll();
    if (highlighted)
        svg.replace("id=\"hover\" display=\"none\"", "id=\"hover\" display=\"inline\"");
    for (const auto& r : replace)
        svg.replace(r.first.toUtf8(), r.second.toUtf8());
    QSvgRenderer renderer(svg);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(img.size())));
    p.end();
    // Set after painting, since the painter would otherwise scale the target rectangle, already in
    // device pixels, once more: 24 x 24 at scale 2 is painted as 48 x 48.
    img.setDevicePixelRatio(scale);
    return img;
}

QPixmap ArtPixmap(const QString& name, QSize size, bool highlighted)
{
    return QPixmap::fromImage(RenderArt(name, size, highlighted, {}, ArtScale()));
}

QPixmap KindButtonPixmap(const KindLook& look, QSize size, bool highlighted)
{
    // kind-button.svg is drawn for the Word kind; the other kinds swap its
    // accent colour and label.
    return QPixmap::fromImage(RenderArt(QStringLiteral("kind-button"), size, highlighted,
                                        {{QStringLiteral("#2f6fdf"), look.accent.name()},
                                         {QStringLiteral(">DOC<"), QStringLiteral(">%1<").arg(look.label)}},
                                        ArtScale()));
}

}  // namespace varnel
