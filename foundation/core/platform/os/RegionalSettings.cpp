#include "platform/os/RegionalSettings.h"

#include "platform/os/FileAccess.h"
#include "platform/text/AnsiText.h"
#include "platform/text/IniFile.h"

#include <QDir>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

// The items are kept in the section and under the names of the user's
// "International" settings.
const QString kSection = QStringLiteral("International");

QString ItemKey(LCTYPE item)
{
    switch (item) {
    case LOCALE_SDATE:       return QStringLiteral("sDate");
    case LOCALE_SSHORTDATE:  return QStringLiteral("sShortDate");
    case LOCALE_STIMEFORMAT: return QStringLiteral("sTimeFormat");
    default:                 return QString();
    }
}

} // namespace

LCID GetSystemDefaultLCID()
{
    return 0x0409;  // one regional store per user, whatever the machine's language
}

namespace {

// How long the start waits for another process's hold on the store's lock.
constexpr int kLockWaitMs = 3000;

// An absolute folder other than the root itself, else empty.
QString UsableFolder(const QByteArray &value)
{
    const QString path = QDir::cleanPath(QFile::decodeName(value));
    return !value.isEmpty() && QDir::isAbsolutePath(path) && path != QLatin1String("/") ? path : QString();
}

QString PasswdHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? size : 16384, Qt::Uninitialized);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), size_t(buffer.size()), &found) != 0 || !found
        || !found->pw_dir)
        return QString();
    return UsableFolder(QByteArray(found->pw_dir));
}

// The user's configuration folder by the XDG rules: XDG_CONFIG_HOME when it
// is an absolute path, else <home>/.config, the home being HOME when that is
// an absolute path other than "/", else the user database's home folder.
// Empty when there is none.
QString ConfigFolder(QString *note)
{
    if (const QString xdg = UsableFolder(qgetenv("XDG_CONFIG_HOME")); !xdg.isEmpty())
        return xdg;
    if (const QString home = UsableFolder(qgetenv("HOME")); !home.isEmpty())
        return home + QStringLiteral("/.config");
    const QString home = PasswdHome();
    if (note)
        *note = home.isEmpty()
                    ? QStringLiteral("HOME is not set (or not an absolute folder other than /) and the user has no "
                                     "home folder in the user database")
                    : QStringLiteral("HOME is not set (or not an absolute folder other than /): the home folder "
                                     "of the user database, %1, is used")
                          .arg(home);
    return home.isEmpty() ? QString() : home + QStringLiteral("/.config");
}

void Warn(const QString &text)
{
    qWarning("Regional settings: %s", qPrintable(text));
}

} // namespace

QString RegionalSettingsFile()
{
    const QString folder = ConfigFolder(nullptr);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/velorin/regional.ini");
}

bool SetLocaleInfo(LCID /*locale*/, LCTYPE item, const QString &value)
{
    const QString key = ItemKey(item);
    if (key.isEmpty() || value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        return false;
    // What keeps the store from being written is said once per process.
    static QString said;
    const auto warnOnce = [](const QString &text) {
        if (said != text)
            Warn(text);
        said = text;
    };
    QString note;
    const QString folder = ConfigFolder(&note);
    if (!note.isEmpty())
        warnOnce(note);
    if (folder.isEmpty()) {
        warnOnce(QStringLiteral("no configuration folder: the items are not kept"));
        return false;
    }
    const QString path = folder + QStringLiteral("/velorin/regional.ini");
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        warnOnce(QStringLiteral("cannot create the folder %1: the items are not kept").arg(QFileInfo(path).absolutePath()));
        return false;
    }
    // A hold on the lock that outlasts the wait costs the start that wait
    // once: later items of the same process try the lock only once.
    static bool lockWasBusy = false;
    const QString lockFile = path + QStringLiteral(".lock");
    const TFileLock lock(lockFile, lockWasBusy ? 0 : kLockWaitMs);
    if (!lock.Locked()) {
        lockWasBusy = lockWasBusy || lock.TimedOut();
        Warn(QStringLiteral("cannot lock %1 (%2): %3 is not written").arg(lockFile, lock.Error(), ItemKey(item)));
        return false;
    }
    lockWasBusy = false;
    // Temporary files of writers that died before their rename.
    RemoveLeftoverTemporaries(path);

    const QFileInfo info(path);
    const QString file = info.isSymLink() && info.exists() ? info.canonicalFilePath() : path;
    if (file != path)
        RemoveLeftoverTemporaries(file);
    const TFileContents old = ReadRegularFile(file, TIniFile::MaxSize, true);
    // A store that cannot be read whole is left as it is.
    if ((!old.Ok && old.Status.Kind != TFileKind::Missing) || old.Truncated) {
        Warn(QStringLiteral("%1 cannot be read whole (%2): %3 is not written")
                 .arg(file, old.Truncated ? QStringLiteral("too large") : old.Error, key));
        return false;
    }
    const QString text = DecodeUtf8OrWindows1252(old.Bytes);
    const QString changed = WithIniValue(text, kSection, key, value);
    if (old.Ok && changed == text)
        return true;
    QString error;
    if (ReplaceFile(file, changed.toUtf8(), old.Ok ? &old.Status : nullptr, 0644, &error))
        return true;
    Warn(error + QStringLiteral(": %1 is not written").arg(key));
    return false;
}

QString GetLocaleInfo(LCID /*locale*/, LCTYPE item)
{
    const QString key = ItemKey(item);
    const QString path = RegionalSettingsFile();
    if (key.isEmpty() || path.isEmpty())
        return QString();
    return TIniFile(path).ReadString(kSection, key, QString());
}
