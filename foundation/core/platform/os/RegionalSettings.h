#pragma once
// The per-user regional settings of the platform. A program can read and
// change the user's date and time formats; the values are kept in an INI file
// in the user's configuration folder, so a change outlasts the program and
// reaches the user's other programs.
#include <QString>

using LCID = quint32;
using LCTYPE = quint32;

constexpr LCTYPE LOCALE_SDATE = 0x1D;          // date separator
constexpr LCTYPE LOCALE_SSHORTDATE = 0x1F;     // short date format
constexpr LCTYPE LOCALE_STIMEFORMAT = 0x1003;  // time format

// The locale identifier of the machine's default locale.
LCID GetSystemDefaultLCID();

// Stores one regional item for the user; the store is written only when the
// item's stored value differs, and then replaced whole (ReplaceFile), under a
// lock so that programs setting items at once lose none. Returns false when
// the item is not one the store knows, the value holds a line break, or the
// store cannot be read or written (it is then not replaced); nothing else
// changes. Every reason the store is not written goes to standard error. The
// wait for another process's hold on the store's lock is bounded (3 s, and
// after one such wait no more waiting in this process). Temporary files that
// a writer which died left beside the store are removed under the lock.
bool SetLocaleInfo(LCID locale, LCTYPE item, const QString &value);

// The stored value of an item, empty when it was never set.
QString GetLocaleInfo(LCID locale, LCTYPE item);

// The file that holds the user's regional settings, an INI file read with
// TIniFile's rules: <user configuration folder>/velorin/regional.ini. The
// configuration folder follows the XDG rules: XDG_CONFIG_HOME when it is an
// absolute path, else <home>/.config, where home is HOME when that is an
// absolute folder other than "/", else the user's home folder in the user
// database (never the root folder). Empty when there is none: the items are
// then not kept. Where the file is a link, the file it leads to is the one
// rewritten.
QString RegionalSettingsFile();
