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
#include "DataCMN.h"
#include "ReportRecorder.h"
#include "SysFuncGlobal.h"
#include "TestServer.h"
#include "WireFixture.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {
constexpr int kRounds = 100;
constexpr int kGoodRows = 3;

QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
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
    }
};

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
