// The database modules through the real client (the ODBC session, unixODBC, FreeTDS)
// against the local SQL Server test server: connects, batches that commit
// and batches that fail, the buffer choice, a connection dropped in the middle
// of a batch, the message lookup, the server date and connection values that
// try to add attributes.
#include "DataModule.h"
#include "ModuleFixture.h"
#include "ReportCapture.h"
#include "TestServer.h"

#include <QtTest>

namespace {
const QString kBefore = QStringLiteral("error before");
const QString kConnector = QStringLiteral("SQLOLEDB.1");

// Unlike the other suite's Row, the last field records whether the failed-batch file existed when
// the report was shown, not the comment.
QString Row(const ShownReport &r)
{
    return QStringList{r.Kind, r.ErrorNo, r.Message, r.PrgName, r.Routine, r.FileExisted ? "file" : "no file"}.join(
        QLatin1Char('|'));
}

QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    // An unreadable file gives "<missing>", which matches no expected content and shows plainly in
    // a failure.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The batch members, in the order of the modules.
enum Batch { Cmn, Mst, Vlr, Rem, Til, Con, Cfg };
// Indexed by Batch, so the order must follow the enum.
const char *const kBatchNames[] = {"cmn_ExecSQL", "mst_ExecSQL", "vlr_ExecSQL", "rem_ExecSQL",
                                   "til_ExecSQL", "con_ExecSQL", "cfg_ExecSQL"};
// Indexed by Batch; con_ExecSQL and cfg_ExecSQL share one file.
const char *const kBatchFiles[] = {"SQLError-Common.TXT", "SQLError-master.TXT", "SQLError-Velorin.TXT",
                                   "SQLError-RemoteDB.TXT", "SQLError-TIL.TXT", "SQLError-Config.TXT",
                                   "SQLError-Config.TXT"};
} // namespace

class TestDBServer : public QObject {
    Q_OBJECT
private:
    TestDatabase test;     // the suite's database, one for all modules here
    QString otherDb;       // a database without the message table
    // Created fresh in init and dropped in cleanup.
    std::unique_ptr<ModuleFixture> fx;

    // A connection of the test's own to a database of the test server.
    QString AdoString(const QString &db) const
    {
        // Built by the same sfg_BuildConnStr the modules use, so the test's own connections read
        // the database the same way.
        return sfg_BuildConnStr(kConnector, test.server.address(), db, test.server.user, test.server.password);
    }

    // Rows of the table, read through a connection of the test's own.
    int Count(const QString &table)
    {
        // A connection separate from the modules' connections; -1 means the query gave no row.
        TADOConnection c;
        c.ConnectionString = AdoString(test.name);
        c.Open();
        const ADORows rows = c.Session().Select(QStringLiteral("SELECT COUNT(*) AS N FROM [%1]").arg(table));
        return rows.Rows.isEmpty() ? -1 : rows.Rows[0].value(0).toInt();
    }

    // Opens a new connection for each call and runs the statements in order; an error in one
    // raises and stops the rest.
    static void Sql(const QString &connStr, const QStringList &statements)
    {
        TADOConnection c;
        c.ConnectionString = connStr;
        c.Open();
        for (const QString &sql : statements)
            c.Session().Execute(sql);
    }
    void Sql(const QStringList &statements) { Sql(AdoString(test.name), statements); }

    // All three connectors are the same here, and every value points at the test server, so the
    // argument-less members connect for real.
    void SetValues(const QString &db)
    {
        sDefConnector = sCommonConnector = sLocalConnector = kConnector;
        sCommonHost = sLocalHost = test.server.address();
        sCommonDBName = sLocalDBName = db;
        sCommonUser = sLocalUser = test.server.user;
        sCommonPswd = sLocalPswd = test.server.password;
    }

    // Connects the member's connection to the test database.
    bool ConnectFor(Batch b)
    {
        // Every member goes to the test database, and Common and TIL reach it through the globals
        // from SetValues.
        const QString h = test.server.address(), u = test.server.user, p = test.server.password;
        switch (b) {
        case Cmn: return cData->ConnectDB_Common();
        case Mst: return mData->ConnectDB_MST(kConnector, h, test.name, u, p);
        case Vlr: return vData->ConnectDB_VLR(kConnector, h, test.name, u, p);
        case Rem: return vData->ConnectDB_Remote(kConnector, h, test.name, u, p);
        case Til: return tData->ConnectDB_TIL();
        case Con: return cfgData->ConnectDB_CON(kConnector, h, test.name, u, p);
        case Cfg: return cfgData->ConnectDB_CFG(kConnector, h, test.name, u, p);
        }
        return false;
    }
    // The buffer number reaches only the members that take one; the rest always use memSQL1.
    bool RunBatch(Batch b, qint32 memoNo)
    {
        switch (b) {
        case Cmn: return cData->cmn_ExecSQL();
        case Mst: return mData->mst_ExecSQL();
        case Vlr: return vData->vlr_ExecSQL(memoNo);
        case Rem: return vData->rem_ExecSQL(memoNo);
        case Til: return tData->til_ExecSQL();
        case Con: return cfgData->con_ExecSQL(memoNo);
        case Cfg: return cfgData->cfg_ExecSQL(memoNo);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        // The message table holds an empty suite with number 7, a suite with a quote in it, and a
        // negative number with an empty comment; Items is the batch target.
        SET_UP_TEST_DATABASE(
            test, QStringLiteral("vlrdb"),
            {QStringLiteral("CREATE TABLE [vcErrorMessages] ([Suite] VARCHAR(10) NOT NULL, [ErrorNo] VARCHAR(10) NOT "
                            "NULL, [Message] NVARCHAR(200) NULL, [Comment] NVARCHAR(200) NULL)"),
             QStringLiteral("INSERT INTO [vcErrorMessages] VALUES ('', '7', N'Seven''s message', N'Seven''s comment')"),
             QStringLiteral("INSERT INTO [vcErrorMessages] VALUES ('A''B', '7', N'Quoted suite', NULL)"),
             QStringLiteral("INSERT INTO [vcErrorMessages] VALUES ('A', '-12', N'Negative', N'')"),
             QStringLiteral("CREATE TABLE [Items] ([Id] INT NOT NULL PRIMARY KEY, [Name] NVARCHAR(50) NULL)")});
        // A second database, lacking the message table, for messageLookupWithoutTheTable.
        otherDb = uniqueTestDatabaseName(QStringLiteral("vlrother"));
        QString error;
        QVERIFY2(createTestDatabase(otherDb, &error), qPrintable(error));
    }

    // Each test starts with a fresh fixture, values on the test database, an empty suite code and
    // an empty Items table, so row counts start at zero.
    void init()
    {
        fx = std::make_unique<ModuleFixture>();
        SetValues(test.name);
        sSuiteCode.clear();
        Sql({QStringLiteral("DELETE FROM [Items]")});
    }
    void cleanup() { fx.reset(); }

    void connectsAndDisconnects()
    {
        sLastError = kBefore;
        // A successful common connect empties sLastError and copies the connection string into
        // sConnStrCommon.
        QVERIFY(cData->ConnectDB_Common());
        QCOMPARE(sLastError, QString());
        QCOMPARE(sConnStrCommon, cData->VelorinCommon->ConnectionString);
        QVERIFY(cData->VelorinCommon->Connected());
        // The reconnect builds with the default connector code.
        sCommonConnector = QStringLiteral("SQLNCLI");
        QVERIFY(cData->ReConnect_Common());
        // The reconnect builds with kConnector, the default connector, not the changed
        // sCommonConnector.
        QVERIFY(cData->VelorinCommon->ConnectionString.startsWith("Provider=SQLOLEDB.1;"));
        QVERIFY(cData->VelorinCommon->Connected());
        sLastError = kBefore;
        // Disconnect_Common keeps the earlier error text even when it succeeds.
        QVERIFY(cData->Disconnect_Common());
        QCOMPARE(sLastError, kBefore);
        QVERIFY(!cData->VelorinCommon->Connected());

        QVERIFY(mData->ConnectDB_MST(kConnector, test.server.address(), "master", test.server.user, test.server.password));
        // The connection string names the database as its catalog.
        QVERIFY(mData->MasterDB->ConnectionString.contains("Initial Catalog=master;"));
        QCOMPARE(sLastError, QString());
        QVERIFY(mData->Disconnect_MST());
        QVERIFY(!mData->MasterDB->Connected());

        QVERIFY(vData->ConnectDB_VLR(kConnector, test.server.address(), test.name, test.server.user, test.server.password));
        QCOMPARE(sConnStrCompany, vData->Velorin->ConnectionString);
        QVERIFY(vData->Disconnect_VLR());
        QVERIFY(tData->ConnectDB_TIL());
        QCOMPARE(sConnStrTill, tData->VelorinTILL->ConnectionString);
        QVERIFY(tData->Disconnect_TIL());
        QVERIFY(cfgData->ConnectDB_CON(kConnector, test.server.address(), test.name, test.server.user, test.server.password));
        QVERIFY(cfgData->ConnectDB_CFG(kConnector, test.server.address(), test.name, test.server.user, test.server.password));
        QVERIFY(cfgData->ControlDB->Connected() && cfgData->ConfigDB->Connected());
    }

    // The connect command's order: the common database opened again while
    // master stays open, then master. Each connection answers after every
    // step, also in the second round, after all were closed.
    void connectionsOpenAgainBesideAnOpenOne()
    {
        // Checks the flag and a real round trip, so a connection that only claims to be open
        // fails.
        const auto answers = [](TADOConnection *c) {
            return c->Connected() && c->Session().Select(QStringLiteral("SELECT 1 AS N")).Rows.value(0).value(0).toInt() == 1;
        };
        const auto master = [this] {
            return mData->ConnectDB_MST(kConnector, test.server.address(), "master", test.server.user, test.server.password);
        };
        // The second round repeats everything after all connections were closed, to catch state
        // left behind by the first round.
        for (int round = 1; round <= 2; ++round) {
            QVERIFY(cData->ConnectDB_Common());
            QVERIFY(master());
            // The common connection is opened again while master stays open; both must keep
            // answering.
            QVERIFY(cData->ConnectDB_Common());
            QVERIFY(answers(mData->MasterDB));
            QVERIFY(answers(cData->VelorinCommon));
            QVERIFY(master());
            QVERIFY(answers(cData->VelorinCommon));
            QVERIFY(answers(mData->MasterDB));
            QVERIFY(cData->Disconnect_Common());
            QVERIFY(answers(mData->MasterDB));
            QVERIFY(mData->Disconnect_MST());
            QVERIFY(!cData->VelorinCommon->Connected() && !mData->MasterDB->Connected());
        }
    }

    // With a wrong password, Remote shows nothing and puts the client's login failure after its
    // own prefix.
    void wrongPasswordTakesTheErrorPath()
    {
        ReportCapture capture;
        QVERIFY(!vData->ConnectDB_Remote(kConnector, test.server.address(), test.name, test.server.user, "wrong"));
        QVERIFY2(sLastError.startsWith("RemoteDB Database Connection Error:" + CR + "[FreeTDS][SQL Server]"),
                 qPrintable(sLastError));
        QVERIFY2(sLastError.contains("Login failed"), qPrintable(sLastError));
        QCOMPARE(capture.Reports.size(), 0);
    }

    void noConnectionValueAddsAnAttribute_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // The password is the last value before the driver's own settings, so
        // each of these would log in as the test login if its tail became
        // attributes of their own.
        const QString login = QStringLiteral("UID=%1;PWD=%2").arg(test.server.user, test.server.password);
        // Each row hides a valid login in the password; a successful connect would mean the value
        // had been split into separate attributes.
        QTest::newRow("semicolon") << "nobody" << "x;" + login;
        QTest::newRow("braces") << "nobody" << "x};UID={" + test.server.user + "};PWD={" + test.server.password;
        QTest::newRow("leading brace") << "nobody" << "{x};" + login;
        QTest::newRow("quotes") << "nobody" << "\"x\";" + login;
        // For this row, the valid login rides on the host instead, and the password is plain.
        QTest::newRow("in the host") << "nobody" << "x";
    }
    void noConnectionValueAddsAnAttribute()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QString host = test.server.address();
        if (QString(QTest::currentDataTag()) == "in the host")
            host += QStringLiteral(";UID=%1;PWD=%2").arg(test.server.user, test.server.password);
        // Every row must fail to log in and leave the connection closed.
        QVERIFY(!vData->ConnectDB_Remote(kConnector, host, test.name, user, password));
        QVERIFY(sLastError.startsWith("RemoteDB Database Connection Error:"));
        QVERIFY(!vData->RemoteDB->Connected());
    }

    // Values with the characters that need quoting reach the server whole.
    void oddValuesArriveWhole()
    {
        // A login of the test server's settings.
        QVERIFY2(vData->ConnectDB_Remote(kConnector, test.server.address(), test.name, "odd", "Odd}Pw{x}=y\"q"), qPrintable(sLastError));
        // The odd password must arrive unchanged, or the login is refused.
        QVERIFY(vData->RemoteDB->Connected());
    }

    void batchesCommitAndFail_data()
    {
        QTest::addColumn<int>("batch");
        QTest::addColumn<bool>("fails");
        // Each batch member gets a committing row and a failing row.
        for (int b = Cmn; b <= Cfg; ++b) {
            QTest::newRow(qPrintable(QString(kBatchNames[b]) + " commits")) << b << false;
            QTest::newRow(qPrintable(QString(kBatchNames[b]) + " fails")) << b << true;
        }
    }
    void batchesCommitAndFail()
    {
        QFETCH(int, batch);
        QFETCH(bool, fails);
        const Batch b = Batch(batch);
        QVERIFY(ConnectFor(b));
        const QString file = fx->SqlFile(kBatchFiles[b]);
        // An earlier failed batch, which a failure replaces and a commit leaves.
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier\r\n");
        }
        // The four members that take a buffer number get 2, so they read memSQL2; the others read
        // memSQL1.
        const bool byNumber = b == Vlr || b == Rem || b == Con || b == Cfg;
        const qint32 memoNo = byNumber ? 2 : 1;
        TextBuffer *buffer = memoNo == 1 ? memSQL1 : memSQL2;
        // The first line has a non-ASCII letter and the third has colons; both must reach the
        // server as plain text.
        buffer->Add(QStringLiteral("INSERT INTO [Items] VALUES (1, N'caf\u00e9') ;"));
        buffer->Add(fails ? QStringLiteral("INSERT INTO [NoSuchTable] VALUES (2) ;")
                          : QStringLiteral("INSERT INTO [Items] VALUES (2, N'two') ;"));
        buffer->Add(QStringLiteral("INSERT INTO [Items] VALUES (3, N'three: :x') ;"));
        // The expected file holds the é as the single byte \xe9, each line ending in CRLF, and one
        // empty CRLF line at the end.
        const QByteArray batchBytes = "INSERT INTO [Items] VALUES (1, N'caf\xe9') ;\r\n"
                                      + QByteArray(fails ? "INSERT INTO [NoSuchTable] VALUES (2) ;\r\n"
                                                         : "INSERT INTO [Items] VALUES (2, N'two') ;\r\n")
                                      + "INSERT INTO [Items] VALUES (3, N'three: :x') ;\r\n\r\n";
        sLastError = kBefore;
        sLastComment.clear();
        sLogMessage = QStringLiteral("log");
        // Given the file path, the capture records whether the file existed when each report was
        // shown.
        ReportCapture capture(file);
        const bool result = RunBatch(b, memoNo);

        // The buffer is emptied whether the batch commits or fails.
        QVERIFY(buffer->IsEmpty());
        QCOMPARE(result, !fails);
        // A failure in the middle keeps none of the three rows, so the batch is all or nothing.
        QCOMPARE(Count("Items"), fails ? 0 : 3);
        // Only the common connection's transaction state is checked here.
        QVERIFY(!cData->VelorinCommon->InTransaction());
        QStringList shown;
        for (const ShownReport &r : capture.Reports)
            shown.append(Row(r));
        // On success every member except cmn_ExecSQL and til_ExecSQL empties sLastError.
        const bool clears = b != Cmn && b != Til;
        if (!fails) {
            QCOMPARE(shown, QStringList());
            QCOMPARE(FileBytes(file), QByteArray("earlier\r\n"));
            QCOMPARE(sLastError, clears ? QString() : kBefore);
            // Only vlr_ExecSQL empties sLogMessage on success.
            QCOMPARE(sLogMessage, b == Vlr ? QString() : QStringLiteral("log"));
            return;
        }
        // A failure replaces the earlier file with the whole batch; a commit leaves it as it was.
        QCOMPARE(FileBytes(file), batchBytes);
        const QString m = QStringLiteral("[FreeTDS][SQL Server]Invalid object name 'NoSuchTable'.");
        const QString cmd = QStringLiteral("SQL Error on Command : ") + CR + m;
        // Builds the expected Row; fileFirst is true when the file existed at report time.
        auto dialog = [&](const char *no, const QString &msg, const char *prg, const char *routine, bool fileFirst) {
            return QStringList{"dialog", no, CR + msg, prg, routine, fileFirst ? "file" : "no file"}.join('|');
        };
        // cmn_ExecSQL uses 900002 and the routine CommonSQL; vlr_ExecSQL puts the buffer number in
        // brackets. Only cmn_ExecSQL and vlr_ExecSQL leave the server message in sLastError.
        switch (b) {
        case Cmn:
            QCOMPARE(shown, QStringList({dialog("900002", cmd, "DataCMN", "CommonSQL", true)}));
            QCOMPARE(sLastError, m);
            break;
        case Mst:
            QCOMPARE(shown, QStringList({dialog("900001", cmd, "DataMST", "mst_ExecSQL", true)}));
            QCOMPARE(sLastError, QString());
            break;
        case Vlr:
            QCOMPARE(shown, QStringList({dialog("900001", "SQL Error on Command[2] : " + CR + m, "DataVLR",
                                                "vlr_ExecSQL", true)}));
            QCOMPARE(sLastError, m);
            break;
        case Rem:
            QCOMPARE(shown, QStringList({dialog("900001", cmd, "DataVLR", "rem_ExecSQL", true)}));
            QCOMPARE(sLastError, QString());
            break;
        case Til:
            QCOMPARE(shown, QStringList({dialog("900001", cmd, "DataTIL", "til_ExecSQL", true)}));
            QCOMPARE(sLastError, QString());
            break;
        case Con:
        // The control and config batches show a box instead of a dialog, with each CR in the
        // message turned into "\n".
        case Cfg: {
            const QString text = (b == Con ? QStringLiteral("SQL Error on ControlDB") : QStringLiteral("SQL Error on ConfigDB"))
                + CR + m;
            QCOMPARE(capture.Reports.size(), 1);
            QCOMPARE(capture.Reports[0].Kind, QString("box"));
            QCOMPARE(capture.Reports[0].Message, QString(text).replace(CR, "\n"));
            QCOMPARE(sLastError, QString());
            break;
        }
        }
    }

    // Whether the failed-batch file is written before or after the report:
    // the file is absent before the batch, so the report sees it only when
    // it was written first.
    void fileBeforeOrAfterTheReport_data()
    {
        QTest::addColumn<int>("batch");
        QTest::addColumn<bool>("fileFirst");
        QTest::newRow("cmn_ExecSQL: after") << int(Cmn) << false;
        QTest::newRow("mst_ExecSQL: before") << int(Mst) << true;
        QTest::newRow("vlr_ExecSQL: before") << int(Vlr) << true;
        QTest::newRow("rem_ExecSQL: before") << int(Rem) << true;
        QTest::newRow("til_ExecSQL: before") << int(Til) << true;
        QTest::newRow("con_ExecSQL: after") << int(Con) << false;
        QTest::newRow("cfg_ExecSQL: after") << int(Cfg) << false;
    }
    void fileBeforeOrAfterTheReport()
    {
        QFETCH(int, batch);
        QFETCH(bool, fileFirst);
        const Batch b = Batch(batch);
        QVERIFY(ConnectFor(b));
        const QString file = fx->SqlFile(kBatchFiles[b]);
        // The file is removed first, so FileExisted can only be true if the batch wrote it before
        // reporting.
        QFile::remove(file);
        // An empty mode appends to memSQL1 with " ;", which the batch reads with buffer number 1.
        sfg_AddSQL(QStringLiteral("INSERT INTO [NoSuchTable] VALUES (1)"), QString());
        ReportCapture capture(file);
        QVERIFY(!RunBatch(b, 1));
        QCOMPARE(capture.Reports.size(), 1);
        QCOMPARE(capture.Reports[0].FileExisted, fileFirst);
        QCOMPARE(FileBytes(file), QByteArray("INSERT INTO [NoSuchTable] VALUES (1) ;\r\n\r\n"));
    }

    // A failed-batch file that cannot be written (no "SQL" folder) raises out
    // of the failure actions; the actions after it do not run.
    void unwritableFileEndsTheFailureActions_data()
    {
        QTest::addColumn<int>("batch");
        QTest::addColumn<int>("reports");
        QTest::addColumn<QString>("lastError");
        const QString m = QStringLiteral("[FreeTDS][SQL Server]Invalid object name 'NoSuchTable'.");
        // Each tag lists what ran before the write failed; the expected report count and
        // sLastError follow from that order.
        QTest::newRow("cmn_ExecSQL: report, text, file") << int(Cmn) << 1 << m;
        QTest::newRow("mst_ExecSQL: file first") << int(Mst) << 0 << QString();
        QTest::newRow("vlr_ExecSQL: file first") << int(Vlr) << 0 << QString();
        QTest::newRow("rem_ExecSQL: text, file") << int(Rem) << 0 << m;
        QTest::newRow("til_ExecSQL: file first, text untouched") << int(Til) << 0 << kBefore;
        QTest::newRow("con_ExecSQL: box, file") << int(Con) << 1 << QString();
        QTest::newRow("cfg_ExecSQL: box, file") << int(Cfg) << 1 << QString();
    }
    void unwritableFileEndsTheFailureActions()
    {
        QFETCH(int, batch);
        QFETCH(int, reports);
        QFETCH(QString, lastError);
        const Batch b = Batch(batch);
        QVERIFY(ConnectFor(b));
        // With the SQL folder gone, the failed-batch file cannot be written.
        QVERIFY(QDir(sAppPath + "SQL").removeRecursively());
        sfg_AddSQL(QStringLiteral("INSERT INTO [Items] VALUES (1, N'a')"), QString());
        sfg_AddSQL(QStringLiteral("INSERT INTO [NoSuchTable] VALUES (1)"), QString());
        sLastError = kBefore;
        ReportCapture capture;
        // The write error leaves as Exception, yet the buffer is already emptied.
        QVERIFY_THROWS_EXCEPTION(Exception, RunBatch(b, 1));
        QCOMPARE(capture.Reports.size(), reports);
        QCOMPARE(sLastError, lastError);
        QVERIFY(memSQL1->IsEmpty());
        QCOMPARE(Count("Items"), 0);   // rolled back before
    }

    void secondStatementFailingKeepsNothingAndTheConnectionUsable()
    {
        // The second statement repeats key 1, so the server refuses it.
        QVERIFY(ConnectFor(Vlr));
        memSQL1->Add("INSERT INTO [Items] VALUES (1, N'a') ;");
        memSQL1->Add("INSERT INTO [Items] VALUES (1, N'duplicate') ;");
        memSQL1->Add("INSERT INTO [Items] VALUES (3, N'c') ;");
        ReportCapture capture;
        QVERIFY(!vData->vlr_ExecSQL(1));
        QCOMPARE(Count("Items"), 0);
        QVERIFY2(sLastError.contains("Violation of PRIMARY KEY"), qPrintable(sLastError));
        // The connection stays open and takes the next batch.
        sfg_AddSQL("INSERT INTO [Items] VALUES (4, N'd')", "NEW");
        QVERIFY(vData->vlr_ExecSQL(1));
        QCOMPARE(Count("Items"), 1);
    }

    // A batch whose one answer carries a great many messages (statements run
    // inside a procedure call, so that every message comes before the
    // answer's end): the failure's text holds every record once, in the order
    // the server sent them, a repeated one at its first place.
    void manyMessagesInOneAnswerAreKeptOnceEachInOrder()
    {
        // Far more messages than fit in one small read, so a reader that keeps only part of them
        // fails here.
        constexpr int kMessages = 2000;
        QVERIFY(ConnectFor(Cmn));
        QString inner = QStringLiteral("INSERT INTO [Items] VALUES (1, N'a');");
        QStringList expected;
        for (int i = 1; i <= kMessages; ++i) {
            const QString text = QStringLiteral("Message %1 of the batch, key value (%1).").arg(i);
            // Every message but the last has severity 10, which only informs; the last has 16,
            // which makes the batch fail.
            inner += QStringLiteral("RAISERROR('%1', %2, 1);").arg(text).arg(i == kMessages ? 16 : 10);
            // A repeat of message 7 in the middle must not appear a second time in the text.
            if (i == kMessages / 2)
                inner += QStringLiteral("RAISERROR('Message 7 of the batch, key value (7).', 10, 1);");
            expected.append(QStringLiteral("[FreeTDS][SQL Server]") + text);
        }
        // Quotes are doubled because the whole inner text goes inside an N'...' literal.
        inner.replace(QLatin1Char('\''), QStringLiteral("''"));
        sfg_AddSQL(QStringLiteral("EXEC sp_executesql N'") + inner + QLatin1Char('\''), QStringLiteral("NEW"));
        const QString file = fx->SqlFile(kBatchFiles[Cmn]);
        ReportCapture capture(file);

        QVERIFY(!cData->cmn_ExecSQL());
        QCOMPARE(Count("Items"), 0);
        const QString m = expected.join(CR);
        // The text is the messages joined by CR, so the piece count equals kMessages only if no
        // message was lost or repeated.
        QCOMPARE(sLastError.split(CR).size(), kMessages);
        QCOMPARE(sLastError, m);
        QCOMPARE(capture.Reports.size(), 1);
        QCOMPARE(capture.Reports[0].Message, CR + QStringLiteral("SQL Error on Command : ") + CR + m);
        // The file ends with the closing quote of the literal, then " ;" and the blank CRLF line.
        QVERIFY(FileBytes(file).endsWith("' ;\r\n\r\n"));
    }

    void bufferTwoIsChosenByAnyNumberButOne_data()
    {
        // Buffer number 1 picks memSQL1; 0, 2 and -1 pick memSQL2.
        QTest::addColumn<int>("memoNo");
        QTest::newRow("0") << 0;
        QTest::newRow("2") << 2;
        QTest::newRow("-1") << -1;
        QTest::newRow("1") << 1;
    }
    void bufferTwoIsChosenByAnyNumberButOne()
    {
        QFETCH(int, memoNo);
        QVERIFY(ConnectFor(Vlr));
        QVERIFY(ConnectFor(Con));
        memSQL1->Add("INSERT INTO [Items] VALUES (1, N'one') ;");
        memSQL2->Add("INSERT INTO [Items] VALUES (2, N'two') ;");
        // Only the chosen buffer runs, so exactly one row lands and the other buffer keeps its
        // line.
        QVERIFY(vData->vlr_ExecSQL(memoNo));
        TextBuffer *chosen = memoNo == 1 ? memSQL1 : memSQL2;
        TextBuffer *other = memoNo == 1 ? memSQL2 : memSQL1;
        QVERIFY(chosen->IsEmpty());
        QCOMPARE(other->Count(), 1);
        QCOMPARE(Count("Items"), 1);
        // The control database's batch takes the same buffer by the same rule.
        chosen->Add("INSERT INTO [Items] VALUES (5, N'five') ;");
        QVERIFY(cfgData->con_ExecSQL(memoNo));
        QVERIFY(chosen->IsEmpty());
        QCOMPARE(other->Count(), 1);
        QCOMPARE(Count("Items"), 2);
    }

    // Text with Latin, symbol and CJK characters is written through a batch and read back through
    // a query unchanged.
    void nonAsciiTextGoesBothWays()
    {
        QVERIFY(ConnectFor(Vlr));
        const QString name = QStringLiteral("Caf\u00e9 \u20ac \u4e2d\u6587 \u00df");
        sfg_AddSQL(QStringLiteral("INSERT INTO [Items] VALUES (9, N'%1')").arg(name), QString());
        QVERIFY(vData->vlr_ExecSQL(1));
        vData->vQuery1->SQL.Add(QStringLiteral("SELECT [Name] FROM [Items] WHERE [Name] = N'%1'").arg(name));
        vData->vQuery1->Open();
        QCOMPARE(vData->vQuery1->RecordCount(), 1);
        QCOMPARE(vData->vQuery1->FieldByName("Name").AsString(), name);
    }

    void droppedConnectionMidBatch()
    {
        // The second statement carries a marker comment. Failure there keeps no rows, writes both
        // lines to the file before the one 900001 report, and the report carries the client's
        // message.
        QVERIFY(ConnectFor(Til));
        const QString file = fx->SqlFile("SQLError-TIL.TXT");
        memSQL1->Add("INSERT INTO [Items] VALUES (1, N'a') ;");
        memSQL1->Add("/*tdsserver:drop*/ INSERT INTO [Items] VALUES (2, N'b') ;");
        ReportCapture capture(file);
        QVERIFY(!tData->til_ExecSQL());
        QCOMPARE(Count("Items"), 0);
        QCOMPARE(FileBytes(file), QByteArray("INSERT INTO [Items] VALUES (1, N'a') ;\r\n"
                                             "/*tdsserver:drop*/ INSERT INTO [Items] VALUES (2, N'b') ;\r\n\r\n"));
        QCOMPARE(capture.Reports.size(), 1);
        QCOMPARE(capture.Reports[0].ErrorNo, QString("900001"));
        QVERIFY(capture.Reports[0].FileExisted);
        QVERIFY2(capture.Reports[0].Message.startsWith(CR + "SQL Error on Command : " + CR + "[FreeTDS]"),
                 qPrintable(capture.Reports[0].Message));
        QVERIFY(memSQL1->IsEmpty());
    }

    void messageLookup()
    {
        // The lookup runs on the common connection.
        QVERIFY(cData->ConnectDB_Common());
        ReportCapture capture;
        sLastError = kBefore;
        sLastComment = kBefore;
        // The empty suite code becomes '' in the query, and the number is compared as quoted text.
        QVERIFY(sfg_GetErrorMessage(7));
        QCOMPARE(sLastError, QString("Seven's message"));
        QCOMPARE(sLastComment, QString("Seven's comment"));
        QCOMPARE(cData->vcQuery1->SQL.Lines(),
                 QStringList({"SELECT [ErrorNo], [Message], [Comment] ", " FROM vcErrorMessages WITH (NOLOCK) ",
                              " WHERE [Suite] = ''", " AND [ErrorNo] = '7'"}));
        // A quote in the suite code is doubled.
        sSuiteCode = QStringLiteral("A'B");
        QVERIFY(sfg_GetErrorMessage(7));
        QCOMPARE(cData->vcQuery1->SQL.Lines()[2], QString(" WHERE [Suite] = 'A''B'"));
        QCOMPARE(sLastError, QString("Quoted suite"));
        QCOMPARE(sLastComment, QString());
        sSuiteCode = QStringLiteral("A");
        // The negative number is looked up as '-12'.
        QVERIFY(sfg_GetErrorMessage(-12));
        QCOMPARE(sLastError, QString("Negative"));
        // A missing row: False, both texts empty, nothing shown.
        sLastError = kBefore;
        QVERIFY(!sfg_GetErrorMessage(8));
        QCOMPARE(sLastError, QString());
        QCOMPARE(sLastComment, QString());
        QVERIFY(!cData->vcQuery1->Active());
        QCOMPARE(capture.Reports.size(), 0);
    }

    // Without the message table, the lookup fails with a 999999 report under the name
    // Data.Win.ADODB, an empty routine, and the query left closed.
    void messageLookupWithoutTheTable()
    {
        SetValues(otherDb);
        QVERIFY(cData->ConnectDB_Common());
        ReportCapture capture;
        QVERIFY(!sfg_GetErrorMessage(7));
        QCOMPARE(capture.Reports.size(), 1);
        const ShownReport &r = capture.Reports[0];
        QCOMPARE(r.ErrorNo, QString("999999"));
        QCOMPARE(r.Message, CR + "SQL Error on Table: vcErrorMessages :-" + CR
                                + "[FreeTDS][SQL Server]Invalid object name 'vcErrorMessages'.");
        QCOMPARE(r.PrgName, QString("Data.Win.ADODB"));
        QCOMPARE(r.Routine, QString());
        QVERIFY(!cData->vcQuery1->Active());
    }

    // A number starting with & is looked up after the sign, so "&007" finds row 7, and the found
    // message and comment replace the caller's. A number not found, such as 8, keeps the caller's
    // message and leaves the comment empty. The number is shown as given.
    void reportWithAnAmpersandNumber()
    {
        QVERIFY(cData->ConnectDB_Common());
        ReportCapture capture;
        sfg_ShowError("&007", "the caller's message", "Prg", "Routine");
        QCOMPARE(capture.Reports.size(), 1);
        const ShownReport &r = capture.Reports[0];
        QCOMPARE(r.ErrorNo, QString("&007"));
        QCOMPARE(r.Message, CR + "Seven's message");
        QCOMPARE(r.Comment, CR + "Seven's comment");
        sfg_ShowError("&8", "the caller's message", "Prg", "Routine");
        QCOMPARE(capture.Reports.size(), 2);
        QCOMPARE(capture.Reports[1].Message, CR + "the caller's message");
        QCOMPARE(capture.Reports[1].Comment, CR);
    }

    void serverDate()
    {
        QVERIFY(cData->ConnectDB_Common());
        // The server date must equal the local date read before or after the call, which allows
        // for a day change during the call.
        const QDate before = QDate::currentDate();
        const QString today = sfg_GetServerDate();
        const QDate after = QDate::currentDate();
        QVERIFY2(QRegularExpression("^\\d{4}/\\d{2}/\\d{2}$").match(today).hasMatch(), qPrintable(today));
        const QDate serverDay = QDate::fromString(today, "yyyy/MM/dd");
        QVERIFY(serverDay == before || serverDay == after);
        // The query is closed again after reading, and its text is the single SELECT shown.
        QVERIFY(!cData->vcLoadQuery1->Active());
        QCOMPARE(cData->vcLoadQuery1->SQL.Lines(), QStringList({"SELECT current_timestamp as SDate"}));

        // sfg_GetServerDateAdd counts days from the server date and returns the same yyyy/MM/dd
        // form.
        QCOMPARE(sfg_GetServerDateAdd(0), today);
        QCOMPARE(sfg_GetServerDateAdd(-1), serverDay.addDays(-1).toString("yyyy/MM/dd"));
        // Day counts that end on the last of February and one day later,
        // from the server's own date, in a leap year and in a common year.
        for (int year : {2028, 2030}) {
            // 2028 has 29 February and 2030 has 28 February; one day past either gives 1 March.
            const QDate lastOfFebruary(year, 2, QDate(year, 2, 1).daysInMonth());
            const qint32 n = qint32(serverDay.daysTo(lastOfFebruary));
            QCOMPARE(sfg_GetServerDateAdd(n), QStringLiteral("%1/02/%2").arg(year).arg(lastOfFebruary.day()));
            QCOMPARE(sfg_GetServerDateAdd(n + 1), QStringLiteral("%1/03/01").arg(year));
        }
    }

    // With no connection the date reads "Not Found" after one report; the add then raises
    // EConvertError after showing a second report.
    void serverDateWithoutAConnection()
    {
        ReportCapture capture;
        QCOMPARE(sfg_GetServerDate(), QString("Not Found"));
        QCOMPARE(capture.Reports.size(), 1);
        QCOMPARE(capture.Reports[0].ErrorNo, QString("SFG-007"));
        QVERIFY(capture.Reports[0].Message.startsWith(CR + "Error reading GetServerDate" + CR + CR));
        QCOMPARE(capture.Reports[0].PrgName, QString("SysFuncGlobal"));
        QCOMPARE(capture.Reports[0].Routine, QString("sfg_GetServerDate"));
        QVERIFY_THROWS_EXCEPTION(EConvertError, sfg_GetServerDateAdd(1));
        QCOMPARE(capture.Reports.size(), 2);
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_MAIN(TestDBServer)
#include "tst_dbserver.moc"
