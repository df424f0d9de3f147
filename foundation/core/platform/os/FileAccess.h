#pragma once
// Reading and replacing small files without trusting what lies at their path:
// nothing blocks on a FIFO or a device, nothing is read past a bound, and a
// file is replaced so that a crash leaves either the old or the new contents.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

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
// object lives. Other processes that take the same lock wait for it: without
// a limit when waitMs is negative, else for at most waitMs milliseconds (0:
// one try), after which the lock is not taken and TimedOut() is true.
class TFileLock {
public:
    explicit TFileLock(const QString &lockFile, int waitMs = -1);
    ~TFileLock();
    TFileLock(const TFileLock &) = delete;
    TFileLock &operator=(const TFileLock &) = delete;

    bool Locked() const { return m_fd >= 0; }
    bool TimedOut() const { return m_timedOut; }
    QString Error() const { return m_error; }

private:
    int m_fd = -1;
    bool m_timedOut = false;
    QString m_error;
};

// The names in a folder other than "." and "..", sorted; none when
// the folder cannot be read. Each name is as the folder holds it: a file, a
// folder, a link or anything else.
QStringList FolderEntryNames(const QString &folder);

// Removes the temporary files that ReplaceFile left beside the path when a
// writer died before its rename (".<name>.XXXXXX", six letters or digits,
// regular files only). Call it only while holding the lock that every writer
// of the path takes, so that no live writer's temporary file is removed.
// Returns how many were removed.
int RemoveLeftoverTemporaries(const QString &path);

// Replaces the file at the path with the bytes: a temporary file in the same
// folder is written, synced, renamed over the path, and the folder is synced.
// The new file takes the owner, group and mode of `keep` when given (the file
// it replaces), else `newMode` with the process's owner and group. On failure
// the old file is untouched and the error says why.
bool ReplaceFile(const QString &path, const QByteArray &bytes, const TFileStatus *keep, uint newMode,
                 QString *error);

// ReplaceFile for a file that this process writes as its own: the new file
// keeps the mode of a regular file it replaces (not its owner, so that an
// old file of another owner never stops the write), else takes newMode.
bool ReplaceOwnFile(const QString &path, const QByteArray &bytes, uint newMode, QString *error);

// Writes the bytes to a new file at partPath and renames it to path, without
// syncing, so that the file at path appears whole or not at all. The bytes
// outlive the process at once, a crash of the system only once the system
// has written them out. On failure nothing stays at either path; a process
// that ends while it writes leaves at most the file at partPath.
// The bytes come from nextChunk, one piece a call, until it gives an empty
// piece; each piece stays valid until the next call.
bool WriteWholeFile(const QString &path, const QString &partPath, uint mode,
                    const std::function<QByteArrayView()> &nextChunk, QString *error);

// Renames a file within its file system, replacing what lies at the new path.
bool RenameFile(const QString &from, const QString &to, QString *error);

// Removes a file (not a folder).
bool RemovePath(const QString &path, QString *error);
