// The machine settings file, read from real files below a folder that stands
// for drive C:.
#include "FifoWatch.h"
#include "FilePermissionsBind.h"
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
    sDefConnector = sCommonConnector = sLocalConnector = sTillConnector = QStringLiteral("SQLOLEDB.1");
    sSystemFormat = QStringLiteral("0");
    sMachineID = QStringLiteral("Default");
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir *m_driveC = nullptr;

    QString Folder(const char *base, bool withZev = true)
    {
        const QString path = m_driveC->path() + QLatin1Char('/') + QLatin1String(base)
                             + (withZev ? QLatin1Char('/') + QLatin1String(kBelowBase) : QString());
        QDir().mkpath(path);
        return path;
    }
    QString WriteFile(const char *base, const QByteArray &bytes)
    {
        const QString name = Folder(base) + QStringLiteral("/ZEVoza16.cnf");
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(name));
        return name;
    }

private slots:
    void init()
    {
        m_driveC = new QTemporaryDir;
        QVERIFY(m_driveC->isValid());
        SetDriveCRoot(m_driveC->path());
        StartUpValues();
    }
    void cleanup()
    {
        SetDriveCRoot(QString());
        delete m_driveC;
        m_driveC = nullptr;
    }

    void missingAtEachLevel()
    {
        // No program-files folder at all.
        QCOMPARE(sfg_ReadMachineSettings(), false);
        // The base folder only.
        Folder(kProgramFiles, false);
        QCOMPARE(sfg_ReadMachineSettings(), false);
        // Down to "Microsoft Shared".
        QDir().mkpath(m_driveC->path() + "/Program Files/Common Files/Microsoft Shared");
        QCOMPARE(sfg_ReadMachineSettings(), false);
        // The "ZEVoza16" folder without the file.
        Folder(kProgramFiles);
        QCOMPARE(sfg_ReadMachineSettings(), false);
        // A folder where the file should be.
        QDir().mkpath(Folder(kProgramFiles) + "/ZEVoza16.cnf");
        QCOMPARE(sfg_ReadMachineSettings(), false);
        QCOMPARE(sMachineID, QString("Default"));
        QCOMPARE(sCommonConnector, QString("SQLOLEDB.1"));
        QCOMPARE(sSystemFormat, QString("0"));
        QVERIFY(sScaleBaudRate.isEmpty());
    }

    void bothBasesOnlyX86Searched()
    {
        WriteFile(kProgramFiles, "[Common]\nHost=SRV01\n");
        Folder(kProgramFilesX86, false);
        QCOMPARE(sfg_ReadMachineSettings(), false);
        QVERIFY(sCommonHost.isEmpty());

        WriteFile(kProgramFilesX86, "[Common]\nHost=SRV86\n");
        QCOMPARE(sfg_ReadMachineSettings(), true);
        QCOMPARE(sCommonHost, QString("SRV86"));
    }

    void onlyProgramFiles()
    {
        WriteFile(kProgramFiles, "[Common]\nHost=SRV01\nDBName=VelorinCommon\n");
        QCOMPARE(sfg_ReadMachineSettings(), true);
        QCOMPARE(sCommonHost, QString("SRV01"));
        QCOMPARE(sCommonDBName, QString("VelorinCommon"));
    }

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

    void fullFileWithWindowsRules()
    {
        // CR LF line ends, Windows-1252 bytes, blanks and quotes, case of
        // names, comments, the key "BDActive " written with and without its blank.
        const QByteArray file =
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
        WriteFile(kProgramFiles, file);
        QCOMPARE(sfg_ReadMachineSettings(), true);
        QCOMPARE(sSystemFormat, QString("B"));
        QCOMPARE(sCommonConnector, QString("SQLNCLI"));
        QCOMPARE(sCommonHost, QString("SRV01"));
        QCOMPARE(sCommonUser, QString("sa"));
        QCOMPARE(sCommonPswd, QString::fromUtf8("p\u00E4ss w\u20ACrd "));   // quotes keep the blank
        QCOMPARE(sCommonDBName, QString("Velorin Common"));
        QCOMPARE(sSvrCat, QString());                    // "ALL" turns into no category
        QCOMPARE(sLocalConnector, QString("SQLOLEDB.1")); // empty: the default connector
        QCOMPARE(sLocalHost, QString("TILL01"));
        QCOMPARE(sTillConnector, QString("SQLOLEDB.1"));
        QCOMPARE(sCompany, QString("12"));               // first of repeated keys
        QCOMPARE(sMachineID, QString("12-3"));
        QCOMPARE(sScaleBaudRate, QString());             // present but empty: not "9600"
        QCOMPARE(sScaleParity, QString("Even"));
        QCOMPARE(sScaleMachine, QString("Others"));      // commented out: default
        QCOMPARE(sBDActive, QString("Y"));

        WriteFile(kProgramFiles, "[HelpDevice]\nBDActive =N2\n[Common]\nSvrCat=all\n");
        QCOMPARE(sfg_ReadMachineSettings(), true);
        QCOMPARE(sBDActive, QString("N2"));
        QCOMPARE(sSvrCat, QString("all"));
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
        QTest::newRow("SvrCat kept untrimmed")
            << QByteArray("[Common]\nSvrCat=\" ALLx \"\nConnector=\" ADO \"\n") << "-" << " ALLx "
            << QStringList{"SQLOLEDB.1", "SQLOLEDB.1", " ADO "};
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
        WriteFile(kProgramFilesX86, file);
        QCOMPARE(sfg_ReadMachineSettings(), true);
        QCOMPARE(sMachineID, machineId);
        QCOMPARE(sSvrCat, svrCat);
        QCOMPARE((QStringList{sTillConnector, sLocalConnector, sCommonConnector}), connectors);
    }

    void fallbackUsesTheDefaultConnector()
    {
        sDefConnector = QStringLiteral("MSOLEDBSQL");
        WriteFile(kProgramFiles, "[Common]\nConnector= \n");
        QCOMPARE(sfg_ReadMachineSettings(), true);
        QCOMPARE(sCommonConnector, QString("MSOLEDBSQL"));
        // A missing key takes its table default, not the default connector.
        QCOMPARE(sLocalConnector, QString("SQLOLEDB.1"));
    }

    void secondCallAfterRemoval()
    {
        const QString name = WriteFile(kProgramFiles, "[Common]\nHost=SRV01\n[Till]\nCompany=7\n");
        QCOMPARE(sfg_ReadMachineSettings(), true);
        QVERIFY(QFile::remove(name));
        QCOMPARE(sfg_ReadMachineSettings(), false);
        QCOMPARE(sCommonHost, QString("SRV01"));
        QCOMPARE(sMachineID, QString("7-"));
    }

    void malformedFilesReadWithoutCrash()
    {
        QByteArray junk;
        for (int i = 0; i < 4096; ++i)
            junk += char((i * 131 + 7) & 0xFF);
        const QByteArray longLine = "[Common]\nHost=" + QByteArray(2 * 1024 * 1024, 'x') + "\nUser=u\n";
        const QList<QByteArray> files = {
            junk,
            QByteArray("\0\0[Common]\0\nHost=SRV\0X\n", 24),
            longLine,
            "[Common\nHost=A\n[\n]\n=\n==\nUser\n[Till]]\nCompany=5\n",
            "\xEF\xBB\xBF[Common]\rHost=BOM\rUser=\"\r",
            "\xFF\xFE[\0C\0o\0m\0",
        };
        for (const QByteArray &bytes : files) {
            StartUpValues();
            WriteFile(kProgramFiles, bytes);
            QCOMPARE(sfg_ReadMachineSettings(), true);
            QCOMPARE(sScaleParity.isEmpty() || sScaleParity == QLatin1String("None"), true);
        }
        // A line longer than the bound is read up to the bound.
        StartUpValues();
        WriteFile(kProgramFiles, longLine);
        QVERIFY(sfg_ReadMachineSettings());
        QCOMPARE(sCommonHost.size(), TIniFile::MaxSize - qsizetype(strlen("[Common]\nHost=")));
        QCOMPARE(sCommonUser, QString());
        // A section header without its "]", lone CRs and a byte-order mark.
        WriteFile(kProgramFiles, files[3]);
        QVERIFY(sfg_ReadMachineSettings());
        QCOMPARE(sCommonHost, QString("A"));
        QCOMPARE(sCompany, QString("5"));
        WriteFile(kProgramFiles, files[4]);
        QVERIFY(sfg_ReadMachineSettings());
        QCOMPARE(sCommonHost, QString("BOM"));
        QCOMPARE(sCommonUser, QString("\""));   // one quote alone is kept
    }

    void unreadableFileGivesDefaults()
    {
        const QString name = WriteFile(kProgramFiles, "[Common]\nHost=SRV01\n");
        QFile::setPermissions(name, QFileDevice::Permissions());
        const FilePermissionsBind bind;
        if (!bind.Active())
            QSKIP("running as root without the means to make file permissions bind");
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
        QTest::newRow("FIFO") << "fifo" << true;
        QTest::newRow("link to a device") << "device" << true;
        QTest::newRow("link to a FIFO") << "fifo link" << true;
        QTest::newRow("directory") << "directory" << false;
        QTest::newRow("link to a regular file") << "file link" << true;
    }
    void specialFilesAtThePath()
    {
        QFETCH(QString, what);
        QFETCH(bool, found);
        const QString name = Folder(kProgramFiles) + QStringLiteral("/ZEVoza16.cnf");
        const QString real = m_driveC->path() + QStringLiteral("/elsewhere");
        std::unique_ptr<FifoWatch> fifo;
        if (what == QLatin1String("fifo") || what == QLatin1String("fifo link")) {
            fifo = std::make_unique<FifoWatch>(what == QLatin1String("fifo") ? name : real);
            QVERIFY(fifo->Made());
            if (what == QLatin1String("fifo link"))
                QVERIFY(QFile::link(real, name));
        } else if (what == QLatin1String("device")) {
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

    void nothingReadPastTheBound()
    {
        // 2 MB: keys before the bound are read, a key after it is not.
        QByteArray bytes = "[Till]\nCompany=7\n";
        const QByteArray comment = ";" + QByteArray(1000, 'c') + "\n";
        while (bytes.size() < 2 * 1000 * 1000)
            bytes += comment;
        bytes += "ScaleBaudRate=1200\nBranch=3\n";
        WriteFile(kProgramFiles, bytes);
        QVERIFY(sfg_ReadMachineSettings());
        QCOMPARE(sCompany, QString("7"));
        QCOMPARE(sScaleBaudRate, QString("9600"));
        QCOMPARE(sMachineID, QString("7-"));

        TIniFile ini(Folder(kProgramFiles) + QStringLiteral("/ZEVoza16.cnf"));
        QVERIFY(ini.Truncated());
        QVERIFY(ini.ReadError().isEmpty());
        // Exactly at the bound: read whole.
        WriteFile(kProgramFiles, "[Till]\nCompany=8\n;" + QByteArray(TIniFile::MaxSize - 19, 'c') + "\n");
        const TIniFile exact(Folder(kProgramFiles) + QStringLiteral("/ZEVoza16.cnf"));
        QVERIFY(!exact.Truncated());
        QCOMPARE(exact.ReadString("Till", "Company", "x"), QString("8"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
