// The machine settings file: any bytes as ZEVoza16.cnf below a drive-C folder
// of its own, read by sfg_ReadMachineSettings and by TIniFile directly.
#include "FuzzSupport.h"

#include "platform/text/IniFile.h"
#include "platform/os/ProgramFile.h"
#include "SysFuncGlobal.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

QTemporaryDir *g_driveC = nullptr;
QString g_fileName;

const char *const kSections[] = {"System", "Common", "Local", "Till", "HelpDevice"};
const char *const kKeys[] = {"Format", "Connector", "Host", "Pswd", "Company", "BDActive"};

bool HasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // /dev/shm keeps the per-input file writes in memory where it exists.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                   : QDir::tempPath();
    g_driveC = new QTemporaryDir(base + QStringLiteral("/fuzz_settings-XXXXXX"));
    FUZZ_CHECK(g_driveC->isValid());
    const QString folder = g_driveC->path()
                           + QStringLiteral("/Program Files (x86)/Common Files/Microsoft Shared/ZEVoza16");
    FUZZ_CHECK(QDir().mkpath(folder));
    g_fileName = folder + QStringLiteral("/ZEVoza16.cnf");
    SetDriveCRoot(g_driveC->path());
    sDefConnector = QStringLiteral("SQLOLEDB.1");   // as start-up sets it
    std::atexit([] { delete g_driveC; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        FILE *f = std::fopen(g_fileName.toLocal8Bit().constData(), "wb");
        FUZZ_CHECK(f);
        FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
        std::fclose(f);
    }

    FUZZ_CHECK(sfg_ReadMachineSettings());
    const TIniFile ini(g_fileName);

    // What the program keeps is what the reader gives for that key.
    FUZZ_CHECK(sCommonHost == ini.ReadString(QStringLiteral("Common"), QStringLiteral("Host"), QString()));
    FUZZ_CHECK(sTillPswd == ini.ReadString(QStringLiteral("Till"), QStringLiteral("Pswd"), QString()));
    FUZZ_CHECK(sMachineID == TrimText(sCompany) + QLatin1Char('-') + TrimText(sBranch));
    FUZZ_CHECK(!TrimText(sCommonConnector).isEmpty() && !TrimText(sLocalConnector).isEmpty()
               && !TrimText(sTillConnector).isEmpty());

    // A value never holds a line break; names match without regard to case
    // and to blanks around them.
    const QString def = QStringLiteral("\x01missing");
    for (const char *section : kSections) {
        for (const char *key : kKeys) {
            const QString s = QLatin1String(section), k = QLatin1String(key);
            const QString value = ini.ReadString(s, k, def);
            FUZZ_CHECK(!HasLineBreak(value));
            FUZZ_CHECK(value == ini.ReadString(QLatin1String("  ") + s.toUpper() + QLatin1Char(' '),
                                               QLatin1Char('\t') + k.toLower(), def));
        }
    }
    return 0;
}
