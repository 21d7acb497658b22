/*
 * Gives a conversion job its private folder, writes a carried tool out to disk and clears up
 * afterwards. MakeJobFolder creates the folder, locks a file inside it and keeps the open
 * descriptor in a process-wide table guarded by a mutex; RemoveJobFolder deletes the files and
 * closes that descriptor. RemoveAbandonedJobFolders tests the same lock from the other side to
 * find folders nobody holds. StopToolChildren keeps no record of started tools and finds them
 * through /proc.
 */
#include "Unit_Func_Other.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QHash>
#include <QMutex>

namespace varnel {

namespace {
// MakeJobFolder spells this prefix out again in its mkdtemp template. The two must stay equal, or
// the search for abandoned folders finds nothing.
const QString kJobFolderPrefix = QStringLiteral("varnel-job-");
const QString kJobLock = QStringLiteral(".lock");

// Each job folder of this process holds a lock on its .lock file while it
// exists. The kernel drops the lock with the process however that ends,
// SIGKILL included, so a folder whose lock can be taken is abandoned.
QMutex jobLocksMutex;
// Maps a job folder's path to the descriptor that holds its lock. Take jobLocksMutex before
// calling this and keep it while using the table.
QHash<QString, int>& JobLocks()
{
    static QHash<QString, int> locks;
    return locks;
}

// Returns the descriptor that holds the lock, or -1. The caller owns it, and closing it releases
// the lock. Without `wait`, a lock held elsewhere makes the call fail at once.
int LockJobFolder(const QString& folder, bool wait)
{
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + kJobLock);
    // O_CLOEXEC keeps a started tool from inheriting the descriptor; a tool that outlived this
    // process would otherwise keep the folder locked.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void RemoveFolderFiles(const QString& folder)
{
    QDir dir(folder);
    // Hidden is needed to list .lock; if it stayed behind, rmdir would fail, since it removes only
    // empty folders. Subfolders are not entered, so one of them keeps the folder in place.
    const auto entries = dir.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        dir.remove(e);
    QDir().rmdir(folder);
}

// The root ends in "/", because callers append the tool's name directly.
QString& ToolRoot()
{
    static QString root = QStringLiteral(":/EXEFILE/");
    return root;
}
}  // namespace

QString GetTempDir()
{
    QString dir = QDir::tempPath();
    // The size test keeps a lone "/" from being cut down to an empty string.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return {};
    return dir;
}

QString MakeJobFolder(const QString& parent)
{
    // With an empty parent the template would name a folder in the root of the file system.
    if (parent.isEmpty())
        return {};
    // mkdtemp replaces the six X in this buffer, so afterwards `templ` holds the real path.
    QByteArray templ = QFile::encodeName(parent + QStringLiteral("/varnel-job-XXXXXX"));
    // mkdtemp makes the folder with mode 0700 and a random name, atomically.
    if (!::mkdtemp(templ.data()))
        return {};
    const QString folder = QFile::decodeName(templ);
    const int fd = LockJobFolder(folder, true);
    if (fd < 0) {
        QDir().rmdir(folder);
        return {};
    }
    QMutexLocker guard(&jobLocksMutex);
    // The key is the path exactly as returned; RemoveJobFolder finds the lock only under the same
    // string.
    JobLocks().insert(folder, fd);
    return folder;
}

int RemoveAbandonedJobFolders(const QString& parent)
{
    if (parent.isEmpty())
        return 0;
    int removed = 0;
    const QFileInfoList found =
        QDir(parent).entryInfoList({kJobFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : found) {
        struct stat st {};
        // lstat looks at the entry itself, so a link to a folder fails S_ISDIR. The test for .lock
        // has to come before LockJobFolder, whose O_CREAT would create the missing file and then
        // lock it.
        const QByteArray path = QFile::encodeName(info.absoluteFilePath());
        // Only real folders of this user; a folder made before jobs held
        // locks has no .lock and is left alone.
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
            !QFileInfo::exists(info.absoluteFilePath() + QLatin1Char('/') + kJobLock))
            continue;
        {
            // The mutex covers only the lookup, not the file work that follows.
            QMutexLocker guard(&jobLocksMutex);
            if (JobLocks().contains(info.absoluteFilePath()))
                continue;
        }
        const int fd = LockJobFolder(info.absoluteFilePath(), false);
        if (fd < 0)
            continue;  // a running job's
        // The files go while the lock is still held; the descriptor is closed only afterwards.
        RemoveFolderFiles(info.absoluteFilePath());
        ::close(fd);
        ++removed;
    }
    return removed;
}

QString ToolSource() { return ToolRoot(); }
void SetToolSource(const QString& root) { ToolRoot() = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'); }

bool HasTool(const QString& name) { return QFileInfo::exists(ToolRoot() + name); }

// Reads the whole tool into memory before creating the target, so a missing tool leaves no file
// behind. `error` may be null.
bool ExtractResourceToFile(const QString& name, const QString& path, QString* error)
{
    QFile in(ToolRoot() + name);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("The program file %1 is missing from this build of Varnel.").arg(name);
        return false;
    }
    const QByteArray data = in.readAll();
    const QByteArray target = QFile::encodeName(path);
    // O_EXCL makes open fail when the name exists already, even as a dangling link. Mode 0700 lets
    // the owner run the file.
    int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    qint64 done = 0;
    while (done < data.size()) {
        // write may take fewer bytes than asked: if 4096 of 10000 are taken, the next call starts
        // at 4096 and asks for 5904.
        ssize_t w = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // Saved first, since close and unlink may change errno before the message is built.
            const int err = errno;
            ::close(fd);
            ::unlink(target.constData());
            if (error)
                *error = QStringLiteral("Cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err)));
            return false;
        }
        done += w;
    }
    // close can still report a failed write, so the file counts as written only after it succeeds.
    if (::close(fd) != 0) {
        ::unlink(target.constData());
        if (error)
            *error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    return true;
}

void RemoveJobFolder(const QString& folder)
{
    // QDir takes an empty path as the current folder, whose files would then be deleted.
    if (folder.isEmpty())
        return;
    RemoveFolderFiles(folder);
    QMutexLocker guard(&jobLocksMutex);
    const auto held = JobLocks().constFind(folder);
    if (held != JobLocks().constEnd()) {
        ::close(held.value());
        JobLocks().remove(folder);
    }
}

int StopToolChildren(const QString& folder, bool hard)
{
    if (folder.isEmpty())
        return 0;
    const pid_t self = ::getpid();
    // The closing "/" keeps a folder ending in "abc" from matching a program inside one ending in
    // "abcd".
    const QString prefix = QFileInfo(folder).absoluteFilePath() + QLatin1Char('/');
    int count = 0;
    const auto pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& p : pids) {
        bool ok = false;
        const pid_t pid = p.toInt(&ok);
        if (!ok || pid == self)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name may hold spaces and parentheses: the fields after it
        // start behind the last ')'.
        const int close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        // For "42 (my tool) S 17 ...", skipping ") " leaves "S" as field 0, the state, and "17" as
        // field 1, the parent's id. Only direct children pass the test below.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 2 || fields[1].toInt() != self)
            continue;
        // The converter is known by its program file, or by the path it was
        // started under when that file is a script.
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QString argv0;
        if (cmd.open(QIODevice::ReadOnly))
            argv0 = QFile::decodeName(cmd.readAll().split('\0').value(0));
        if (!exe.startsWith(prefix) && !argv0.startsWith(prefix))
            continue;
        // Success means the signal was sent; nothing here waits for the child to end.
        if (::kill(pid, hard ? SIGKILL : SIGTERM) == 0)
            ++count;
    }
    return count;
}

}  // namespace varnel
