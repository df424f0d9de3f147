// The connection dropped in the middle of a batch, 100 times over, through
// the common database module (cmn_ExecSQL) against the local test server.
// Each round sends a good batch, which must be committed, and a batch that
// the server drops part-way, which must be rolled back (or never applied),
// written to its failed-batch file and reported; the module then connects
// again. At the end every good batch is there in full and no row of a failed
// batch is. The counts are printed as one line starting with "fault run:".
//
// Then, through a proxy in front of the server (tests/support/tdswire.py),
// the link breaks at the begin request, just before the commit reaches the
// server and just after the server has committed (the answer is lost), 100
// rounds each. The error reaches the caller; every such batch is either
// committed on the server or whole in its file, none is lost, and the
// module connects again. One line each, starting with "fault run (drop at".
//
// Batches in flight: a rollback that the server refuses, and programs
// (batch_child) killed while the server holds the answer to their batch or
// to its commit. Then 100 rounds, each killing the program at a random moment
// between the batch leaving its buffer and the commit's answer: after the
// next start every batch is committed on the server or whole in its file
// (one line starting with "fault run (kill in flight)").
#include "DataCMN.h"
#include "ReportRecorder.h"
#include "SysFuncGlobal.h"
#include "TestServer.h"
#include "WireFixture.h"

#include "DataModule.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {
constexpr int kRounds = 100;
constexpr int kGoodRows = 3;

QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The records of batches in flight (and their parts) in a folder.
QStringList Records(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".batch*")}, QDir::Files | QDir::Hidden | QDir::System);
}

const QString kCommonFile = QStringLiteral("SQLError-Common.TXT");

// A program folder of its own for the child programs: FOLDER/program, with
// its "SQL" folder.
struct ChildFolder {
    QTemporaryDir dir;
    ChildFolder() { QDir(dir.path()).mkpath(QStringLiteral("program/SQL")); }
    QString Sql() const { return dir.filePath(QStringLiteral("program/SQL")); }
    QString FailedBatchFile() const { return Sql() + QLatin1Char('/') + kCommonFile; }
};

bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// batch_child sending ROWS INSERTs of the batch through the proxy.
void StartBatchChild(QProcess &child, const ChildFolder &folder, const TestDatabase &db, quint16 proxyPort,
                     int batch, int rows, const QString &name = QStringLiteral("in flight"))
{
    child.start(QStringLiteral(BATCH_CHILD),
                {QStringLiteral("batch"), folder.dir.path(), QStringLiteral("%1,%2").arg(db.server.host).arg(proxyPort),
                 db.name, db.server.user, db.server.password, QString::number(batch * 10), QString::number(batch),
                 QString::number(rows), name});
}

// The start-up's state in a fresh process; what it said on standard error.
QString StartProgram(const ChildFolder &folder)
{
    QProcess p;
    p.start(QStringLiteral(BATCH_CHILD), {QStringLiteral("start"), folder.dir.path()});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<start failed: %1>").arg(p.errorString());
    return QString::fromLocal8Bit(p.readAllStandardError());
}

// The lines in which the start says it kept a batch.
QStringList KeptLines(const QString &stderrText)
{
    QStringList kept;
    for (const QString &line : stderrText.split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("is kept in its failed-batch file")))
            kept << line;
    return kept;
}

// The bytes of the failed-batch file that batch_child's batch makes, with
// the name's bytes in Windows-1252.
QByteArray ChildBatchBytes(int firstId, int batch, int rows, const QByteArray &name = "in flight")
{
    QByteArray bytes;
    for (int i = 0; i < rows; ++i)
        bytes += "INSERT INTO [Items] VALUES (" + QByteArray::number(firstId + i) + ", " + QByteArray::number(batch)
                 + ", 0, N'" + name + ' ' + QByteArray::number(batch) + "') ;\r\n";
    return bytes + "\r\n";
}

// Waits until a whole record appears in the folder (it is renamed into
// place); false after the time-out.
class RecordWatch {
public:
    explicit RecordWatch(const QString &folder)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO);
    }
    ~RecordWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Forgets what happened so far (a start that takes a record over
    // renames it too).
    void Drain()
    {
        char buf[4096];
        while (::read(m_fd, buf, sizeof buf) > 0) {
        }
    }
    bool Wait(int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        alignas(inotify_event) char buf[4096];
        while (timer.elapsed() < timeoutMs) {
            pollfd pfd{m_fd, POLLIN, 0};
            if (::poll(&pfd, 1, int(timeoutMs - timer.elapsed())) <= 0)
                continue;
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            for (ssize_t off = 0; off < n;) {
                const auto *ev = reinterpret_cast<const inotify_event *>(buf + off);
                if (ev->len && QByteArray(ev->name).startsWith(".batch."))
                    return true;
                off += ssize_t(sizeof(inotify_event) + ev->len);
            }
        }
        return false;
    }

private:
    int m_fd = -1;
};
} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private:
    TestDatabase db;   // its session is the test's own, for counting rows
    QTemporaryDir programDir;

    int Count(const QString &where)
    {
        try {
            const ADORows rows = db.session->Select(QStringLiteral("SELECT COUNT(*) FROM [Items] WHERE ") + where);
            return rows.Rows.isEmpty() ? -1 : rows.Rows[0].value(0).toInt();
        } catch (const Exception &) {
            return -1;
        }
    }

private slots:
    void initTestCase()
    {
        SET_UP_TEST_DATABASE(db, QStringLiteral("Faults"),
                             {"CREATE TABLE [Items] ([Id] INT NOT NULL PRIMARY KEY, [Batch] INT NOT NULL, "
                              "[Good] INT NOT NULL, [Name] NVARCHAR(40))"});

        QVERIFY(programDir.isValid());
        sAppPath = programDir.path() + QLatin1Char('/');
        QVERIFY(QDir(programDir.path()).mkpath(QStringLiteral("SQL")));
        memSQL1 = new TextBuffer;
        memSQL2 = new TextBuffer;
        sDefConnector = sCommonConnector = QStringLiteral("SQLOLEDB.1");
        sCommonHost = db.server.address();
        sCommonDBName = db.name;
        sCommonUser = db.server.user;
        sCommonPswd = db.server.password;
        cData = new TcData;
    }

    void cleanupTestCase()
    {
        delete cData;
        cData = nullptr;
        db.session.reset();
    }

    void dropInTheMiddleOfBatches()
    {
        const QString file = sAppPath + QStringLiteral("SQL/SQLError-Common.TXT");
        QRandomGenerator random(20261216);   // the same drop positions every run
        ReportRecorder recorder;
        const auto reports = [] { return int(ReportRecorder::Dialogs().size() + ReportRecorder::Boxes().size()); };

        QVERIFY(cData->ConnectDB_Common());
        int nextId = 1;
        int goodCommitted = 0, failedReported = 0, failedNotApplied = 0, failedInFile = 0, reconnected = 0;
        for (int round = 1; round <= kRounds; ++round) {
            // A good batch: committed whole.
            for (int i = 0; i < kGoodRows; ++i)
                sfg_AddSQL(QStringLiteral("INSERT INTO [Items] VALUES (%1, %2, 1, N'good %2')").arg(nextId++).arg(round),
                           QString());
            if (cData->cmn_ExecSQL())
                ++goodCommitted;

            // A batch dropped part-way: 1 to 5 statements run before the drop,
            // 1 to 5 would follow it.
            const int before = 1 + random.bounded(5), after = 1 + random.bounded(5);
            QStringList lines;
            for (int i = 0; i < before + after; ++i)
                lines << QStringLiteral("%1INSERT INTO [Items] VALUES (%2, %3, 0, N'failed %3')")
                             .arg(i == before ? QStringLiteral("/*tdsserver:drop*/ ") : QString())
                             .arg(nextId++)
                             .arg(round);
            QFile::remove(file);
            const int reportsBefore = reports();
            for (const QString &line : lines)
                sfg_AddSQL(line, QString());
            const bool ok = cData->cmn_ExecSQL();
            QVERIFY2(!ok, qPrintable(QStringLiteral("round %1: the dropped batch reported success").arg(round)));
            QTRY_VERIFY_WITH_TIMEOUT(reports() > reportsBefore, 5000);
            ++failedReported;
            if (Count(QStringLiteral("[Batch] = %1 AND [Good] = 0").arg(round)) == 0)
                ++failedNotApplied;
            const QByteArray saved = FileBytes(file);
            bool whole = !saved.isEmpty();
            for (const QString &line : lines)
                whole = whole && saved.contains((line + QStringLiteral(" ;\r\n")).toLatin1());
            if (whole)
                ++failedInFile;
            QVERIFY(memSQL1->IsEmpty());

            // The program goes on: the module connects again.
            if (cData->ConnectDB_Common())
                ++reconnected;
        }

        const int goodRows = Count(QStringLiteral("[Good] = 1"));
        const int failedRows = Count(QStringLiteral("[Good] = 0"));
        const int lost = kRounds * kGoodRows - goodRows;
        std::printf("fault run: rounds=%d good_committed=%d good_rows=%d/%d lost=%d dropped_batches=%d "
                    "reported=%d rolled_back=%d in_file=%d failed_rows_left=%d reconnected=%d reports=%d\n",
                    kRounds, goodCommitted, goodRows, kRounds * kGoodRows, lost, kRounds, failedReported,
                    failedNotApplied, failedInFile, failedRows, reconnected, reports());
        std::fflush(stdout);
        QCOMPARE(goodCommitted, kRounds);
        QCOMPARE(lost, 0);
        QCOMPARE(failedNotApplied, kRounds);
        QCOMPARE(failedRows, 0);
        QCOMPARE(failedInFile, kRounds);
        QCOMPARE(reconnected, kRounds);
        // Each record went when its commit was answered or its file written.
        QCOMPARE(Records(sAppPath + QStringLiteral("SQL")), QStringList());
    }

    void dropAtBeginOrCommit_data()
    {
        QTest::addColumn<QString>("drop");
        QTest::addColumn<int>("firstBatch");   // numbers of this case's rounds in [Batch]
        QTest::newRow("begin") << "begin" << 1000;
        QTest::newRow("before-commit") << "before-commit" << 2000;
        QTest::newRow("after-commit") << "after-commit" << 3000;
    }
    void dropAtBeginOrCommit()
    {
        QFETCH(QString, drop);
        QFETCH(int, firstBatch);
        WireFixture proxy(QStringLiteral("proxy"), db.server.host, db.server.port);
        QVERIFY2(proxy.Started(), qPrintable(proxy.Error()));
        const QString directHost = sCommonHost;
        sCommonHost = QStringLiteral("%1,%2").arg(db.server.host).arg(proxy.Port());
        const QString file = sAppPath + QStringLiteral("SQL/SQLError-Common.TXT");
        ReportRecorder recorder;
        const auto reports = [] { return int(ReportRecorder::Dialogs().size() + ReportRecorder::Boxes().size()); };

        QVERIFY(cData->ConnectDB_Common());
        int nextId = firstBatch * 100;
        int goodCommitted = 0, raised = 0, committed = 0, inFile = 0, partial = 0, lost = 0, reconnected = 0;
        QSet<QString> messages;   // the errors that reached the caller
        for (int round = 1; round <= kRounds; ++round) {
            const int batchNo = firstBatch + round;
            for (int i = 0; i < kGoodRows; ++i)
                sfg_AddSQL(QStringLiteral("INSERT INTO [Items] VALUES (%1, %2, 1, N'good %2')").arg(nextId++).arg(batchNo),
                           QString());
            if (cData->cmn_ExecSQL())
                ++goodCommitted;

            QVERIFY(proxy.Arm(drop));
            QFile::remove(file);
            QByteArray expected;
            for (int i = 0; i < 4; ++i) {
                const QString line = QStringLiteral("INSERT INTO [Items] VALUES (%1, %2, 0, N'at risk %2')")
                                         .arg(nextId++)
                                         .arg(batchNo);
                sfg_AddSQL(line, QString());
                expected += (line + QStringLiteral(" ;\r\n")).toLatin1();
            }
            expected += "\r\n";
            try {
                cData->cmn_ExecSQL();
            } catch (const Exception &e) {
                messages.insert(e.Message());
                ++raised;
            }
            QVERIFY(memSQL1->IsEmpty());
            const int rows = Count(QStringLiteral("[Batch] = %1 AND [Good] = 0").arg(batchNo));
            const bool whole = FileBytes(file) == expected;
            committed += rows == 4;
            partial += rows != 0 && rows != 4;
            inFile += whole;
            lost += rows != 4 && !whole;

            if (cData->ConnectDB_Common())
                ++reconnected;
        }
        const int goodRows = Count(QStringLiteral("[Good] = 1 AND [Batch] > %1 AND [Batch] <= %2")
                                       .arg(firstBatch)
                                       .arg(firstBatch + kRounds));
        sCommonHost = directHost;
        std::printf("fault run (drop at %s): rounds=%d raised=%d reports=%d in_file=%d committed=%d partial=%d "
                    "lost=%d good_committed=%d good_rows=%d/%d reconnected=%d\n",
                    qPrintable(drop), kRounds, raised, reports(), inFile, committed, partial, lost, goodCommitted,
                    goodRows, kRounds * kGoodRows, reconnected);
        for (const QString &m : messages)
            std::printf("  error: %s\n", qPrintable(QString(m).replace(QChar(13), QLatin1String(" | "))));
        std::fflush(stdout);
        QCOMPARE(raised, kRounds);
        QCOMPARE(reports(), 0);
        QCOMPARE(lost, 0);
        QCOMPARE(partial, 0);
        QCOMPARE(inFile, kRounds);
        // Before the commit reaches the server nothing is applied; after it
        // every batch is, and its file is the record of what was sent.
        QCOMPARE(committed, drop == QLatin1String("after-commit") ? kRounds : 0);
        QCOMPARE(goodCommitted, kRounds);
        QCOMPARE(goodRows, kRounds * kGoodRows);
        QCOMPARE(reconnected, kRounds);
        QCOMPARE(Records(sAppPath + QStringLiteral("SQL")), QStringList());
    }

    // The server refuses the rollback after a failed command: the batch is
    // kept and reported all the same, and the rollback's error reaches the
    // caller.
    void refusedRollback()
    {
        WireFixture proxy(QStringLiteral("proxy"), db.server.host, db.server.port);
        QVERIFY2(proxy.Started(), qPrintable(proxy.Error()));
        const QString directHost = sCommonHost;
        sCommonHost = QStringLiteral("%1,%2").arg(db.server.host).arg(proxy.Port());
        const auto restoreHost = qScopeGuard([&] { sCommonHost = directHost; });
        const QString file = sAppPath + QStringLiteral("SQL/") + kCommonFile;
        QFile::remove(file);
        ReportRecorder recorder;

        QVERIFY(cData->ConnectDB_Common());
        QVERIFY(proxy.Control(QStringLiteral("refuse rollback")));
        const QStringList lines{QStringLiteral("INSERT INTO [Items] VALUES (5001, 5000, 0, N'refused')"),
                                QStringLiteral("INSERT INTO [NoSuchTable] VALUES (1)")};
        QByteArray expected;
        for (const QString &line : lines) {
            sfg_AddSQL(line, QString());
            expected += (line + QStringLiteral(" ;\r\n")).toLatin1();
        }
        expected += "\r\n";
        QString raised;
        try {
            cData->cmn_ExecSQL();
        } catch (const Exception &e) {
            raised = e.Message();
        }
        QVERIFY2(raised.contains(QLatin1String("SHUTDOWN is in progress.")), qPrintable(raised));
        QCOMPARE(ReportRecorder::Dialogs().size(), 1);   // the report of the failed command
        QCOMPARE(ReportRecorder::Dialogs().first().ErrorNo, QStringLiteral("900002"));
        QVERIFY2(sLastError.contains(QLatin1String("NoSuchTable")), qPrintable(sLastError));
        QCOMPARE(FileBytes(file), expected);
        QCOMPARE(Records(sAppPath + QStringLiteral("SQL")), QStringList());
        int refused = 0;
        for (const QJsonObject &entry : proxy.Record())
            refused += entry.contains(QLatin1String("refused"));
        QVERIFY(refused >= 1);

        // The server ends the transaction with the session.
        QVERIFY(proxy.Control(QStringLiteral("refuse off")));
        QVERIFY(cData->ConnectDB_Common());
        QTRY_COMPARE_WITH_TIMEOUT(Count(QStringLiteral("[Batch] = 5000")), 0, 5000);
        sfg_AddSQL(QStringLiteral("INSERT INTO [Items] VALUES (5002, 5001, 1, N'after')"), QString());
        QVERIFY(cData->cmn_ExecSQL());
    }

    // A program killed while the server holds the answer to its batch or to
    // its commit: the batch is whole in its file after the next start, and
    // a start while the program still runs leaves its record alone.
    void killedWhileTheServerHoldsTheAnswer_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<int>("batch");
        QTest::addColumn<int>("committedRows");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("nameBytes");   // in Windows-1252
        QTest::newRow("batch") << "batch" << 6000 << 0 << "in flight" << QByteArray("in flight");
        QTest::newRow("commit") << "commit" << 6001 << 5 << "in flight" << QByteArray("in flight");
        QTest::newRow("batch, accented") << "batch" << 6002 << 0 << QString::fromUtf8("caf\u00e9 \u20ac")
                                         << QByteArray("caf\xe9 \x80");
    }
    void killedWhileTheServerHoldsTheAnswer()
    {
        QFETCH(QString, held);
        QFETCH(int, batch);
        QFETCH(int, committedRows);
        QFETCH(QString, name);
        QFETCH(QByteArray, nameBytes);
        WireFixture proxy(QStringLiteral("proxy"), db.server.host, db.server.port);
        QVERIFY2(proxy.Started(), qPrintable(proxy.Error()));
        ChildFolder folder;
        const QByteArray expected = ChildBatchBytes(batch * 10, batch, 5, nameBytes);
        QVERIFY(WriteBytes(folder.FailedBatchFile(), "earlier\r\n\r\n"));   // an earlier failure's file

        QVERIFY(proxy.Control(QStringLiteral("hold ") + held));
        QProcess child;
        StartBatchChild(child, folder, db, proxy.Port(), batch, 5, name);
        QVERIFY(child.waitForReadyRead(30000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("go"));
        const auto heldSeen = [&proxy] {
            for (const QJsonObject &entry : proxy.Record())
                if (entry.contains(QLatin1String("held")))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(heldSeen(), 10000);

        // In flight: one record with the file's bytes; the file is the old one.
        const QStringList records = Records(folder.Sql());
        QCOMPARE(records.size(), 1);
        QCOMPARE(FileBytes(folder.Sql() + QLatin1Char('/') + records[0]), expected);
        // A start while the program runs takes nothing.
        QCOMPARE(KeptLines(StartProgram(folder)), QStringList());
        QCOMPARE(Records(folder.Sql()), records);
        QCOMPARE(FileBytes(folder.FailedBatchFile()), QByteArray("earlier\r\n\r\n"));
        QCOMPARE(child.state(), QProcess::Running);

        child.kill();   // SIGKILL
        QVERIFY(child.waitForFinished(10000));
        const QStringList kept = KeptLines(StartProgram(folder));
        QCOMPARE(kept.size(), 1);
        QVERIFY2(kept[0].contains(folder.FailedBatchFile()), qPrintable(kept[0]));
        QCOMPARE(FileBytes(folder.FailedBatchFile()), expected);
        QCOMPARE(QFileInfo(folder.FailedBatchFile()).permissions() & QFileDevice::ReadOther,
                 QFileDevice::ReadOther);
        QCOMPARE(Records(folder.Sql()), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(Count(QStringLiteral("[Batch] = %1").arg(batch)), committedRows, 5000);
        // A second start finds nothing more to keep.
        QCOMPARE(KeptLines(StartProgram(folder)), QStringList());
    }

    // Records left in the folder, by owner: only a process that is surely
    // gone gives up its record; a part of a record (written while its batch
    // was still in its buffer) is removed without touching the file.
    void recordsOfOtherPrograms_data()
    {
        QTest::addColumn<QString>("boot");   // "self", "-" (unknown) or a mark
        QTest::addColumn<qint64>("pid");     // 0: this process
        QTest::addColumn<qint64>("startDelta");
        QTest::addColumn<bool>("part");
        QTest::addColumn<bool>("taken");     // becomes the failed-batch file
        QTest::addColumn<bool>("remains");   // the record is still there

        QTest::newRow("running") << "self" << qint64(0) << qint64(0) << false << false << true;
        QTest::newRow("running, boot unknown") << "-" << qint64(0) << qint64(0) << false << false << true;
        QTest::newRow("its pid, another start") << "self" << qint64(0) << qint64(1) << false << true << false;
        QTest::newRow("no such process") << "self" << qint64(999999999) << qint64(0) << false << true << false;
        QTest::newRow("another boot") << "0badb007" << qint64(0) << qint64(0) << false << true << false;
        QTest::newRow("part, ended") << "self" << qint64(999999999) << qint64(0) << true << false << false;
        QTest::newRow("part, running") << "self" << qint64(0) << qint64(0) << true << false << true;
    }
    void recordsOfOtherPrograms()
    {
        QFETCH(QString, boot);
        QFETCH(qint64, pid);
        QFETCH(qint64, startDelta);
        QFETCH(bool, part);
        QFETCH(bool, taken);
        QFETCH(bool, remains);
        ChildFolder folder;
        TProcessIdentity owner = ThisProcess();
        if (boot == QLatin1String("-"))
            owner.Boot.clear();
        else if (boot != QLatin1String("self"))
            owner.Boot = boot;
        if (pid)
            owner.Pid = pid;
        owner.Start += quint64(startDelta);
        QString name = BatchRecordName(owner, 7, kCommonFile);
        if (part)
            name.replace(0, 7, QStringLiteral(".batch-part."));
        const QByteArray batch = "UPDATE [Items] SET [Name] = N'caf\xe9' ;\r\n\r\n";
        QVERIFY(WriteBytes(folder.Sql() + QLatin1Char('/') + name, batch));
        QVERIFY(WriteBytes(folder.FailedBatchFile(), "earlier\r\n\r\n"));
        QVERIFY(QFile::setPermissions(folder.FailedBatchFile(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        // Not records: left alone whoever made them.
        QVERIFY(QFile::link(QStringLiteral("/etc/hostname"),
                            folder.Sql() + QStringLiteral("/.batch.-.999999999.1.1.SQLError-Common.TXT")));
        // Names of ended programs' records but for one part each.
        const QStringList others = {QStringLiteral("/.batch.zz.1.1.1.SQLError-Common.TXT"),
                                    QStringLiteral("/.batch.0BADB007.999999999.1.1.SQLError-Common.TXT"),
                                    QStringLiteral("/.batch.0badb07.999999999.1.1.SQLError-Common.TXT"),
                                    QStringLiteral("/.batch.-.12345678901.1.1.SQLError-Common.TXT"),
                                    QStringLiteral("/.batch.-.999999999..1.SQLError-Common.TXT"),
                                    QStringLiteral("/.batch.-.999999999.1.123456789012345678901.SQLError-Common.TXT"),
                                    QStringLiteral("/.batch.-.999999999.1.1..SQLError-Common.TXT"),
                                    QStringLiteral("/.batch.-.999999999.1.1."),
                                    QStringLiteral("/.Batch.-.999999999.1.1.SQLError-Common.TXT"),
                                    QStringLiteral("/.batch-parts.-.999999999.1.1.SQLError-Common.TXT")};
        for (const QString &other : others)
            QVERIFY(WriteBytes(folder.Sql() + other, "UPDATE [Items] SET [Id] = 0 ;\r\n\r\n"));

        const QString said = StartProgram(folder);
        QCOMPARE(KeptLines(said).size(), taken ? 1 : 0);
        QCOMPARE(FileBytes(folder.FailedBatchFile()), taken ? batch : QByteArray("earlier\r\n\r\n"));
        QCOMPARE(QFileInfo(folder.FailedBatchFile()).permissions() & QFileDevice::ReadOther,
                 QFileDevice::Permissions());   // the old file's mode is kept
        QCOMPARE(QFileInfo::exists(folder.Sql() + QLatin1Char('/') + name), remains);
        QVERIFY(QFileInfo(folder.Sql() + QStringLiteral("/.batch.-.999999999.1.1.SQLError-Common.TXT")).isSymLink());
        QVERIFY2(said.contains(QLatin1String("is a symbolic link, not a batch")), qPrintable(said));
        for (const QString &other : others)
            QVERIFY2(QFileInfo::exists(folder.Sql() + other), qPrintable(other));
    }

    // 100 programs, each killed at a random moment between its batch leaving
    // the buffer and its commit's answer (which the server holds, so that no
    // kill comes too late): after the next start each batch is committed on
    // the server or whole in its file.
    void killAtRandomMoments()
    {
        WireFixture proxy(QStringLiteral("proxy"), db.server.host, db.server.port);
        QVERIFY2(proxy.Started(), qPrintable(proxy.Error()));
        ChildFolder folder;
        RecordWatch watch(folder.Sql());
        constexpr int kRows = 4;
        // The last request of the newest connection: how far the batch got.
        const auto lastRequest = [&proxy] {
            const QList<QJsonObject> record = proxy.Record();
            int conn = 0;
            QString last = QStringLiteral("none");
            for (const QJsonObject &entry : record) {
                if (entry[QLatin1String("kind")] == QLatin1String("login")) {
                    conn = entry[QLatin1String("conn")].toInt();
                    last = QStringLiteral("none");
                } else if (entry[QLatin1String("conn")].toInt() == conn) {
                    const QString kind = entry[QLatin1String("kind")].toString();
                    last = kind == QLatin1String("transaction") ? entry[QLatin1String("request")].toString() : kind;
                }
            }
            return last;
        };

        // One round without a kill measures the window: from the record's
        // appearance to the commit reaching the server.
        QVERIFY(proxy.Control(QStringLiteral("hold commit")));
        qint64 windowUs = 0;
        {
            QProcess child;
            watch.Drain();
            StartBatchChild(child, folder, db, proxy.Port(), 7000, kRows);
            QVERIFY(watch.Wait(30000));
            QElapsedTimer timer;
            timer.start();
            while (lastRequest() != QLatin1String("commit") && timer.elapsed() < 10000)
                ::usleep(100);
            windowUs = timer.nsecsElapsed() / 1000;
            QCOMPARE(lastRequest(), QStringLiteral("commit"));
            child.kill();
            child.waitForFinished(10000);
            StartProgram(folder);
            QFile::remove(folder.FailedBatchFile());
        }
        // Two thirds of the kills fall before the commit reaches the server.
        const qint64 spanUs = qMax<qint64>(3 * windowUs / 2, 1000);

        QRandomGenerator random(20261217);
        int committed = 0, inFile = 0, both = 0, partial = 0, lost = 0, keptLines = 0, leftRecords = 0;
        QMap<QString, int> reached;   // the last request the server saw
        for (int round = 1; round <= kRounds; ++round) {
            const int batch = 7000 + round;
            QVERIFY(proxy.Control(QStringLiteral("hold commit")));
            QProcess child;
            watch.Drain();
            StartBatchChild(child, folder, db, proxy.Port(), batch, kRows);
            QVERIFY2(watch.Wait(30000), qPrintable(QStringLiteral("round %1: no record appeared").arg(round)));
            ::usleep(useconds_t(random.bounded(spanUs)));
            child.kill();
            QVERIFY(child.waitForFinished(10000));
            ++reached[lastRequest()];

            keptLines += KeptLines(StartProgram(folder)).size();
            leftRecords += Records(folder.Sql()).size();
            const QByteArray expected = ChildBatchBytes(batch * 10, batch, kRows);
            const bool whole = FileBytes(folder.FailedBatchFile()) == expected;
            // The server ends the killed program's session in its own time.
            QTest::qWait(20);
            const int rows = Count(QStringLiteral("[Batch] = %1").arg(batch));
            committed += rows == kRows;
            inFile += whole;
            both += rows == kRows && whole;
            partial += rows != 0 && rows != kRows;
            lost += rows != kRows && !whole;
            QFile::remove(folder.FailedBatchFile());
        }
        QStringList phases;
        for (auto it = reached.cbegin(); it != reached.cend(); ++it)
            phases << QStringLiteral("killed_after_%1=%2").arg(it.key()).arg(it.value());
        std::printf("fault run (kill in flight): rounds=%d window_us=%lld kill_within_us=%lld committed=%d "
                    "in_file=%d both=%d partial=%d lost=%d kept_at_start=%d records_left=%d %s\n",
                    kRounds, windowUs, spanUs, committed, inFile, both, partial, lost, keptLines, leftRecords,
                    qPrintable(phases.join(QLatin1Char(' '))));
        std::fflush(stdout);
        QCOMPARE(lost, 0);
        QCOMPARE(partial, 0);
        QCOMPARE(inFile, kRounds);
        QCOMPARE(keptLines, kRounds);
        QCOMPARE(leftRecords, 0);
    }
};

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
