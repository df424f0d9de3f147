#pragma once
// Reading and replacing small files without trusting what lies at their path:
// nothing blocks on a FIFO or a device, nothing is read past a bound, and a
// file is replaced so that a crash leaves either the old or the new contents.
#include <QByteArray>
#include <QString>

enum class TFileKind { Missing, Regular, Directory, SymbolicLink, Fifo, Device, Socket, Unknown };

// What lies at a path, or what an opened file is.
struct TFileStatus {
    TFileKind Kind = TFileKind::Missing;
    uint Owner = 0;   // user id
    uint Group = 0;   // group id
    uint Mode = 0;    // permission bits, 07777
    QString Error;    // why it could not be examined (Kind is then Unknown)
};

// "a FIFO", "a directory", ... for messages.
QString FileKindText(TFileKind kind);

// What lies at the path itself; a symbolic link is not followed.
TFileStatus PathStatus(const QString &path);

struct TFileContents {
    bool Ok = false;          // a regular file was read
    QByteArray Bytes;         // at most the bound
    bool Truncated = false;   // the file holds more than the bound
    TFileStatus Status;       // of the file that was opened
    QString Error;            // why it was not read (the reason only, without the path)
};

// Reads a regular file, at most maxBytes of it. The file is opened without
// blocking and examined before anything is read, so a FIFO, a device or a
// directory at the path is refused at once. With followLinks false a
// symbolic link at the path itself is refused too.
TFileContents ReadRegularFile(const QString &path, qint64 maxBytes, bool followLinks);

// The effective user id of this process.
uint EffectiveUserId();

// An exclusive lock on a lock file (created when missing), held while the
// object lives. Other processes that take the same lock wait for it.
class TFileLock {
public:
    explicit TFileLock(const QString &lockFile);
    ~TFileLock();
    TFileLock(const TFileLock &) = delete;
    TFileLock &operator=(const TFileLock &) = delete;

    bool Locked() const { return m_fd >= 0; }
    QString Error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};

// Replaces the file at the path with the bytes: a temporary file in the same
// folder is written, synced, renamed over the path, and the folder is synced.
// The new file takes the owner, group and mode of `keep` when given (the file
// it replaces), else `newMode` with the process's owner and group. On failure
// the old file is untouched and the error says why.
bool ReplaceFile(const QString &path, const QByteArray &bytes, const TFileStatus *keep, uint newMode,
                 QString *error);
