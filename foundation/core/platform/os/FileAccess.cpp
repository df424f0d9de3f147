/*
 * Thin POSIX wrappers for the program's file work: reading a path's kind and mode, reading a
 * regular file up to a byte limit, holding an exclusive lock file, and writing files so that
 * readers see either the old contents or the new. ReplaceFile writes into a temporary beside the
 * target, sets its owner and mode, syncs it and renames it over the target.
 * RemoveLeftoverTemporaries deletes temporaries with that naming that a failed run left behind.
 * Failures come back as false or as an empty result, together with the system's text for errno.
 */
#include "platform/os/FileAccess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns the text that Qt gives for an errno value.
QString SystemError(int code)
{
    return qt_error_string(code);
}

TFileStatus StatusOf(const struct stat &st)
{
    TFileStatus s;
    if (S_ISREG(st.st_mode))
        s.Kind = TFileKind::Regular;
    else if (S_ISDIR(st.st_mode))
        s.Kind = TFileKind::Directory;
    else if (S_ISLNK(st.st_mode))
        s.Kind = TFileKind::SymbolicLink;
    else if (S_ISFIFO(st.st_mode))
        s.Kind = TFileKind::Fifo;
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        s.Kind = TFileKind::Device;
    else if (S_ISSOCK(st.st_mode))
        s.Kind = TFileKind::Socket;
    else
        s.Kind = TFileKind::Unknown;
    s.Owner = st.st_uid;
    s.Group = st.st_gid;
    // Keeps only the permission, setuid, setgid and sticky bits; the file type bits are masked
    // off.
    s.Mode = st.st_mode & 07777;
    return s;
}

// Closes a descriptor on every way out.
struct FdCloser {
    int fd;
    ~FdCloser()
    {
        // A negative descriptor means there is nothing to close, which covers a failed open and a
        // descriptor already closed by hand.
        if (fd >= 0)
            ::close(fd);
    }
};

// Writes all the bytes, resuming after signals and short writes.
bool WriteAll(int fd, const char *p, qsizetype left)
{
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            // A signal retries the same bytes. A short write moves on to the bytes that are left.
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool WriteAll(int fd, const QByteArray &bytes)
{
    return WriteAll(fd, bytes.constData(), bytes.size());
}

} // namespace

QString FileKindText(TFileKind kind)
{
    switch (kind) {
    case TFileKind::Missing:      return QStringLiteral("missing");
    case TFileKind::Regular:      return QStringLiteral("a regular file");
    case TFileKind::Directory:    return QStringLiteral("a directory");
    case TFileKind::SymbolicLink: return QStringLiteral("a symbolic link");
    case TFileKind::Fifo:         return QStringLiteral("a FIFO");
    case TFileKind::Device:       return QStringLiteral("a device");
    case TFileKind::Socket:       return QStringLiteral("a socket");
    case TFileKind::Unknown:      break;
    }
    // Unknown, and any value outside the cases above, ends up with this text.
    return QStringLiteral("not a regular file");
}

TFileStatus PathStatus(const QString &path)
{
    struct stat st {};
    // lstat does not follow a link, so a symbolic link reports its own kind rather than its
    // target's.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        TFileStatus s;
        // A path that does not exist, or that runs through something other than a folder, returns
        // the default status with no Error. Any other failure sets Unknown and the reason.
        if (errno != ENOENT && errno != ENOTDIR) {
            s.Kind = TFileKind::Unknown;
            s.Error = SystemError(errno);
        }
        return s;
    }
    return StatusOf(st);
}

TFileContents ReadRegularFile(const QString &path, qint64 maxBytes, bool followLinks)
{
    TFileContents r;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. O_NOFOLLOW refuses a link as the last component,
    // and open reports that as ELOOP.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW);
    FdCloser fd{::open(QFile::encodeName(path).constData(), flags)};
    if (fd.fd < 0) {
        const int code = errno;
        if (code == ELOOP && !followLinks) {
            r.Status.Kind = TFileKind::SymbolicLink;
            r.Error = QStringLiteral("it is a symbolic link");
        } else {
            r.Status.Kind = code == ENOENT ? TFileKind::Missing : TFileKind::Unknown;
            r.Error = SystemError(code);
        }
        return r;
    }
    struct stat st {};
    // The kind is checked on the opened descriptor, so it belongs to the file actually read, even
    // if the path is swapped after the open.
    if (::fstat(fd.fd, &st) != 0) {
        r.Status.Kind = TFileKind::Unknown;
        r.Error = SystemError(errno);
        return r;
    }
    r.Status = StatusOf(st);
    if (r.Status.Kind != TFileKind::Regular) {
        r.Error = QStringLiteral("it is %1, not a regular file").arg(FileKindText(r.Status.Kind));
        return r;
    }

    // A negative limit reads nothing. The buffer starts at the smaller of the reported size and
    // the limit. Example: a 10-byte file with a limit of 100 gets 10 bytes; then one read into the
    // small buffer returns 0 and ends the loop.
    const qint64 bound = qMax<qint64>(maxBytes, 0);
    r.Bytes.resize(qsizetype(qMin<qint64>(qMax<qint64>(st.st_size, 0), bound)));
    qint64 got = 0;
    // Past the size the file gave (it grew while it was read, or it is a
    // file of the kernel's that gives no size), reads go through a small
    // buffer, so that a file read whole needs no room beyond its size.
    char more[4096];
    for (;;) {
        const bool room = got < r.Bytes.size();
        if (!room && got >= bound)
            break;
        const ssize_t n = room ? ::read(fd.fd, r.Bytes.data() + got, size_t(r.Bytes.size() - got))
                               : ::read(fd.fd, more, size_t(qMin<qint64>(qint64(sizeof more), bound - got)));
        // A failed read returns no bytes at all and leaves Ok false, even when part of the file
        // was already read.
        if (n < 0) {
            if (errno == EINTR)
                continue;
            r.Error = SystemError(errno);
            r.Bytes.clear();
            return r;
        }
        if (n == 0)
            break;
        if (!room)
            r.Bytes.append(more, qsizetype(n));
        got += n;
    }
    r.Bytes.truncate(qsizetype(got));
    // At the limit, one more byte is read to learn whether the file goes on. A 15-byte file read
    // with a limit of 10 keeps 10 bytes and sets Truncated; a 10-byte file with the same limit
    // does not.
    if (got >= bound) {
        char probe;
        ssize_t n;
        do
            n = ::read(fd.fd, &probe, 1);
        while (n < 0 && errno == EINTR);
        r.Truncated = n > 0;
    }
    r.Ok = true;
    return r;
}

uint EffectiveUserId()
{
    return ::geteuid();
}

TFileLock::TFileLock(const QString &lockFile, int waitMs)
{
    // O_CREAT makes the lock file with mode 0644 when it is missing. O_NOFOLLOW refuses a symbolic
    // link in its place, and read-only access is enough for flock.
    const int fd = ::open(QFile::encodeName(lockFile).constData(),
                          O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        m_error = SystemError(errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = QStringLiteral("it is not a regular file");
        ::close(fd);
        return;
    }
    int rc;
    // A negative wait blocks until the lock is free. Any other wait polls a non-blocking flock and
    // sleeps 1 to 50 ms between tries, never past the deadline, so a wait of 0 makes a single
    // attempt.
    if (waitMs < 0) {
        do
            rc = ::flock(fd, LOCK_EX);
        while (rc != 0 && errno == EINTR);
    } else {
        QDeadlineTimer deadline(waitMs);
        for (;;) {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
            // Any error other than contention or a signal ends the wait at once; errno is still
            // unchanged when it is reported below.
            if (rc == 0 || (errno != EWOULDBLOCK && errno != EINTR))
                break;
            if (deadline.hasExpired()) {
                m_timedOut = true;
                break;
            }
            QThread::msleep(unsigned(qBound(qint64(1), deadline.remainingTime(), qint64(50))));
        }
    }
    if (rc != 0) {
        m_error = m_timedOut ? QStringLiteral("another process has held it for %1 ms").arg(waitMs)
                             : SystemError(errno);
        ::close(fd);
        return;
    }
    // Only a locked descriptor is kept; every failure path has already closed its own.
    m_fd = fd;
}

QStringList FolderEntryNames(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    // A folder that cannot be opened gives an empty list, the same as an empty folder.
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            names << QFile::decodeName(name);
    }
    ::closedir(dir);
    // readdir gives no particular order, so the names are sorted for a stable result.
    std::sort(names.begin(), names.end());
    return names;
}

int RemoveLeftoverTemporaries(const QString &path)
{
    const QFileInfo info(path);
    // Matches the names that ReplaceFile creates. For /data/app.conf the prefix is ".app.conf.",
    // and a leftover looks like ".app.conf.a1B2c3".
    const QString prefix = QLatin1Char('.') + info.fileName() + QLatin1Char('.');
    // The six letters or digits that mkstemp puts after the prefix.
    const auto isTemporaryTail = [](QStringView tail) {
        return tail.size() == 6 && std::all_of(tail.begin(), tail.end(), [](QChar c) {
                   const char16_t u = c.unicode();
                   return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
               });
    };
    int removed = 0;
    const QString folder = info.absolutePath();
    for (const QString &name : FolderEntryNames(folder)) {
        if (!name.startsWith(prefix) || !isTemporaryTail(QStringView(name).mid(prefix.size())))
            continue;
        const QString temp = folder + QLatin1Char('/') + name;
        // Only regular files are removed. PathStatus does not follow links, so a link with a
        // matching name stays.
        if (PathStatus(temp).Kind == TFileKind::Regular && QFile::remove(temp))
            ++removed;
    }
    return removed;
}

TFileLock::~TFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // releases the lock
}

bool ReplaceFile(const QString &path, const QByteArray &bytes, const TFileStatus *keep, uint newMode,
                 QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    // The temporary sits in the target's own folder, so the rename below stays on one file system
    // and replaces the target in a single step.
    QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName())
                      + ".XXXXXX";

    // Created with mode 0600, so nobody else can read it while it is written.
    FdCloser fd{::mkostemp(temp.data(), O_CLOEXEC)};
    if (fd.fd < 0)
        return fail(QStringLiteral("cannot create a temporary file in %1: %2")
                        .arg(info.absolutePath(), SystemError(errno)));
    bool renamed = false;
    // mkostemp has filled in the X's of temp, so temp now holds the real name. Until the rename
    // succeeds, every way out deletes that file.
    const auto removeTemp = qScopeGuard([&] {
        if (!renamed)
            ::unlink(temp.constData());
    });

    if (!WriteAll(fd.fd, bytes))
        return fail(QStringLiteral("cannot write %1: %2").arg(QFile::decodeName(temp), SystemError(errno)));
    if (keep) {
        // Owner and group are set before the mode, because a change of owner may clear the setuid
        // and setgid bits.
        if (::fchown(fd.fd, keep->Owner, keep->Group) != 0)
            return fail(QStringLiteral("cannot give the new %1 the owner and group of the old one (%2:%3): %4")
                            .arg(path).arg(keep->Owner).arg(keep->Group).arg(SystemError(errno)));
    }
    // Without keep, the temporary keeps this process's owner and group and takes newMode.
    if (::fchmod(fd.fd, keep ? keep->Mode : newMode) != 0)
        return fail(QStringLiteral("cannot set the mode of %1: %2").arg(QFile::decodeName(temp), SystemError(errno)));
    // The contents reach the disk before the name points at them, so a crash leaves either the old
    // file or the complete new one.
    if (::fsync(fd.fd) != 0)
        return fail(QStringLiteral("cannot sync %1: %2").arg(QFile::decodeName(temp), SystemError(errno)));
    if (::rename(temp.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(QStringLiteral("cannot replace %1: %2").arg(path, SystemError(errno)));
    renamed = true;

    FdCloser dir{::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    // Syncing the folder makes the rename itself lasting. A failure here still returns false,
    // although the target already holds the new bytes and the temporary name is gone.
    if (dir.fd < 0 || ::fsync(dir.fd) != 0)
        return fail(QStringLiteral("%1 was replaced, but its folder could not be synced: %2")
                        .arg(path, SystemError(errno)));
    return true;
}

bool ReplaceOwnFile(const QString &path, const QByteArray &bytes, uint newMode, QString *error)
{
    const TFileStatus old = PathStatus(path);
    // The old mode is kept when a regular file is there. Owner and group are whatever the writing
    // process gives a new file.
    return ReplaceFile(path, bytes, nullptr, old.Kind == TFileKind::Regular ? old.Mode : newMode, error);
}

bool WriteWholeFile(const QString &path, const QString &partPath, uint mode,
                    const std::function<QByteArrayView()> &nextChunk, QString *error)
{
    const QByteArray part = QFile::encodeName(partPath);
    // O_TRUNC starts the part file empty, even when an earlier one was left over. The mode applies
    // only when the file is created.
    FdCloser fd{::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode)};
    if (fd.fd < 0) {
        if (error)
            *error = QStringLiteral("cannot create %1: %2").arg(partPath, SystemError(errno));
        return false;
    }
    const auto fail = [&](const QString &what) {
        // errno is saved first, because unlink may change it. Every failure after the open removes
        // the part file.
        const int code = errno;
        ::unlink(part.constData());
        if (error)
            *error = QStringLiteral("cannot %1: %2").arg(what, SystemError(code));
        return false;
    };
    // An empty chunk ends the data, so a source with nothing to give writes an empty file.
    for (QByteArrayView chunk = nextChunk(); !chunk.isEmpty(); chunk = nextChunk())
        if (!WriteAll(fd.fd, chunk.data(), chunk.size()))
            return fail(QStringLiteral("write ") + partPath);
    // close is checked because a write error may only show up there. The descriptor is then
    // cleared so that FdCloser does not close it a second time.
    const int closed = ::close(fd.fd);
    fd.fd = -1;
    if (closed != 0)
        return fail(QStringLiteral("write ") + partPath);
    // path is replaced only after every chunk has been written and the file has closed without
    // error.
    if (::rename(part.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(QStringLiteral("rename %1 to %2").arg(partPath, path));
    return true;
}

bool RenameFile(const QString &from, const QString &to, QString *error)
{
    // rename replaces a target that already exists; on failure only the system's text is reported.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error)
        *error = SystemError(errno);
    return false;
}

bool RemovePath(const QString &path, QString *error)
{
    // unlink removes a name, not a folder; a path it cannot remove gives errno's text.
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return true;
    if (error)
        *error = SystemError(errno);
    return false;
}
