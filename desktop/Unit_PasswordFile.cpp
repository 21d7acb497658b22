/*
 * Reads the passwords for batch mode and looks them up per PDF. Load decides between the two forms
 * of the file and fills either `all_` or `entries_`; For answers from `all_` if it is set and
 * otherwise searches the entries. Load must therefore run first.
 */
#include "Unit_PasswordFile.h"

#include <QFile>
#include <QFileInfo>

namespace varnel {

namespace {
// A password file is a few lines; anything far larger is the wrong file.
constexpr qint64 kMaxSize = 1 << 20;

QString Named(const QString& what, const QString& path) { return QStringLiteral("password file %1: %2").arg(path, what); }
}  // namespace

// `error` must not be null, as each failure writes to it unchecked.
bool PasswordFile::Load(const QString& path, QString* error)
{
    all_.reset();
    entries_.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = Named(f.errorString(), path);
        return false;
    }
    // One byte beyond the limit is enough to tell a file of exactly 1 MiB, which passes, from a
    // larger one.
    const QByteArray data = f.read(kMaxSize + 1);
    if (data.size() > kMaxSize) {
        *error = Named(QStringLiteral("larger than 1 MiB"), path);
        return false;
    }
    QList<QByteArray> lines = data.split('\n');
    // "secret\n" splits into "secret" and an empty piece, which would break the one-line test
    // below.
    if (data.endsWith('\n'))
        lines.removeLast();
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);

    // A single tab anywhere selects the table form.
    const bool table = data.contains('\t');
    if (!table) {
        if (lines.size() != 1 || lines.first().isEmpty()) {
            *error = Named(QStringLiteral("expected one line with the password, or NAME<TAB>PASSWORD lines"), path);
            return false;
        }
        all_ = lines.first();
        return true;
    }
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (line.isEmpty())
            continue;
        const int tab = line.indexOf('\t');
        // Catches no tab (-1), an empty name (0) and an empty password. Only the first tab
        // separates, so a password may contain further ones.
        if (tab <= 0 || tab == line.size() - 1) {
            *error = Named(QStringLiteral("line %1 is not NAME<TAB>PASSWORD").arg(i + 1), path);
            return false;
        }
        Entry e;
        e.name = QFile::decodeName(line.left(tab));
        e.isPath = e.name.contains(QLatin1Char('/'));
        // Resolved now, against the current folder, because For compares absolute paths.
        if (e.isPath)
            e.name = QFileInfo(e.name).absoluteFilePath();
        e.password = line.mid(tab + 1);
        entries_ << e;
    }
    return true;
}

std::optional<QByteArray> PasswordFile::For(const QString& pdf) const
{
    if (all_)
        return all_;
    const QFileInfo fi(pdf);
    const QString path = fi.absoluteFilePath();
    // Among lines with the same name, the first one wins.
    for (const Entry& e : entries_)
        if (e.isPath && e.name == path)
            return e.password;
    const QString name = fi.fileName();
    for (const Entry& e : entries_)
        if (!e.isPath && e.name == name)
            return e.password;
    return std::nullopt;
}

}  // namespace varnel
