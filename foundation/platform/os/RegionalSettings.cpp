#include "platform/os/RegionalSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The names under which the items are kept, as the user's "International"
// settings name them.
QString ItemKey(LCTYPE item)
{
    switch (item) {
    case LOCALE_SDATE:       return QStringLiteral("International/sDate");
    case LOCALE_SSHORTDATE:  return QStringLiteral("International/sShortDate");
    case LOCALE_STIMEFORMAT: return QStringLiteral("International/sTimeFormat");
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
    if (key.isEmpty())
        return false;
    const QString file = RegionalSettingsFile();
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QSettings store(file, QSettings::IniFormat);
    // An item that already holds the value is left alone: the file is
    // written only when something changes.
    if (store.status() == QSettings::NoError && store.contains(key) && store.value(key).toString() == value)
        return true;
    store.setValue(key, value);
    store.sync();
    return store.status() == QSettings::NoError;
}

QString GetLocaleInfo(LCID /*locale*/, LCTYPE item)
{
    const QString key = ItemKey(item);
    if (key.isEmpty())
        return QString();
    QSettings store(RegionalSettingsFile(), QSettings::IniFormat);
    return store.value(key).toString();
}
