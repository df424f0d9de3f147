// The client's ODBC session through the real driver manager and FreeTDS:
// values read back with their types, text both ways in UTF-8, an error of a
// later statement of a command, connects that the server stalls or breaks
// (bounded by the login time-out), and the transaction state after a commit
// or rollback that raises.
#include "ColumnTypeRows.h"
#include "DataModule.h"
#include "ModuleFixture.h"
#include "ReportCapture.h"
#include "TestServer.h"
#include "WireFixture.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {
QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

class TestODBCSession : public QObject {
    Q_OBJECT
private:
    TestDatabase test;


    int Count(const QString &table)
    {
        const ADORows rows = test.session->Select(QStringLiteral("SELECT COUNT(*) AS N FROM [%1]").arg(table));
        return rows.Rows.isEmpty() ? -1 : rows.Rows[0].value(0).toInt();
    }

private slots:
    void initTestCase()
    {
        SET_UP_TEST_DATABASE(
            test, QStringLiteral("odbcsession"),
            {"CREATE TABLE [Items] ([Id] INT NOT NULL PRIMARY KEY, [Name] NVARCHAR(50) NULL)"});
    }

    void init()
    {
        if (test.session)
            test.session->Execute(QStringLiteral("DELETE FROM [Items]"));
    }

    void valuesComeBackWithTheirTypes_data()
    {
        AddColumnTypeRows();
        QTest::newRow("nvarchar") << "NVARCHAR(40)" << "N'Gr\u00fc\u00dfe \u20ac \u4e2d\u6587 \U0001F600'"
                                  << QVariant(QStringLiteral("Gr\u00fc\u00dfe \u20ac \u4e2d\u6587 \U0001F600"));
        QTest::newRow("long text") << "NVARCHAR(MAX)" << QStringLiteral("N'%1'").arg(QString(20000, QChar(0x00e9)))
                                   << QVariant(QString(20000, QChar(0x00e9)));
        QTest::newRow("null int") << "INT" << "NULL" << QVariant(QMetaType::fromType<int>(), nullptr);
        QTest::newRow("null text") << "NVARCHAR(20)" << "NULL" << QVariant(QMetaType::fromType<QString>(), nullptr);
        QTest::newRow("null datetime") << "DATETIME" << "NULL"
                                       << QVariant(QMetaType::fromType<QDateTime>(), nullptr);
    }
    void valuesComeBackWithTheirTypes()
    {
        QFETCH(QString, type);
        QFETCH(QString, literal);
        QFETCH(QVariant, expected);
        QString error;
        QVERIFY2(runTestSql(*test.session, {QStringLiteral("IF OBJECT_ID(N'dbo.Types', N'U') IS NOT NULL DROP TABLE [dbo].[Types]"),
                                  QStringLiteral("CREATE TABLE [Types] ([V] %1 NULL)").arg(type),
                                  QStringLiteral("INSERT INTO [Types] VALUES (%1)").arg(literal)},
                            &error),
                 qPrintable(error));
        const ADORows rows = test.session->Select(QStringLiteral("SELECT [V] FROM [Types]"));
        QCOMPARE(rows.Names, QStringList({"V"}));
        QCOMPARE(rows.Rows.size(), 1);
        const QVariant v = rows.Rows[0].value(0);
        QCOMPARE(v.metaType(), expected.metaType());
        QCOMPARE(v.isNull(), expected.isNull());
        if (!expected.isNull())
            QCOMPARE(v, expected);
    }

    // An empty text is a value, not NULL. (The test server keeps an empty
    // text in a column as NULL, so it comes from a literal here.)
    void emptyTextIsNotNull()
    {
        const ADORows rows = test.session->Select(QStringLiteral("SELECT N'' AS V"));
        QCOMPARE(rows.Rows.size(), 1);
        QVERIFY(!rows.Rows[0].value(0).isNull());
        QCOMPARE(rows.Rows[0].value(0), QVariant(QString()));
    }

    // Text beyond ASCII leaves and comes back whole: in the command, in a
    // value and in the server's message (login values: tst_odbcwire).
    void nonAsciiTextBothWays()
    {
        const QString name = QStringLiteral("Caf\u00e9 \u20ac \u4e2d\u6587 \u00df \U0001F600");
        test.session->Execute(QStringLiteral("INSERT INTO [Items] VALUES (1, N'%1')").arg(name));
        ADORows rows = test.session->Select(QStringLiteral("SELECT [Name] FROM [Items] WHERE [Name] = N'%1'").arg(name));
        QCOMPARE(rows.Names, QStringList({QStringLiteral("Name")}));
        QCOMPARE(rows.Rows.size(), 1);
        QCOMPARE(rows.Rows[0].value(0).toString(), name);
        try {
            test.session->Execute(QStringLiteral("INSERT INTO [T\u00e4ble \u20ac] VALUES (1)"));
            QFAIL("no error");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), QStringLiteral("[FreeTDS][SQL Server]Invalid object name 'T\u00e4ble \u20ac'."));
        }
    }

    // Every result of a command is read: an error of a later statement is
    // raised, and the statements before it have run.
    void laterStatementErrorsAreRaised()
    {
        const QString bad = QStringLiteral("INSERT INTO [NoSuchTable] VALUES (2)");
        const QString message = QStringLiteral("[FreeTDS][SQL Server]Invalid object name 'NoSuchTable'.");
        try {
            test.session->Execute(QStringLiteral("INSERT INTO [Items] VALUES (1, N'a') ;\r\nSELECT 1 AS A ;\r\n") + bad);
            QFAIL("no error");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), message);
        }
        QCOMPARE(Count("Items"), 1);
        try {
            test.session->Select(QStringLiteral("SELECT [Id] FROM [Items] ;\r\n") + bad);
            QFAIL("no error");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), message);
        }
        QVERIFY_THROWS_EXCEPTION(Exception, test.session->Select(QStringLiteral("DELETE FROM [Items] WHERE [Id] = 0")));
        // The session goes on.
        QCOMPARE(test.session->Select(QStringLiteral("SELECT 1 AS A ;\r\nSELECT 2 AS B")).Names, QStringList({"A"}));
    }

    // A server that stalls or closes during the login: the connect ends
    // within the string's time-out and a few seconds, with the driver's text.
    void connectsAreBounded_data()
    {
        QTest::addColumn<QString>("mode");
        for (const char *mode : {"silent", "prelogin-stall", "login-stall", "login-close"})
            QTest::newRow(mode) << mode;
    }
    void connectsAreBounded()
    {
        QFETCH(QString, mode);
        WireFixture wire(mode);
        QVERIFY2(wire.Started(), qPrintable(wire.Error()));
        TADOConnection c;
        c.ConnectionString = sfg_BuildConnStr(QStringLiteral("SQLOLEDB.1"), QStringLiteral("127.0.0.1,%1").arg(wire.Port()),
                                              QStringLiteral("master"), test.server.user, test.server.password)
                                 .replace(QLatin1String("Connection Timeout=60;"), QLatin1String("Connection Timeout=2;"));
        QVERIFY(c.ConnectionString.contains("Connection Timeout=2;"));
        QElapsedTimer timer;
        timer.start();
        try {
            c.Open();
            QFAIL("opened");
        } catch (const Exception &e) {
            QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
            QVERIFY2(e.Message().startsWith(QLatin1String("[FreeTDS][SQL Server]")), qPrintable(e.Message()));
            qInfo("%s after %lld ms: %s", qPrintable(mode), timer.elapsed(), qPrintable(e.Message()));
        }
        QVERIFY(!c.Connected());
    }

    // A batch that ends its own transaction makes the commit raise. The
    // batch is in its file, the error reaches the caller, and the connection
    // takes the next batch as usual.
    void failedCommitThenAnOrdinaryBatch()
    {
        if (qEnvironmentVariable("TDSSERVER_TDS_VERSION") == QLatin1String("7.1"))
            QSKIP("before TDS 7.2 the driver's commit does not fail without a transaction");
        ModuleFixture fx;
        sCommonConnector = QStringLiteral("SQLOLEDB.1");
        sCommonHost = test.server.address();
        sCommonDBName = test.name;
        sCommonUser = test.server.user;
        sCommonPswd = test.server.password;
        QVERIFY(cData->ConnectDB_Common());
        const QString file = fx.SqlFile(QStringLiteral("SQLError-Common.TXT"));
        sfg_AddSQL(QStringLiteral("INSERT INTO [Items] VALUES (1, N'a')"), QString());
        sfg_AddSQL(QStringLiteral("ROLLBACK"), QString());
        ReportCapture capture;
        try {
            cData->cmn_ExecSQL();
            QFAIL("the commit did not raise");
        } catch (const Exception &e) {
            QVERIFY2(e.Message().contains("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."),
                     qPrintable(e.Message()));
        }
        QCOMPARE(capture.Reports.size(), 0);
        QVERIFY(memSQL1->IsEmpty());
        QCOMPARE(FileBytes(file), QByteArray("INSERT INTO [Items] VALUES (1, N'a') ;\r\nROLLBACK ;\r\n\r\n"));
        QVERIFY(!cData->VelorinCommon->InTransaction());
        QVERIFY(cData->VelorinCommon->Connected());
        QCOMPARE(Count("Items"), 0);

        sfg_AddSQL(QStringLiteral("INSERT INTO [Items] VALUES (2, N'b')"), QString());
        sfg_AddSQL(QStringLiteral("INSERT INTO [Items] VALUES (3, N'c')"), QString());
        QVERIFY(cData->cmn_ExecSQL());
        QCOMPARE(Count("Items"), 2);
        QVERIFY(!cData->VelorinCommon->InTransaction());

        // A failing batch that has rolled back itself: the rollback finds
        // nothing left to do, and the failure actions run as usual.
        sfg_AddSQL(QStringLiteral("INSERT INTO [Items] VALUES (4, N'd')"), QString());
        sfg_AddSQL(QStringLiteral("ROLLBACK"), QString());
        sfg_AddSQL(QStringLiteral("INSERT INTO [NoSuchTable] VALUES (5)"), QString());
        QVERIFY(!cData->cmn_ExecSQL());
        QCOMPARE(capture.Reports.size(), 1);
        QCOMPARE(capture.Reports[0].ErrorNo, QString("900002"));
        QVERIFY(FileBytes(file).startsWith("INSERT INTO [Items] VALUES (4, N'd') ;\r\nROLLBACK ;\r\n"));
        sfg_AddSQL(QStringLiteral("INSERT INTO [Items] VALUES (6, N'f')"), QString());
        QVERIFY(cData->cmn_ExecSQL());
        QCOMPARE(Count("Items"), 3);
    }

    // The session's own transaction rules.
    void transactionStateFollowsTheSession()
    {
        QVERIFY(!test.session->InTransaction());
        test.session->BeginTrans();
        QVERIFY(test.session->InTransaction());
        test.session->Execute(QStringLiteral("INSERT INTO [Items] VALUES (1, N'a')"));
        test.session->RollbackTrans();
        QVERIFY(!test.session->InTransaction());
        QCOMPARE(Count("Items"), 0);
        test.session->BeginTrans();
        test.session->Execute(QStringLiteral("INSERT INTO [Items] VALUES (1, N'a')"));
        test.session->CommitTrans();
        QVERIFY(!test.session->InTransaction());
        QCOMPARE(Count("Items"), 1);
        // Autocommit again: a statement on its own stays.
        test.session->Execute(QStringLiteral("INSERT INTO [Items] VALUES (2, N'b')"));
        QCOMPARE(Count("Items"), 2);
    }

    void cleanupTestCase() { test.session.reset(); }
};

QTEST_MAIN(TestODBCSession)
#include "tst_odbcsession.moc"
