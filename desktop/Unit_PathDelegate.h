// Draws a line of the file list so that the file's name stays whole: what
// does not fit is taken out of the middle of the folder part.
#pragma once

#include <QStyledItemDelegate>

class QFontMetrics;

namespace varnel {

// `line` ends with `path` (a result line, or the path alone). The text that
// fits `width` pixels: the line itself when it fits; else its start, the
// folder part shortened in the middle, and the whole file name; else, when
// not even the name fits beside the start, the line cut in the middle.
QString ElidedPathLine(const QString& line, const QString& path, const QFontMetrics& metrics, int width);

class TPathDelegate : public QStyledItemDelegate {
public:
    // `pathRole` is the item data role holding the file's path.
    TPathDelegate(int pathRole, QObject* parent = nullptr) : QStyledItemDelegate(parent), pathRole_(pathRole) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    int pathRole_;
};

}  // namespace varnel
