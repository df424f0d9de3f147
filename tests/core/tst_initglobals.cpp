// Start-up of the application-wide state: paths, start values, buffers and
// tables, and the working folders below the program folder.
#include "platform/os/ProgramFile.h"
#include "SysFuncGlobal.h"
#include "GlobalByName.h"
#include "ReportRecorder.h"
#include "SysMachine.h"

#include <QtTest>

#include <unistd.h>

// Each test gets a fresh temporary folder with an 'app' subfolder that serves as the program
// folder; cleanup clears the program path and restores permissions before the folder is deleted.
class TestInitGlobals : public QObject {
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;
    // Program folder path without a trailing '/'; the expected paths add their own.
    QString m_app;

    // The program file is the test program itself, copied into the folder,
    // so that its version record is found.
    void InitIn(const QString &folder)
    {
        const QString program = folder + QStringLiteral("/vlrSvrReg");
        // An earlier copy is removed first because QFile::copy does not overwrite an existing
        // file, and some tests start twice in one folder.
        QFile::remove(program);
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        // The path is set before sfg_InitGlobals, which takes the program folder and name from it.
        SetProgramFilePath(program);
        sfg_InitGlobals();
    }

    static QStringList Folders(const QString &dir)
    {
        // Only subfolders are listed, and they are sorted so that comparisons do not depend on the
        // order the file system gives.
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
        // Write permission is restored first, since readOnlyProgramFolder takes it away and the
        // folder's contents could not be deleted without it.
        QFile::setPermissions(m_app, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        delete m_dir;
    }

    // The paths and start values, over values left from before; "%APP%"
    // stands for the program folder.
    void startValues_data()
    {
        QTest::addColumn<QString>("global");
        QTest::addColumn<QString>("value");
        QTest::newRow("program folder") << "sAppPath" << "%APP%/";
        QTest::newRow("program name") << "sExeName" << "vlrSvrReg";
        QTest::newRow("temporary folder") << "sTempPath" << "%APP%/TEMP/";
        QTest::newRow("SQL folder") << "sSQLPath" << "%APP%/SQL/";
        QTest::newRow("log folder") << "sLogsPath" << "%APP%/LOGS/";
        QTest::newRow("PDF folder") << "sPDFPath" << "%APP%/PDF/";
        for (const char *connector : {"sDefConnector", "sTillConnector", "sCommonConnector", "sLocalConnector"})
            QTest::newRow(connector) << connector << "SQLOLEDB.1";
        QTest::newRow("system format") << "sSystemFormat" << "0";
        QTest::newRow("log message cleared") << "sLogMessage" << "";
        QTest::newRow("server category cleared") << "sSvrCat" << "";
        QTest::newRow("machine id") << "sMachineID" << "Default";
        QTest::newRow("work text cleared") << "sWork[7]" << "";
        // The printer strings are built with explicit lengths, so their zero bytes are kept and
        // compared byte for byte.
        QTest::newRow("bold reverse on") << "sPrnBoldRevOn" << QString::fromLatin1("\x1D\x42\x01\x1B\x45\x01", 6);
        QTest::newRow("bold on") << "sPrnBoldOn" << QString::fromLatin1("\x1B\x45\x01", 3);
        QTest::newRow("bold reverse off") << "sPrnBoldRevOff" << QString::fromLatin1("\x1D\x42\x00\x1B\x45\x00", 6);
    }
    void startValues()
    {
        QFETCH(QString, global);
        QFETCH(QString, value);
        // These globals are given values beforehand so that start-up is seen to clear them, not
        // just leave them unset.
        sLogMessage = QStringLiteral("pending");
        sSvrCat = QStringLiteral("X");
        sWork[7] = QStringLiteral("w");
        InitIn(m_app);
        // An array element cannot be looked up by name, so sWork[7] is taken directly.
        const QString *g = global == QLatin1String("sWork[7]") ? &sWork[7] : GlobalByName(global);
        QVERIFY(g);
        // %APP% becomes the folder without a trailing '/': '%APP%/TEMP/' gives m_app followed by
        // '/TEMP/'.
        QCOMPARE(*g, QString(value).replace(QLatin1String("%APP%"), m_app));
    }

    void startReadsTheMachineIdentity()
    {
        InitIn(m_app);
        // Start-up values are compared with direct calls to the same machine queries, so the check
        // holds on any machine.
        QCOMPARE(sPrgVersion, GetPrgVersion());
        QCOMPARE(sMachineMAC, GetMACAddress());
        QCOMPARE(sMachineName, GetPCName());
        QCOMPARE(sWinUser, GetWinUserName());
    }

    // Buffers and lists: each one there, empty, and the two SQL buffers apart.
    void startMakesEmptyBuffers()
    {
        InitIn(m_app);
        QStringList notEmpty;
        const QList<QPair<const char *, TextBuffer *>> buffers = {
            {"memSQL1", memSQL1}, {"memSQL2", memSQL2}, {"memWork1", memWork1},
            {"memWork2", memWork2}, {"cxmWork1", cxmWork1}, {"cxmWork2", cxmWork2}};
        for (const auto &[name, buffer] : buffers)
            if (!buffer || !buffer->IsEmpty())
                notEmpty << QLatin1String(name);
        const QList<QPair<const char *, StringList *>> lists = {
            {"slWork1", slWork1}, {"slWork2", slWork2}, {"slWork3", slWork3}};
        for (const auto &[name, list] : lists)
            if (!list || list->Count() != 0)
                notEmpty << QLatin1String(name);
        QCOMPARE(notEmpty, QStringList());
        // The two SQL buffers must be separate objects, so text added to one never shows in the
        // other.
        QVERIFY(memSQL1 != memSQL2);
    }

    void startMakesTheTables_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("grdFormList") << "grdFormList" << QStringList{"Form Title", "Form Name", "No. "} << QList<int>{280, 100, 90};
        QTest::newRow("grdCriteria1") << "grdCriteria1" << QStringList{"Selection Criteria", "Value"} << QList<int>{280, 150};
        QTest::newRow("grdCriteria2") << "grdCriteria2" << QStringList{"Selection Criteria", "Value"} << QList<int>{280, 150};
        QTest::newRow("grdCodeList") << "grdCodeList" << QStringList{"Type", "Code", "Name"} << QList<int>{100, 100, 350};
    }
    void startMakesTheTables()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, titles);
        QFETCH(QList<int>, widths);
        InitIn(m_app);
        const QHash<QString, TextTable *> tables = {{"grdFormList", grdFormList}, {"grdCriteria1", grdCriteria1},
                                                    {"grdCriteria2", grdCriteria2}, {"grdCodeList", grdCodeList}};
        const TextTable *t = tables.value(table);
        QVERIFY(t);
        QCOMPARE(t->ColCount(), int(titles.size()));
        // Each table has one fixed header row and one data row; cells are addressed column first,
        // row second.
        QCOMPARE(t->RowCount(), 2);
        QCOMPARE(t->FixedRows, 1);
        QCOMPARE(t->FixedCols, 0);
        QCOMPARE(t->ColWidths, widths);
        QStringList heads, cells;
        for (int c = 0; c < t->ColCount(); ++c) {
            heads << t->Cell(c, 0);
            cells << t->Cell(c, 1);
        }
        QCOMPARE(heads, titles);
        QCOMPARE(cells, QStringList(titles.size(), QString()));
    }

    void startMakesTheWorkingFolders()
    {
        InitIn(m_app);
        // Six working folders are made below the program folder.
        QCOMPARE(Folders(m_app), (QStringList{"LOGS", "PDF", "SQL", "Session", "TEMP", "Upgrades"}));
        // The temporary-folder path names the folder that was created.
        QVERIFY(QFileInfo(sTempPath).isDir());
    }

    void secondStartMakesFreshBuffers()
    {
        InitIn(m_app);
        // A buffer and a table cell get content so that the second start can be seen to empty
        // them.
        memSQL1->Add(QStringLiteral("UPDATE x SET y = 1 ;"));
        grdFormList->Cell(0, 1) = QStringLiteral("row");
        InitIn(m_app);
        QVERIFY(memSQL1->IsEmpty());
        QCOMPARE(grdFormList->Cell(0, 1), QString());
    }

    void someFoldersPresentAndAFileInTheWay()
    {
        // Existing folders and their files must survive start-up, and a plain file named PDF takes
        // that folder's place.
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
        // PDF is not made because the file holds the name; start-up goes on and makes the other
        // folders, and sPDFPath is still set.
        QCOMPARE(Folders(m_app), (QStringList{"LOGS", "SQL", "Session", "TEMP", "Upgrades"}));
        QVERIFY(QFileInfo(m_app + "/PDF").isFile());
        QVERIFY(QFile::exists(m_app + "/LOGS/keep.txt"));
        QCOMPARE(sPDFPath, m_app + "/PDF/");
    }

    void readOnlyProgramFolder()
    {
        ReportRecorder reports;
        // Both branches test a program folder that refuses new folders; as root, permission bits
        // do not stop creation, so a path under /proc is used instead.
        if (::geteuid() == 0) {
            // File permissions do not stop root; /proc refuses new folders to anyone.
            SetProgramFilePath(QStringLiteral("/proc/vlrSvrReg"));
            sfg_InitGlobals();
            QCOMPARE(sAppPath, QString("/proc/"));
            QCOMPARE(sTempPath, QString("/proc/TEMP/"));
            QStringList made;
            for (const char *name : {"TEMP", "SQL", "LOGS", "PDF", "Upgrades", "Session"})
                if (QFileInfo::exists(QStringLiteral("/proc/") + QLatin1String(name)))
                    made << QLatin1String(name);
            QCOMPARE(made, QStringList());
            QCOMPARE(ReportRecorder::Boxes().size(), 1);   // only the version that cannot be read
            QCOMPARE(ReportRecorder::Dialogs().size(), 0);
            return;
        }
        InitIn(m_app);   // copies the program in first
        // The program is copied in before the folder is made read-only, since the copy needs write
        // access; the folders that first start made are removed so that the second start's
        // attempts can be seen.
        for (const QString &f : Folders(m_app))
            QVERIFY(QDir(m_app).rmdir(f));
        QVERIFY(QFile::setPermissions(m_app, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        sfg_InitGlobals();
        QCOMPARE(Folders(m_app), QStringList());
        QCOMPARE(sAppPath, m_app + "/");
        QCOMPARE(sTempPath, m_app + "/TEMP/");
        // A folder that cannot be written to is passed over without any message box or dialog.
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
        // The path still names the file inside the removed folder, so reading the program version
        // fails.
        SetProgramFilePath(program);
        ReportRecorder reports;
        sfg_InitGlobals();   // the version read fails: its message is the only one
        QCOMPARE(ReportRecorder::Boxes(), QStringList{"Get Program Version FAILED"});
        QCOMPARE(ReportRecorder::Dialogs().size(), 0);
        QVERIFY(!QFileInfo::exists(m_app));
        QCOMPARE(sSQLPath, m_app + "/SQL/");
        // A version that cannot be read leaves 0.0.0, while the paths are still taken from the
        // program path.
        QCOMPARE(sPrgVersion, QString("0.0.0"));
    }
};

QTEST_GUILESS_MAIN(TestInitGlobals)
#include "tst_initglobals.moc"
