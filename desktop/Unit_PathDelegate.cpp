#include "Unit_PathDelegate.h"

#include <QFontMetrics>

namespace varnel {

QString ElidedPathLine(const QString& line, const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(line) <= width)
        return line;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (path.isEmpty() || !line.endsWith(path) || slash < 0)
        return metrics.elidedText(line, Qt::ElideMiddle, width);
    const QString head = line.left(line.size() - path.size());
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const int room = width - metrics.horizontalAdvance(head) - metrics.horizontalAdvance(name);
    // An elided folder needs room for the ellipsis and a little of each end.
    if (room < metrics.horizontalAdvance(QStringLiteral("/\u2026/")))
        return metrics.elidedText(line, Qt::ElideMiddle, width);
    return head + metrics.elidedText(folder, Qt::ElideMiddle, room) + name;
}

void TPathDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QString path = index.data(pathRole_).toString();
    // A few pixels stay free for the style's own text margins.
    const int width = option->rect.width() - 8;
    if (width > 0)
        option->text = ElidedPathLine(option->text, path, option->fontMetrics, width);
    option->textElideMode = Qt::ElideNone;
}

}  // namespace varnel
