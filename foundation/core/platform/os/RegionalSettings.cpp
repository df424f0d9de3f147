#include "platform/os/RegionalSettings.h"

#include "platform/os/FileAccess.h"
#include "platform/text/AnsiText.h"
#include "platform/text/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

QString RegionalSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/velorin/regional.ini");
}

bool SetLocaleInfo(LCID /*locale*/, LCTYPE item, const QString &value)
{
    const QString key = ItemKey(item);
    if (key.isEmpty() || value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        return false;
    const QString path = RegionalSettingsFile();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const TFileLock lock(path + QStringLiteral(".lock"));
    if (!lock.Locked())
        return false;

    const QFileInfo info(path);
    const QString file = info.isSymLink() && info.exists() ? info.canonicalFilePath() : path;
    const TFileContents old = ReadRegularFile(file, TIniFile::MaxSize, true);
    // A store that cannot be read whole is left as it is.
    if ((!old.Ok && old.Status.Kind != TFileKind::Missing) || old.Truncated)
        return false;
    const QString text = DecodeUtf8OrWindows1252(old.Bytes);
    const QString changed = WithIniValue(text, kSection, key, value);
    if (old.Ok && changed == text)
        return true;
    return ReplaceFile(file, changed.toUtf8(), old.Ok ? &old.Status : nullptr, 0644, nullptr);
}

QString GetLocaleInfo(LCID /*locale*/, LCTYPE item)
{
    const QString key = ItemKey(item);
    if (key.isEmpty())
        return QString();
    return TIniFile(RegionalSettingsFile()).ReadString(kSection, key, QString());
}
