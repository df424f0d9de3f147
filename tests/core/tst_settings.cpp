// The machine settings file, read from real files below a folder that stands
// for drive C:.
#include "FifoWatch.h"
#include "FilePermissionsBind.h"
#include "GlobalByName.h"
#include "platform/os/FileAccess.h"
#include "platform/text/IniFile.h"
#include "platform/os/ProgramFile.h"
#include "SysFuncGlobal.h"

#include <QtTest>

#include <memory>

namespace {

const char *const kProgramFiles = "Program Files";
const char *const kProgramFilesX86 = "Program Files (x86)";
const char *const kBelowBase = "Common Files/Microsoft Shared/ZEVoza16";

// Every settings global with its value before a read (as start-up leaves it).
void StartUpValues()
{
    for (QString *g : {&sCommonHost, &sCommonUser, &sCommonPswd, &sCommonDBName, &sSvrCat, &sLocalHost,
                       &sLocalUser, &sLocalPswd, &sLocalDBName, &sStandAloneTill, &sTillHost, &sTillUser,
                       &sTillPswd, &sTillDBName, &sAllowDBConnect, &sCompany, &sBranch, &sFixIP, &sSkyvane,
                       &sScaleAttached, &sScalePort, &sScaleBaudRate, &sScaleDataBits, &sScaleStopBits,
                       &sScaleParity, &sScaleMachine, &sSignPad, &sTillLoginWH, &sCardDeviceType,
                       &sCardDeviceID, &sAltPrinter1, &sAltPrinter2, &sAltPrinter3, &sDeviceActive,
                       &sDeviceIni, &sDeviceUseCP, &sDeviceCP, &sDeviceUseIP, &sDeviceIPAddr, &sDeviceIPPort,
                       &sRevmaxActive, &sRevmaxURL, &sBDActive, &sBDDeviceCode, &sBDDeviceName})
        g->clear();
    // sDefConnector is the text a blank Connector value falls back to (see
    // fallbackUsesTheDefaultConnector); the three section connectors start equal to it, so a row
    // can only tell them apart when the file names another connector.
    sDefConnector = sCommonConnector = sLocalConnector = sTillConnector = QStringLiteral("SQLOLEDB.1");
    // The start texts "0" and "Default" differ from what any read in these tests leaves ("A" and
    // "-" for an empty file), so a test can tell whether a read took place at all.
    sSystemFormat = QStringLiteral("0");
    sMachineID = QStringLiteral("Default");
}

} // namespace

// Each test function gets a fresh temporary folder as drive C:, writes a settings file below one
// of the two base folders, calls sfg_ReadMachineSettings and then checks the settings globals it
// fills.
class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir *m_driveC = nullptr;

    // Builds the absolute path below the drive-C folder and creates every missing folder on it;
    // with withZev false only the bare base folder is made, which gives an x86 base that holds no
    // settings folder.
    QString Folder(const char *base, bool withZev = true)
    {
        const QString path = m_driveC->path() + QLatin1Char('/') + QLatin1String(base)
                             + (withZev ? QLatin1Char('/') + QLatin1String(kBelowBase) : QString());
        QDir().mkpath(path);
        return path;
    }
    // Writes the bytes as ZEVoza16.cnf in the base's settings folder and returns the full path; a
    // failed or short write stops the whole test run through qFatal instead of failing one test.
    QString WriteFile(const char *base, const QByteArray &bytes)
    {
        const QString name = Folder(base) + QStringLiteral("/ZEVoza16.cnf");
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(name));
        return name;
    }

private slots:
    // A new temporary folder per test function, so no file from one test is seen by the next; the
    // globals are reset to their start texts as well.
    void init()
    {
        m_driveC = new QTemporaryDir;
        QVERIFY(m_driveC->isValid());
        SetDriveCRoot(m_driveC->path());
        StartUpValues();
    }
    void cleanup()
    {
        // The root is cleared before the folder is deleted; deleting the QTemporaryDir removes the
        // folder and everything below it.
        SetDriveCRoot(QString());
        delete m_driveC;
        m_driveC = nullptr;
    }

    // Each level of the path missing in turn: nothing is read and the
    // start values stay.
    void missingAtEachLevel_data()
    {
        QTest::addColumn<QString>("made");   // below the drive-C folder; "" for nothing
        QTest::newRow("no program-files folder") << "";
        QTest::newRow("the base folder only") << "Program Files";
        QTest::newRow("down to Microsoft Shared") << "Program Files/Common Files/Microsoft Shared";
        QTest::newRow("the ZEVoza16 folder without the file") << "Program Files/Common Files/Microsoft Shared/ZEVoza16";
        // A folder with the file's name must count as no file: the read returns false and the
        // start texts stay.
        QTest::newRow("a folder where the file should be")
            << "Program Files/Common Files/Microsoft Shared/ZEVoza16/ZEVoza16.cnf";
    }
    void missingAtEachLevel()
    {
        QFETCH(QString, made);
        // The empty row creates nothing, leaving the drive-C folder empty.
        if (!made.isEmpty())
            QVERIFY(QDir().mkpath(m_driveC->path() + QLatin1Char('/') + made));
        // False means no settings file was found; the globals listed must still hold
        // StartUpValues' texts, and sScaleBaudRate stays "" where any read would have set "9600".
        QCOMPARE(sfg_ReadMachineSettings(), false);
        COMPARE_GLOBALS((QVariantMap{{"sMachineID", "Default"}, {"sCommonConnector", "SQLOLEDB.1"},
                                     {"sSystemFormat", "0"}, {"sScaleBaudRate", ""}}));
    }

    // Where both bases exist, only "Program Files (x86)" is searched.
    void bothBasesOnlyX86Searched_data()
    {
        // x86File says whether the x86 base holds a file too; found and host are the expected
        // return value and sCommonHost.
        QTest::addColumn<bool>("x86File");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("host");
        QTest::newRow("x86 base without the file") << false << false << "";
        QTest::newRow("x86 base with the file") << true << true << "SRV86";
    }
    void bothBasesOnlyX86Searched()
    {
        QFETCH(bool, x86File);
        QFETCH(bool, found);
        QFETCH(QString, host);
        // The Program Files base always holds a file naming SRV01, so if the reader fell back to
        // it, the first row would show SRV01 instead of an empty host and true.
        WriteFile(kProgramFiles, "[Common]\nHost=SRV01\n");
        if (x86File)
            WriteFile(kProgramFilesX86, "[Common]\nHost=SRV86\n");
        else
            Folder(kProgramFilesX86, false);
        QCOMPARE(sfg_ReadMachineSettings(), found);
        QCOMPARE(sCommonHost, host);
    }

    void onlyProgramFiles()
    {
        WriteFile(kProgramFiles, "[Common]\nHost=SRV01\nDBName=VelorinCommon\n");
        QCOMPARE(sfg_ReadMachineSettings(), true);
        QCOMPARE(sCommonHost, QString("SRV01"));
        QCOMPARE(sCommonDBName, QString("VelorinCommon"));
    }

    // Host=SRV01 stands before any section header, so it belongs to no section and sCommonHost
    // stays empty; every other global gets its table default, e.g. sMachineID "-" from an empty
    // company and branch.
    void noSectionsGivesDefaults()
    {
        WriteFile(kProgramFiles, "just some text\nwithout any section\nHost=SRV01\n");
        QCOMPARE(sfg_ReadMachineSettings(), true);
        QCOMPARE(sSystemFormat, QString("A"));
        QCOMPARE(sCommonHost, QString());
        QCOMPARE(sStandAloneTill, QString("Y"));
        QCOMPARE(sAllowDBConnect, QString("N"));
        QCOMPARE(sScaleBaudRate, QString("9600"));
        QCOMPARE(sScaleDataBits, QString("8"));
        QCOMPARE(sScaleStopBits, QString("1"));
        QCOMPARE(sScaleParity, QString("None"));
        QCOMPARE(sScaleMachine, QString("Others"));
        QCOMPARE(sCardDeviceType, QString("M"));
        QCOMPARE(sBDActive, QString("N"));
        QCOMPARE(sRevmaxActive, QString("N"));
        QCOMPARE(sMachineID, QString("-"));
        QCOMPARE(sSvrCat, QString());
        QCOMPARE(sCommonConnector, QString("SQLOLEDB.1"));
        QCOMPARE(sLocalConnector, QString("SQLOLEDB.1"));
        QCOMPARE(sTillConnector, QString("SQLOLEDB.1"));
    }

    // A file written as on Windows: CR LF line ends, Windows-1252 bytes,
    // blanks and quotes, names in any case, comments. Each row is one rule,
    // with the global that shows it.
    void windowsRules_data()
    {
        // One file for every rule row: repeated Company keys, a ScaleMachine key behind ';', an
        // empty ScaleBaudRate, blank and empty connectors, and two bytes above 0x7F in the
        // password whose expected reading is given in the quoted-password row.
        const QByteArray full =
            "; machine settings\r\n"
            "[system]\r\n"
            "format = B\r\n"
            "[ Common ]\r\n"
            "Connector=SQLNCLI\r\n"
            "  HOST  =  SRV01  \r\n"
            "User=sa\r\n"
            "Pswd=\"p\xE4ss w\x80rd \"\r\n"
            "DBName='Velorin Common'\r\n"
            "SvrCat= ALL \r\n"
            "[Local]\r\n"
            "Connector=   \r\n"
            "Host=TILL01\r\n"
            "[Till]\r\n"
            "Connector=\r\n"
            "Company= 12 \r\n"
            "Branch=3\r\n"
            "ScaleBaudRate=\r\n"
            "ScaleParity=Even\r\n"
            "Company=99\r\n"
            ";ScaleMachine=Mettler\r\n"
            "[HelpDevice]\r\n"
            "BDActive=Y\r\n";
        // A second file for the two rules the first cannot show at once: a blank between key name
        // and '=' and the text all in lower case.
        const QByteArray other = "[HelpDevice]\nBDActive =N2\n[Common]\nSvrCat=all\n";
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("global");
        QTest::addColumn<QString>("value");
        QTest::newRow("section and key names in any case") << full << "sSystemFormat" << "B";
        QTest::newRow("blanks around a section name") << full << "sCommonConnector" << "SQLNCLI";
        QTest::newRow("blanks around a key and its value") << full << "sCommonHost" << "SRV01";
        QTest::newRow("a plain value") << full << "sCommonUser" << "sa";
        QTest::newRow("double quotes keep a blank, Windows-1252 bytes")
            << full << "sCommonPswd" << QString::fromUtf8("p\u00E4ss w\u20ACrd ");
        QTest::newRow("single quotes removed") << full << "sCommonDBName" << "Velorin Common";
        // SvrCat= ALL is trimmed to ALL and turned into an empty category; the last row shows
        // "all" kept as it is, so the match is case-sensitive.
        QTest::newRow("ALL turns into no category") << full << "sSvrCat" << "";
        QTest::newRow("a blank connector: the default connector") << full << "sLocalConnector" << "SQLOLEDB.1";
        QTest::newRow("a key of another section") << full << "sLocalHost" << "TILL01";
        QTest::newRow("an empty connector: the default connector") << full << "sTillConnector" << "SQLOLEDB.1";
        // With Company given twice in [Till], 12 wins over 99.
        QTest::newRow("the first of repeated keys") << full << "sCompany" << "12";
        // The machine id joins company and branch with '-': "12" and "3" give "12-3"; an empty
        // part leaves its side empty, as "-3" and "7-" in other tests show.
        QTest::newRow("the machine id from company and branch") << full << "sMachineID" << "12-3";
        // An empty value is not a missing key: ScaleBaudRate= gives "", while a file without the
        // key gives "9600".
        QTest::newRow("present but empty: not the default") << full << "sScaleBaudRate" << "";
        QTest::newRow("a value as it stands") << full << "sScaleParity" << "Even";
        QTest::newRow("a key commented out: the default") << full << "sScaleMachine" << "Others";
        QTest::newRow("the key BDActive") << full << "sBDActive" << "Y";
        QTest::newRow("the key BDActive with a blank before =") << other << "sBDActive" << "N2";
        QTest::newRow("all in lower case is a category") << other << "sSvrCat" << "all";
    }
    void windowsRules()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, global);
        QFETCH(QString, value);
        WriteFile(kProgramFiles, file);
        QCOMPARE(sfg_ReadMachineSettings(), true);
        // Only the one global named in the row is compared; the read must succeed for every row.
        COMPARE_GLOBALS((QVariantMap{{global, value}}));
    }

    // The same settings saved in each encoding that Windows' profile
    // functions read: every one reads the same values.
    void encodingsReadAlike_data()
    {
        // The same lines as a QString, with CR LF ends, a quoted password keeping its closing
        // blank, and a non-ASCII database name; each row below encodes this text differently.
        const QString text = QString::fromUtf8("[Common]\r\nHost=SRV01\r\nPswd=\"p\u00E4ss w\u20ACrd \"\r\n"
                                               "DBName=Caf\u00E9\r\n[Till]\r\nCompany=12\r\nBranch=3\r\n");
        // UTF-16 is built by hand after its byte-order mark: each QChar gives its low then high
        // byte for LE and the reverse for BE; every character here is a single code unit.
        QByteArray le("\xFF\xFE"), be("\xFE\xFF");
        for (const QChar c : text) {
            le += char(c.unicode() & 0xFF);
            le += char(c.unicode() >> 8);
            be += char(c.unicode() >> 8);
            be += char(c.unicode() & 0xFF);
        }
        // toLatin1 cannot hold the euro sign and turns it into '?'; the text has no other '?', so
        // indexOf finds the euro's place.
        const QByteArray ansi = text.toLatin1().replace('\x80', '?');   // no euro in Latin-1
        QByteArray cp1252 = ansi;
        // Puts back 0x80, the euro in Windows-1252, at that one position; the other characters
        // already have the same byte in Latin-1 and Windows-1252.
        cp1252.replace(cp1252.indexOf('?'), 1, "\x80");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("warning");   // a pattern, empty for none
        QTest::newRow("Windows-1252") << cp1252 << "";
        QTest::newRow("UTF-8") << text.toUtf8() << "";
        QTest::newRow("UTF-8 with a byte-order mark") << "\xEF\xBB\xBF" + text.toUtf8() << "";
        QTest::newRow("UTF-16LE with a byte-order mark") << le << "";
        QTest::newRow("UTF-16BE with a byte-order mark") << be << "";
        // The UTF-8 mark is followed by bytes that are not valid UTF-8; the reader warns and reads
        // them as Windows-1252, still giving the same values.
        QTest::newRow("a UTF-8 mark before Windows-1252 bytes")
            << "\xEF\xBB\xBF" + cp1252 << "ZEVoza16.cnf is marked UTF-8 but not valid UTF-8: read as Windows-1252";
    }
    void encodingsReadAlike()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, warning);
        WriteFile(kProgramFiles, file);
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
        QCOMPARE(sfg_ReadMachineSettings(), true);
        COMPARE_GLOBALS((QVariantMap{{"sCommonHost", "SRV01"},
                                     {"sCommonPswd", QString::fromUtf8("p\u00E4ss w\u20ACrd ")},
                                     {"sCommonDBName", QString::fromUtf8("Caf\u00E9")},
                                     {"sMachineID", "12-3"}}));
    }

    // A file marked UTF-16 that is not UTF-16 as a whole is not read: every
    // key takes its default, and standard error names the file and the reason.
    void brokenUtf16Refused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        // Each row's bytes begin with a UTF-16 byte-order mark; the reason is the text the warning
        // must carry for that fault.
        QTest::newRow("odd number of bytes") << QByteArray::fromHex("FFFE 5B00 4300 5D00 0A00 4800 3D00 78")
                                             << "marked UTF-16 but ends in half a character";
        QTest::newRow("a low surrogate alone, little-endian")
            << QByteArray::fromHex("FFFE 5B00 5400 6900 6C00 6C00 5D00 0A00 4300 3D00 00DC")
            << "marked UTF-16 but holds a broken surrogate pair at byte 20";
        QTest::newRow("a high surrogate alone, big-endian")
            << QByteArray::fromHex("FEFF D800 005B 0054 0069 006C 006C 005D 000A 0043 003D 0035")
            << "marked UTF-16 but holds a broken surrogate pair at byte 2";
    }
    void brokenUtf16Refused()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        const QString name = WriteFile(kProgramFiles, file);
        // The warning must name the exact path WriteFile returned, followed by the row's reason.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Machine settings file %1 cannot be read (%2): every key "
                                                       "takes its default").arg(name, reason)));
        // True because a file was found; the refused contents leave every key at its default
        // (empty company, "9600", "-") rather than at the start texts.
        QCOMPARE(sfg_ReadMachineSettings(), true);
        QCOMPARE(sCompany, QString());
        QCOMPARE(sScaleBaudRate, QString("9600"));
        QCOMPARE(sMachineID, QString("-"));
    }

    void derivedValues_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("machineId");
        QTest::addColumn<QString>("svrCat");
        QTest::addColumn<QStringList>("connectors");   // till, local, common
        QTest::newRow("branch only") << QByteArray("[Till]\nBranch=3\n") << "-3" << ""
                                     << QStringList{"SQLOLEDB.1", "SQLOLEDB.1", "SQLOLEDB.1"};
        QTest::newRow("till empty, local named")
            << QByteArray("[Till]\nConnector=\n[Local]\nConnector=SQLNCLI\n") << "-" << ""
            << QStringList{"SQLOLEDB.1", "SQLNCLI", "SQLOLEDB.1"};
        // Quotes keep the blanks inside: " ALLx " is not ALL and stays as it is, and " ADO " is
        // not blank, so the common connector keeps it instead of the default.
        QTest::newRow("SvrCat kept untrimmed")
            << QByteArray("[Common]\nSvrCat=\" ALLx \"\nConnector=\" ADO \"\n") << "-" << " ALLx "
            << QStringList{"SQLOLEDB.1", "SQLOLEDB.1", " ADO "};
        // Here the quoted value with blanks still counts as ALL and the category ends up empty,
        // though row 296 shows a value that is not ALL keeps its blanks.
        QTest::newRow("SvrCat quoted ALL with blanks")
            << QByteArray("[Common]\nSvrCat=\" ALL \"\n") << "-" << ""
            << QStringList{"SQLOLEDB.1", "SQLOLEDB.1", "SQLOLEDB.1"};
    }
    void derivedValues()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, machineId);
        QFETCH(QString, svrCat);
        QFETCH(QStringList, connectors);
        // Only the x86 base exists in these rows, so its file is the one read.
        WriteFile(kProgramFilesX86, file);
        QCOMPARE(sfg_ReadMachineSettings(), true);
        QCOMPARE(sMachineID, machineId);
        QCOMPARE(sSvrCat, svrCat);
        // Compared in the column's order: till, local, common.
        QCOMPARE((QStringList{sTillConnector, sLocalConnector, sCommonConnector}), connectors);
    }

    void fallbackUsesTheDefaultConnector()
    {
        // Set before the read, because the blank Connector takes whatever sDefConnector holds when
        // the file is read.
        sDefConnector = QStringLiteral("MSOLEDBSQL");
        WriteFile(kProgramFiles, "[Common]\nConnector= \n");
        QCOMPARE(sfg_ReadMachineSettings(), true);
        QCOMPARE(sCommonConnector, QString("MSOLEDBSQL"));
        // A missing key takes its table default, not the default connector.
        QCOMPARE(sLocalConnector, QString("SQLOLEDB.1"));
    }

    // A second read after the file is gone returns false and leaves the first read's values: SRV01
    // and "7-" from company 7 and no branch.
    void secondCallAfterRemoval()
    {
        const QString name = WriteFile(kProgramFiles, "[Common]\nHost=SRV01\n[Till]\nCompany=7\n");
        QCOMPARE(sfg_ReadMachineSettings(), true);
        QVERIFY(QFile::remove(name));
        QCOMPARE(sfg_ReadMachineSettings(), false);
        QCOMPARE(sCommonHost, QString("SRV01"));
        QCOMPARE(sMachineID, QString("7-"));
    }

    // Files no program wrote are read without a crash; where a key can be
    // made out, it is read.
    void malformedFilesRead_data()
    {
        // 4096 bytes from a fixed formula, so every run writes the same junk.
        QByteArray junk;
        for (int i = 0; i < 4096; ++i)
            junk += char((i * 131 + 7) & 0xFF);
        const QByteArray start = "[Common]\nHost=";
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QVariantMap>("globals");
        QTest::newRow("junk bytes") << junk << QVariantMap{};
        // The length 24 covers the whole 23-character literal plus its closing NUL; without it
        // QByteArray would stop at the first NUL.
        QTest::newRow("NUL bytes") << QByteArray("\0\0[Common]\0\nHost=SRV\0X\n", 24) << QVariantMap{};
        // A line longer than the bound is read up to the bound.
        QTest::newRow("a line longer than the bound")
            << start + QByteArray(2 * 1024 * 1024, 'x') + "\nUser=u\n"
            << QVariantMap{{"sCommonHost", QString(TIniFile::MaxSize - start.size(), QLatin1Char('x'))},
                           {"sCommonUser", ""}};
        // Host=A still lands in Common and Company=5 in Till, so a header missing its ] or with an
        // extra one still names its section, and the stray "[", "]", "=", "==" and "User" lines do
        // not end it.
        QTest::newRow("a section header without its ]")
            << QByteArray("[Common\nHost=A\n[\n]\n=\n==\nUser\n[Till]]\nCompany=5\n")
            << QVariantMap{{"sCommonHost", "A"}, {"sCompany", "5"}};
        // Lone CRs end lines and the UTF-8 mark is skipped; a value made of one double quote is
        // kept, not read as an empty quoted text.
        QTest::newRow("a byte-order mark and lone CRs")
            << QByteArray("\xEF\xBB\xBF[Common]\rHost=BOM\rUser=\"\r")
            << QVariantMap{{"sCommonHost", "BOM"}, {"sCommonUser", "\""}};   // one quote alone is kept
        // Ten bytes: a UTF-16 mark followed by an incomplete text; no value is expected.
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE[\0C\0o\0m\0", 10) << QVariantMap{};
    }
    void malformedFilesRead()
    {
        QFETCH(QByteArray, file);
        QFETCH(QVariantMap, globals);
        WriteFile(kProgramFiles, file);
        QCOMPARE(sfg_ReadMachineSettings(), true);
        // Whatever the bytes, sScaleParity ends either empty or at its default "None".
        QVERIFY(sScaleParity.isEmpty() || sScaleParity == QLatin1String("None"));
        COMPARE_GLOBALS(globals);
    }

    void unreadableFileGivesDefaults()
    {
        const QString name = WriteFile(kProgramFiles, "[Common]\nHost=SRV01\n");
        // All permission bits cleared, so an ordinary user cannot open the file.
        QFile::setPermissions(name, QFileDevice::Permissions());
        const FilePermissionsBind bind;
        // As the skip text says, root reads the file anyway; where the bind object is not active
        // the test stops here.
        if (!bind.Active())
            QSKIP("running as root without the means to make file permissions bind");
        // A file that exists but cannot be opened still counts as found, and every key takes its
        // default.
        QCOMPARE(sfg_ReadMachineSettings(), true);
        QCOMPARE(sCommonHost, QString());
        QCOMPARE(sScaleBaudRate, QString("9600"));
    }

    // What lies at the settings path may be anything: only a regular file (or
    // a link to one) is read, never past the bound, and nothing waits.
    void specialFilesAtThePath_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("found");
        // A FIFO at the path counts as found but is not read: the defaults apply and the reader
        // must not wait on it.
        QTest::newRow("FIFO") << "fifo" << true;
        QTest::newRow("link to a device") << "device" << true;
        QTest::newRow("link to a FIFO") << "fifo link" << true;
        // A directory is not a settings file: false, and the globals stay as they were.
        QTest::newRow("directory") << "directory" << false;
        QTest::newRow("link to a regular file") << "file link" << true;
    }
    void specialFilesAtThePath()
    {
        QFETCH(QString, what);
        QFETCH(bool, found);
        // name is the settings path; real is a second path outside the settings folder, used as
        // the target of links and for the FIFO behind "fifo link".
        const QString name = Folder(kProgramFiles) + QStringLiteral("/ZEVoza16.cnf");
        const QString real = m_driveC->path() + QStringLiteral("/elsewhere");
        std::unique_ptr<FifoWatch> fifo;
        if (what == QLatin1String("fifo") || what == QLatin1String("fifo link")) {
            // The FIFO is made at the settings path itself or at real, which the link then points
            // to.
            fifo = std::make_unique<FifoWatch>(what == QLatin1String("fifo") ? name : real);
            QVERIFY(fifo->Made());
            if (what == QLatin1String("fifo link"))
                QVERIFY(QFile::link(real, name));
        } else if (what == QLatin1String("device")) {
            // /dev/zero gives bytes without end, so only the bound could stop a read of it.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), name));
        } else if (what == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(name));
        } else {
            QFile f(real);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Common]\nHost=LINKED\n");
            f.close();
            QVERIFY(QFile::link(real, name));
        }
        // A marker: any read sets this key, to "9600" where the file cannot be read, while no read
        // leaves "unchanged".
        sScaleBaudRate = QStringLiteral("unchanged");
        QCOMPARE(sfg_ReadMachineSettings(), found);
        if (fifo)
            QVERIFY2(fifo->Stop(), "the reader waited on the FIFO");
        if (what == QLatin1String("file link")) {
            QCOMPARE(sCommonHost, QString("LINKED"));
        } else if (found) {
            // A file that cannot be read: every key takes its default.
            QCOMPARE(sCommonHost, QString());
            QCOMPARE(sScaleBaudRate, QString("9600"));
            QCOMPARE(sMachineID, QString("-"));
        } else {
            QCOMPARE(sScaleBaudRate, QString("unchanged"));
            QCOMPARE(sMachineID, QString("Default"));
        }
    }

    // Keys before the bound are read, a key after it is not.
    void nothingReadPastTheBound_data()
    {
        // Just over 2,000,000 bytes: Company=7 comes first, then 1001-byte comment lines, then
        // ScaleBaudRate and Branch past the bound, so the globals show 7, the default "9600"
        // instead of 1200, and "7-" without branch 3.
        QByteArray twoMegabytes = "[Till]\nCompany=7\n";
        const QByteArray comment = ";" + QByteArray(1000, 'c') + "\n";
        while (twoMegabytes.size() < 2 * 1000 * 1000)
            twoMegabytes += comment;
        twoMegabytes += "ScaleBaudRate=1200\nBranch=3\n";
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<QVariantMap>("globals");
        QTest::newRow("2 MB") << twoMegabytes << true
                              << QVariantMap{{"sCompany", "7"}, {"sScaleBaudRate", "9600"}, {"sMachineID", "7-"}};
        // The header, Company=8 and ';' make 18 bytes, then MaxSize - 19 'c' and a newline:
        // exactly MaxSize bytes, which must be read whole.
        QTest::newRow("exactly at the bound: read whole")
            << "[Till]\nCompany=8\n;" + QByteArray(TIniFile::MaxSize - 19, 'c') + "\n" << false
            << QVariantMap{{"sCompany", "8"}};
    }
    void nothingReadPastTheBound()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, truncated);
        QFETCH(QVariantMap, globals);
        const QString name = WriteFile(kProgramFiles, file);
        QVERIFY(sfg_ReadMachineSettings());
        COMPARE_GLOBALS(globals);
        // A second reader on the same file reports whether the read was cut at the bound and that
        // no read error came up.
        const TIniFile ini(name);
        QCOMPARE(ini.Truncated(), truncated);
        QVERIFY(ini.ReadError().isEmpty());
    }

    // Files of the kernel give no size: they are read to their end, or to
    // the bound, through the reader's own small buffer.
    void filesWithoutASize()
    {
        // Kernel files under /proc report a size of zero, so a read that trusted the size would
        // return nothing.
        const TFileContents status = ReadRegularFile(QStringLiteral("/proc/self/status"), TIniFile::MaxSize, true);
        QVERIFY2(status.Ok, qPrintable(status.Error));
        QVERIFY(status.Bytes.startsWith("Name:\t"));
        QVERIFY(status.Bytes.endsWith('\n'));
        QVERIFY(!status.Truncated);

        const TFileContents maps = ReadRegularFile(QStringLiteral("/proc/self/smaps"), TIniFile::MaxSize, true);
        QVERIFY2(maps.Ok, qPrintable(maps.Error));
        // smaps is bigger than three 4096-byte blocks, so a read that stopped after one block
        // would fail here.
        QVERIFY2(maps.Bytes.size() > 3 * 4096, QByteArray::number(maps.Bytes.size()).constData());
        QVERIFY(maps.Bytes.endsWith('\n'));
        QVERIFY(!maps.Truncated);

        // With a bound of 5000 the read stops at exactly 5000 bytes and reports the cut.
        const TFileContents cut = ReadRegularFile(QStringLiteral("/proc/self/smaps"), 5000, true);
        QVERIFY(cut.Ok);
        QCOMPARE(cut.Bytes.size(), 5000);
        QVERIFY(cut.Truncated);
    }
};

// main builds a QCoreApplication without a GUI and runs every private slot.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
