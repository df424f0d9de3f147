// Which machine, which user and which program version the program runs with.
#include "SysMachine.h"

#include "platform/Exception.h"
#include "platform/os/MachineInfo.h"
#include "platform/os/ProgramFile.h"
#include "ReportHooks.h"
#include "SysFuncGlobal.h"
#include "platform/os/VersionRecord.h"

#include <exception>

namespace {
// Upper-case hex padded on the left with zeros to digits places: Hex(10, 2) gives "0A". A value
// wider than digits is not cut.
QString Hex(quint32 value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}
} // namespace

QString GetAdapterMAC(quint8 lana)
{
    // The bytes are joined as two-digit upper-case hex with hyphens, as in "00-1A-2B-3C-4D-5E". An
    // adapter without an address yields the text "Mac NOT Found" rather than an empty string.
    const auto mac = AdapterHardwareAddress(lana);
    if (!mac)
        return QStringLiteral("Mac NOT Found");
    QStringList bytes;
    for (quint8 b : *mac)
        bytes << Hex(b, 2);
    return bytes.join(QLatin1Char('-'));
}

QString GetMACAddress()
{
    // Only the first adapter of the list is asked.
    if (NetworkAdapters().isEmpty())
        return QStringLiteral("MACAddress Not Found");
    return GetAdapterMAC(0);
}

QString GetVolumeSerial()
{
    const auto serial = FileSystemSerial(DriveCRoot());
    // Eight upper-case hex digits, or the empty text when the serial cannot be read.
    return serial ? Hex(*serial, 8) : QString();
}

QString GetPCName()
{
    // At most the first 20 characters of the host name.
    return HostName().left(20);
}

QString GetWinUserName()
{
    return EffectiveUserName().value_or(QString());
}

QString GetIPAddress()
{
    const auto addresses = HostIPv4Addresses(HostName());
    if (!addresses || addresses->isEmpty())
        return QString();
    // The last address in the list, or the empty text when the lookup fails or finds none.
    return addresses->last();
}

QString GetPrgVersion()
{
    QString result = QStringLiteral("0.0.0");
    bool ok = false;
    // Only std::exception and its descendants are caught here; any other throw passes out of
    // GetPrgVersion.
    try {
        TFileVersion v;
        if (ReadFileVersion(ProgramFilePath(), v)) {
            result = QString::number(v.Major) + QLatin1Char('.')
                     + sfg_PadLeft(QString::number(v.Minor), QLatin1Char('0'), 2) + QLatin1Char('.')
                     + sfg_PadLeft(QString::number(v.Release), QLatin1Char('0'), 2);
            ok = true;
        }
    } catch (const std::exception &) {
        ok = false;
    }
    // A missing version record and a caught exception end alike: an error box is shown and "0.0.0"
    // is returned.
    if (!ok) {
        ShowErrorBox(QStringLiteral("Get Program Version FAILED"));
        return QStringLiteral("0.0.0");
    }
    return result;
}
