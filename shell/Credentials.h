#pragma once
// The configured sign-in credentials of the utility: the user codes, a salted
// Argon2id hash of each user's password (never the password itself) and the
// administrator user code, the one user for whom the window-menu view modes act.
//
// The store is one text file. Its path is fixed at build time (CMake cache
// variable VELORIN_CREDENTIALS_FILE); tests may put another path in its place.
// Lines:
//   # comment
//   admin=DORVEK            the administrator user code (at most one line)
//   user=CODE:HASH          a user and the hash of its password
//   user=CODE:              a user without a password (cannot sign in)
// A user code appears on one user= line only. A store file that does not
// exist stands for the delivered set: DORVEK, the administrator, and TALPUND,
// both without a password.
//
// The sign-in trusts the file only when it is a regular file (not a link),
// belongs to root or to the user who runs the program, and nobody but its
// owner may write it (mode 0600, or 0640 with a group that holds those who may
// sign in); every line must be readable, and no hash may ask for more than
// four times the cost that SetPassword gives it. Otherwise no one signs in.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class TCredentialStore {
public:
    // The longest user code or password the sign-in dialog can take.
    static constexpr int MaxLength = 10;
    // The largest store file that is read.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    // The path of the store file (build-time default unless replaced).
    static QString File();
    // Replaces the path of the store file; an empty path restores the default.
    static void SetFile(const QString &path);

    // The delivered set.
    TCredentialStore();

    // Reads the store file for the sign-in. A missing file gives the
    // delivered set and true. A file that cannot be trusted or read gives an
    // empty set, false, and the reason, which names the file. Without
    // judgeOwnerAndMode its owner and mode are not judged (the password
    // command keeps them as they are).
    bool Load(QString *error = nullptr, bool judgeOwnerAndMode = true);
    // Writes the store file atomically (a temporary file in the same folder,
    // synced and renamed into place, then the folder synced). A new file gets
    // mode 0600; an existing one keeps its owner, group and mode. A symbolic
    // link or anything but a regular file at the path is refused, not replaced.
    bool Save(QString *error = nullptr) const;

    // Changes the store file under an exclusive lock held from reading it to
    // writing it back, so that runs at the same time never undo each other.
    // The change gets the store as read (owner and mode are not judged here:
    // they are kept); returning false from it writes nothing.
    static bool Update(const std::function<bool(TCredentialStore &, QString *error)> &change,
                       QString *error = nullptr);

    QString AdminUser() const { return m_admin; }
    // Whether the user code is configured (exact comparison).
    bool HasUser(const QString &code) const;
    // Whether the password is the configured password of the user code (exact
    // comparison of user code; the password is checked against its hash). A
    // user without a password never matches.
    bool VerifyPassword(const QString &code, const QString &password) const;

    // Checks that a user code and a password are what the sign-in dialog can
    // deliver and hashes the password. Refused: empty, longer than MaxLength,
    // lower-case letters, blanks at either edge, control characters (and ':'
    // in a user code).
    static bool HashPassword(const QString &code, const QString &password, QByteArray *hash,
                             QString *error = nullptr);
    // Whether a user code is one the sign-in dialog can deliver; the reason when not.
    static bool CheckUserCode(const QString &code, QString *error = nullptr);
    // Sets (or adds the user with) a hash made by HashPassword.
    void SetHash(const QString &code, const QByteArray &hash);
    // HashPassword, then SetHash.
    bool SetPassword(const QString &code, const QString &password, QString *error = nullptr);

    // The configured credentials, read from the store file on first use.
    static const TCredentialStore &Current();
    // Why Current() holds no one (empty when the store was read).
    static QString CurrentError();
    // Forgets what Current() read, so that the next use reads the file again.
    static void Reload();

private:
    struct Entry {
        QString code;
        QByteArray hash;   // empty: no password
    };
    const Entry *Find(const QString &code) const;
    bool Parse(const QByteArray &bytes, QString *reason);

    QList<Entry> m_users;
    QString m_admin;
};
