// The password file of batch mode, so that no password stands on a command
// line. Either one line, the password of every file, or lines
// NAME<TAB>PASSWORD, NAME being a PDF's file name or its path (relative to
// the current folder or absolute). A line may end in CR LF.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace varnel {

class PasswordFile {
public:
    // False, with `error` saying why, when the file cannot be read or is
    // not in either form.
    bool Load(const QString& path, QString* error);

    // The password for the PDF at the absolute path `pdf`: the line naming
    // its path before one naming its file name; nullopt when none does.
    std::optional<QByteArray> For(const QString& pdf) const;

private:
    struct Entry {
        QString name;  // absolute path when the line gave a path
        bool isPath = false;
        QByteArray password;
    };
    std::optional<QByteArray> all_;
    QList<Entry> entries_;
};

}  // namespace varnel
