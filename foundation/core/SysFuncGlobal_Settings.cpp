// The machine settings file "ZEVoza16.cnf": found below the program-files
// folder of drive C:, read key by key into the settings globals.
#include "SysFuncGlobal.h"

#include "platform/text/IniFile.h"
#include "platform/os/ProgramFile.h"

#include <QFileInfo>

namespace {

bool DirectoryExists(const QString &path) { return QFileInfo(path).isDir(); }

// A directory with the wanted name does not count as the file.
bool FileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// One row per key: the section and key to look up, the text used when the key is absent, and the
// global that receives the value.
struct SettingsKey {
    const char *Section;
    const char *Key;
    const char *Default;
    QString *Global;
};

// The keys in their reading order.
const SettingsKey kSettingsKeys[] = {
    {"System", "Format", "A", &sSystemFormat},
    {"Common", "Connector", "SQLOLEDB.1", &sCommonConnector},
    {"Common", "Host", "", &sCommonHost},
    {"Common", "User", "", &sCommonUser},
    {"Common", "Pswd", "", &sCommonPswd},
    {"Common", "DBName", "", &sCommonDBName},
    {"Common", "SvrCat", "", &sSvrCat},
    {"Local", "Connector", "SQLOLEDB.1", &sLocalConnector},
    {"Local", "Host", "", &sLocalHost},
    {"Local", "User", "", &sLocalUser},
    {"Local", "Pswd", "", &sLocalPswd},
    {"Local", "DBName", "", &sLocalDBName},
    {"Local", "StandAloneTill", "Y", &sStandAloneTill},
    {"Till", "Connector", "SQLOLEDB.1", &sTillConnector},
    {"Till", "Host", "", &sTillHost},
    {"Till", "User", "", &sTillUser},
    {"Till", "Pswd", "", &sTillPswd},
    {"Till", "DBName", "", &sTillDBName},
    {"Till", "AllowDBConnect", "N", &sAllowDBConnect},
    {"Till", "Company", "", &sCompany},
    {"Till", "Branch", "", &sBranch},
    {"Till", "FixIP", "N", &sFixIP},
    {"Till", "Skyvane", "", &sSkyvane},
    {"Till", "ScaleAttached", "N", &sScaleAttached},
    {"Till", "ScalePort", "", &sScalePort},
    {"Till", "ScaleBaudRate", "9600", &sScaleBaudRate},
    {"Till", "ScaleDataBits", "8", &sScaleDataBits},
    {"Till", "ScaleStopBits", "1", &sScaleStopBits},
    {"Till", "ScaleParity", "None", &sScaleParity},
    {"Till", "ScaleMachine", "Others", &sScaleMachine},
    {"Till", "SignPad", "N", &sSignPad},
    {"Till", "TillLoginWH", "", &sTillLoginWH},
    {"Till", "CardDeviceType", "M", &sCardDeviceType},
    {"Till", "CardDeviceID", "", &sCardDeviceID},
    {"Till", "AltPrinter1", "", &sAltPrinter1},
    {"Till", "AltPrinter2", "", &sAltPrinter2},
    {"Till", "AltPrinter3", "", &sAltPrinter3},
    {"HelpDevice", "DeviceActive", "N", &sDeviceActive},
    {"HelpDevice", "DeviceIni", "", &sDeviceIni},
    {"HelpDevice", "DeviceUseCP", "", &sDeviceUseCP},
    {"HelpDevice", "DeviceCP", "", &sDeviceCP},
    {"HelpDevice", "DeviceUseIP", "", &sDeviceUseIP},
    {"HelpDevice", "DeviceIPAddr", "", &sDeviceIPAddr},
    {"HelpDevice", "DeviceIPPort", "", &sDeviceIPPort},
    {"HelpDevice", "RevmaxActive", "N", &sRevmaxActive},
    {"HelpDevice", "RevmaxURL", "", &sRevmaxURL},
    {"HelpDevice", "BDActive ", "N", &sBDActive},
    {"HelpDevice", "BDDeviceCode", "", &sBDDeviceCode},
    {"HelpDevice", "BDDeviceName", "", &sBDDeviceName},
};
// Keeps the row count fixed, so adding or removing a key must change this number as well.
static_assert(std::size(kSettingsKeys) == 49);

} // namespace

// Returns false and leaves every global as it was if the program-files folder, Common
// Files/Microsoft Shared, its ZEVoza16 subfolder or the file is missing. Once the file exists, the
// function returns true even if it could not be read, because every key then takes its default.
bool sfg_ReadMachineSettings()
{
    const QString driveC = DriveCRoot();
    QString base;
    if (DirectoryExists(driveC + QStringLiteral("/Program Files")))
        base = driveC + QStringLiteral("/Program Files");
    // Checked second, so the (x86) folder wins when both exist.
    if (DirectoryExists(driveC + QStringLiteral("/Program Files (x86)")))
        base = driveC + QStringLiteral("/Program Files (x86)");
    if (base.isEmpty())
        return false;

    const QString shared = base + QStringLiteral("/Common Files/Microsoft Shared");
    if (!DirectoryExists(shared))
        return false;
    const QString folder = shared + QStringLiteral("/ZEVoza16");
    if (!DirectoryExists(folder))
        return false;
    const QString fileName = folder + QStringLiteral("/ZEVoza16.cnf");
    if (!FileExists(fileName))
        return false;

    {
        const TIniFile ini(fileName);
        // The file stays silent towards the user; what was not read is said here.
        if (!ini.ReadError().isEmpty())
            qWarning("Machine settings file %s cannot be read (%s): every key takes its default",
                     qPrintable(fileName), qPrintable(ini.ReadError()));
        else if (ini.Truncated())
            qWarning("Machine settings file %s is larger than %lld bytes: only its first %lld bytes are read",
                     qPrintable(fileName), TIniFile::MaxSize, TIniFile::MaxSize);
        if (!ini.DecodeNote().isEmpty())
            qWarning("Machine settings file %s is %s", qPrintable(fileName), qPrintable(ini.DecodeNote()));
        // Every listed global is overwritten, with the default when the key is missing. Each key
        // is looked up exactly as written in the table, trailing space in "BDActive " included.
        for (const SettingsKey &k : kSettingsKeys)
            *k.Global = ini.ReadString(QLatin1String(k.Section), QLatin1String(k.Key), QLatin1String(k.Default));
    }

    // Company "A1 " and branch " 02" give the machine ID "A1-02"; with both empty it is "-".
    sMachineID = TrimText(sCompany) + QLatin1Char('-') + TrimText(sBranch);
    // A server category of "ALL", after trimming, is stored as empty; the match is case-sensitive.
    if (TrimText(sSvrCat) == QLatin1String("ALL"))
        sSvrCat.clear();
    // A connector that is blank after trimming falls back to sDefConnector, which sfg_InitGlobals
    // sets. The table defaults already cover an absent key, so this mainly catches a key that is
    // present but empty.
    for (QString *connector : {&sTillConnector, &sLocalConnector, &sCommonConnector})
        if (TrimText(*connector).isEmpty())
            *connector = sDefConnector;
    return true;
}
