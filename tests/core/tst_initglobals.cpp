// Start-up of the application-wide state: paths, start values, buffers and
// tables, and the working folders below the program folder.
#include "platform/os/ProgramFile.h"
#include "SysFuncGlobal.h"
#include "ReportRecorder.h"
#include "SysMachine.h"

#include <QtTest>

#include <unistd.h>

class TestInitGlobals : public QObject {
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;
    QString m_app;

    // The program file is the test program itself, copied into the folder,
    // so that its version record is found.
    void InitIn(const QString &folder)
    {
        const QString program = folder + QStringLiteral("/vlrSvrReg");
        QFile::remove(program);
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        SetProgramFilePath(program);
        sfg_InitGlobals();
    }

    static QStringList Folders(const QString &dir)
    {
        QStringList names = QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        m_app = m_dir->path() + QStringLiteral("/app");
        QVERIFY(QDir().mkpath(m_app));
    }
    void cleanup()
    {
        SetProgramFilePath(QString());
        QFile::setPermissions(m_app, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        delete m_dir;
    }

    void startValues()
    {
        sLogMessage = QStringLiteral("pending");
        sSvrCat = QStringLiteral("X");
        sWork[7] = QStringLiteral("w");
        InitIn(m_app);

        QCOMPARE(sAppPath, m_app + "/");
        QCOMPARE(sExeName, QString("vlrSvrReg"));
        QCOMPARE(sTempPath, m_app + "/TEMP/");
        QCOMPARE(sSQLPath, m_app + "/SQL/");
        QCOMPARE(sLogsPath, m_app + "/LOGS/");
        QCOMPARE(sPDFPath, m_app + "/PDF/");
        for (const QString *c : {&sDefConnector, &sTillConnector, &sCommonConnector, &sLocalConnector})
            QCOMPARE(*c, QString("SQLOLEDB.1"));
        QCOMPARE(sSystemFormat, QString("0"));
        QCOMPARE(sLogMessage, QString());
        QCOMPARE(sSvrCat, QString());
        QCOMPARE(sMachineID, QString("Default"));
        QCOMPARE(sWork[7], QString());
        QCOMPARE(sPrgVersion, GetPrgVersion());
        QCOMPARE(sMachineMAC, GetMACAddress());
        QCOMPARE(sMachineName, GetPCName());
        QCOMPARE(sWinUser, GetWinUserName());

        QCOMPARE(sPrnBoldRevOn, QString::fromLatin1("\x1D\x42\x01\x1B\x45\x01", 6));
        QCOMPARE(sPrnBoldOn, QString::fromLatin1("\x1B\x45\x01", 3));
        QCOMPARE(sPrnBoldRevOff, QString::fromLatin1("\x1D\x42\x00\x1B\x45\x00", 6));

        for (TextBuffer *b : {memSQL1, memSQL2, memWork1, memWork2, cxmWork1, cxmWork2}) {
            QVERIFY(b);
            QVERIFY(b->IsEmpty());
        }
        QVERIFY(memSQL1 != memSQL2);
        for (StringList *l : {slWork1, slWork2, slWork3}) {
            QVERIFY(l);
            QCOMPARE(l->Count(), 0);
        }
        struct Expect { TextTable *table; QStringList titles; QVector<int> widths; };
        const QList<Expect> tables = {
            {grdFormList, {"Form Title", "Form Name", "No. "}, {280, 100, 90}},
            {grdCriteria1, {"Selection Criteria", "Value"}, {280, 150}},
            {grdCriteria2, {"Selection Criteria", "Value"}, {280, 150}},
            {grdCodeList, {"Type", "Code", "Name"}, {100, 100, 350}},
        };
        for (const Expect &e : tables) {
            QVERIFY(e.table);
            QCOMPARE(e.table->ColCount(), int(e.titles.size()));
            QCOMPARE(e.table->RowCount(), 2);
            QCOMPARE(e.table->FixedRows, 1);
            QCOMPARE(e.table->FixedCols, 0);
            QCOMPARE(e.table->ColWidths, e.widths);
            for (int c = 0; c < e.table->ColCount(); ++c) {
                QCOMPARE(e.table->Cell(c, 0), e.titles[c]);
                QCOMPARE(e.table->Cell(c, 1), QString());
            }
        }

        QCOMPARE(Folders(m_app), (QStringList{"LOGS", "PDF", "SQL", "Session", "TEMP", "Upgrades"}));
        // The temporary-folder path names the folder that was created.
        QVERIFY(QFileInfo(sTempPath).isDir());

        // A second start makes fresh, empty buffers.
        memSQL1->Add(QStringLiteral("UPDATE x SET y = 1 ;"));
        grdFormList->Cell(0, 1) = QStringLiteral("row");
        InitIn(m_app);
        QVERIFY(memSQL1->IsEmpty());
        QCOMPARE(grdFormList->Cell(0, 1), QString());
    }

    void someFoldersPresentAndAFileInTheWay()
    {
        QVERIFY(QDir(m_app).mkdir("LOGS"));
        QVERIFY(QDir(m_app).mkdir("SQL"));
        QFile marker(m_app + "/LOGS/keep.txt");
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        QFile file(m_app + "/PDF");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a folder");
        file.close();

        InitIn(m_app);
        QCOMPARE(Folders(m_app), (QStringList{"LOGS", "SQL", "Session", "TEMP", "Upgrades"}));
        QVERIFY(QFileInfo(m_app + "/PDF").isFile());
        QVERIFY(QFile::exists(m_app + "/LOGS/keep.txt"));
        QCOMPARE(sPDFPath, m_app + "/PDF/");
    }

    void readOnlyProgramFolder()
    {
        ReportRecorder reports;
        if (::geteuid() == 0) {
            // File permissions do not stop root; /proc refuses new folders to anyone.
            SetProgramFilePath(QStringLiteral("/proc/vlrSvrReg"));
            sfg_InitGlobals();
            QCOMPARE(sAppPath, QString("/proc/"));
            QCOMPARE(sTempPath, QString("/proc/TEMP/"));
            for (const char *name : {"TEMP", "SQL", "LOGS", "PDF", "Upgrades", "Session"})
                QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/") + QLatin1String(name)));
            QCOMPARE(ReportRecorder::Boxes().size(), 1);   // only the version that cannot be read
            QCOMPARE(ReportRecorder::Dialogs().size(), 0);
            return;
        }
        InitIn(m_app);   // copies the program in first
        for (const QString &f : Folders(m_app))
            QVERIFY(QDir(m_app).rmdir(f));
        QVERIFY(QFile::setPermissions(m_app, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        sfg_InitGlobals();
        QCOMPARE(Folders(m_app), QStringList());
        QCOMPARE(sAppPath, m_app + "/");
        QCOMPARE(sTempPath, m_app + "/TEMP/");
        QCOMPARE(ReportRecorder::Boxes().size() + ReportRecorder::Dialogs().size(), 0);
    }

    void programFolderGone()
    {
        // A program folder that cannot hold folders (it no longer exists):
        // nothing is created, nothing is shown, the start goes on.
        InitIn(m_app);
        const QString program = m_app + "/vlrSvrReg";
        const QString moved = m_dir->path() + "/vlrSvrReg";
        QVERIFY(QFile::rename(program, moved));
        QVERIFY(QDir(m_app).removeRecursively());
        SetProgramFilePath(program);
        ReportRecorder reports;
        sfg_InitGlobals();   // the version read fails: its message is the only one
        QCOMPARE(ReportRecorder::Boxes(), QStringList{"Get Program Version FAILED"});
        QCOMPARE(ReportRecorder::Dialogs().size(), 0);
        QVERIFY(!QFileInfo::exists(m_app));
        QCOMPARE(sSQLPath, m_app + "/SQL/");
        QCOMPARE(sPrgVersion, QString("0.0.0"));
    }
};

QTEST_GUILESS_MAIN(TestInitGlobals)
#include "tst_initglobals.moc"
