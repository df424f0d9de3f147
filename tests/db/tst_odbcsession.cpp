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
#include "platform/db/ADO.h"
#include "platform/text/FormatSettings.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {
// Reads the whole file, or gives the marker text `<missing>` when it cannot be opened, so a
// missing file shows up as that text in a failed byte comparison rather than as an empty array.
QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

// QtTest runs the private slots in declaration order: initTestCase once, init before every test
// function and every data row, and cleanupTestCase at the end. All of them share one database and
// session through `test`.
class TestODBCSession : public QObject {
    Q_OBJECT
private:
    // Holds the server, the database name and the open session. Set up in initTestCase and shared
    // by every test, so each test's rows stay in `[Items]` until the next init clears them.
    TestDatabase test;


    // Returns the table's row count, or -1 when no row comes back, so a failed count never looks
    // like an empty table. The name goes into brackets unescaped, which suits only the fixed names
    // passed here.
    int Count(const QString &table)
    {
        const ADORows rows = test.session->Select(QStringLiteral("SELECT COUNT(*) AS N FROM [%1]").arg(table));
        return rows.Rows.isEmpty() ? -1 : rows.Rows[0].value(0).toInt();
    }

private slots:
    void initTestCase()
    {
        // Creates the `odbcsession` database with the `[Items]` table that the transaction, count
        // and text tests write to.
        SET_UP_TEST_DATABASE(
            test, QStringLiteral("odbcsession"),
            {"CREATE TABLE [Items] ([Id] INT NOT NULL PRIMARY KEY, [Name] NVARCHAR(50) NULL)"});
    }

    void init()
    {
        // The session may be unset if setup failed. Clearing `[Items]` before each row lets tests
        // insert Id 1 again and compare counts from zero.
        if (test.session)
            test.session->Execute(QStringLiteral("DELETE FROM [Items]"));
    }

    void valuesComeBackWithTheirTypes_data()
    {
        // The rows below use the same three columns as the shared rows: the SQL type, the literal
        // inserted and the expected QVariant.
        AddColumnTypeRows();
        // Exact numbers come back as TBcd holding the decimal text, so "12.34" is compared digit
        // for digit rather than as a double.
        QTest::newRow("money") << "MONEY" << "12.34" << QVariant::fromValue(TBcd{QStringLiteral("12.34")});
        QTest::newRow("decimal") << "DECIMAL(10,2)" << "-1234.5" << QVariant::fromValue(TBcd{QStringLiteral("-1234.5")});
        // REAL comes back as a float QVariant; the type check in the test rejects a double even
        // when the value matches.
        QTest::newRow("real") << "REAL" << "2.5" << QVariant(2.5f);
        // Includes a character outside the Basic Multilingual Plane, so a UTF-16 surrogate pair
        // must survive the round trip.
        QTest::newRow("nvarchar") << "NVARCHAR(40)" << "N'Gr\u00fc\u00dfe \u20ac \u4e2d\u6587 \U0001F600'"
                                  << QVariant(QStringLiteral("Gr\u00fc\u00dfe \u20ac \u4e2d\u6587 \U0001F600"));
        // 20000 copies of U+00E9 make 40000 bytes in UTF-16, a long value that must come back
        // whole.
        QTest::newRow("long text") << "NVARCHAR(MAX)" << QStringLiteral("N'%1'").arg(QString(20000, QChar(0x00e9)))
                                   << QVariant(QString(20000, QChar(0x00e9)));
        // A NULL still carries the column's type: the test checks the type and nullness separately
        // and compares the value only when it is not null.
        QTest::newRow("null int") << "INT" << "NULL" << QVariant(QMetaType::fromType<int>(), nullptr);
        QTest::newRow("null text") << "NVARCHAR(20)" << "NULL" << QVariant(QMetaType::fromType<QString>(), nullptr);
        QTest::newRow("null datetime") << "DATETIME" << "NULL"
                                       << QVariant(QMetaType::fromType<QDateTime>(), nullptr);
        QTest::newRow("null decimal") << "DECIMAL(19,4)" << "NULL" << QVariant(QMetaType::fromType<TBcd>(), nullptr);
        // An empty text is a value, not NULL.
        QTest::newRow("empty nvarchar") << "NVARCHAR(20)" << "N''" << QVariant(QString(""));
        // An empty VARCHAR also comes back as an empty QString, not as NULL or as bytes.
        QTest::newRow("empty varchar") << "VARCHAR(20)" << "''" << QVariant(QString(""));
        QTest::newRow("empty nvarchar(max)") << "NVARCHAR(MAX)" << "N''" << QVariant(QString(""));
    }
    void valuesComeBackWithTheirTypes()
    {
        QFETCH(QString, type);
        QFETCH(QString, literal);
        QFETCH(QVariant, expected);
        QString error;
        // Drops and recreates `[Types]` for each row, so the column has that row's type and holds
        // exactly one value. runTestSql fills `error`, which becomes the failure text.
        QVERIFY2(runTestSql(*test.session, {QStringLiteral("IF OBJECT_ID(N'dbo.Types', N'U') IS NOT NULL DROP TABLE [dbo].[Types]"),
                                  QStringLiteral("CREATE TABLE [Types] ([V] %1 NULL)").arg(type),
                                  QStringLiteral("INSERT INTO [Types] VALUES (%1)").arg(literal)},
                            &error),
                 qPrintable(error));
        const ADORows rows = test.session->Select(QStringLiteral("SELECT [V] FROM [Types]"));
        QCOMPARE(rows.Names, QStringList({"V"}));
        QCOMPARE(rows.Rows.size(), 1);
        const QVariant v = rows.Rows[0].value(0);
        // The type is checked before the value, so a MONEY read back as a double fails here even
        // if it equals 12.34.
        QCOMPARE(v.metaType(), expected.metaType());
        QCOMPARE(v.isNull(), expected.isNull());
        if (!expected.isNull())
            QCOMPARE(v, expected);
    }

    // Numbers read back and written as text (TField::AsString) under the
    // process's decimal separator: exact numbers with every digit and no
    // exponent, floats with 15 (REAL: 7) significant digits.
    void numbersAsText_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");   // what Value.toDouble() gives
        // Thirty-eight nines is the largest value DECIMAL(38,0) holds.
        const QString nines38(38, u'9');
        // MONEY's limits keep all four decimals in the text. The double column holds only the
        // nearest double of the same constant.
        QTest::newRow("largest MONEY") << "MONEY" << "922337203685477.5807" << "." << "922337203685477.5807"
                                       << 922337203685477.5807;
        QTest::newRow("smallest MONEY") << "MONEY" << "-922337203685477.5808" << "." << "-922337203685477.5808"
                                        << -922337203685477.5808;
        QTest::newRow("MONEY whole") << "MONEY" << "3" << "." << "3" << 3.0;
        QTest::newRow("MONEY cents, decimal comma") << "MONEY" << "12.34" << "," << "12,34" << 12.34;
        QTest::newRow("largest SMALLMONEY") << "SMALLMONEY" << "214748.3647" << "." << "214748.3647" << 214748.3647;
        QTest::newRow("smallest SMALLMONEY") << "SMALLMONEY" << "-214748.3648" << "." << "-214748.3648"
                                             << -214748.3648;
        QTest::newRow("DECIMAL(38,0) 38 nines") << "DECIMAL(38,0)" << nines38 << "." << nines38 << 1e38;
        QTest::newRow("DECIMAL(38,0) negative") << "DECIMAL(38,0)" << "-" + nines38 << "." << "-" + nines38 << -1e38;
        QTest::newRow("DECIMAL(19,0) 19 digits") << "DECIMAL(19,0)" << "1234567890123456789" << "."
                                                 << "1234567890123456789" << 1234567890123456789.0;
        QTest::newRow("DECIMAL(19,0) no exponent") << "DECIMAL(19,0)" << "1000000000000000" << "."
                                                   << "1000000000000000" << 1e15;
        QTest::newRow("DECIMAL(19,4) every digit") << "DECIMAL(19,4)" << "123456789012345.6789" << "."
                                                   << "123456789012345.6789" << 123456789012345.6789;
        QTest::newRow("DECIMAL(19,4) trailing zeros dropped") << "DECIMAL(19,4)" << "12.5" << "."
                                                              << "12.5" << 12.5;
        QTest::newRow("DECIMAL(19,4) smallest step, negative") << "DECIMAL(19,4)" << "-0.0001" << ","
                                                               << "-0,0001" << -0.0001;
        QTest::newRow("NUMERIC(10,2) negative") << "NUMERIC(10,2)" << "-1234.5" << "." << "-1234.5" << -1234.5;
        QTest::newRow("DECIMAL zero") << "DECIMAL(19,4)" << "0" << "." << "0" << 0.0;
        QTest::newRow("MONEY NULL") << "MONEY" << "NULL" << "." << "" << 0.0;
        QTest::newRow("DECIMAL NULL") << "DECIMAL(38,0)" << "NULL" << "." << "" << 0.0;
        QTest::newRow("FLOAT 1.5E300") << "FLOAT" << "1.5E300" << "." << "1.5E300" << 1.5e300;
        QTest::newRow("FLOAT 0.1") << "FLOAT" << "0.1" << "." << "0.1" << 0.1;
        QTest::newRow("FLOAT 0.1, decimal comma") << "FLOAT" << "0.1" << "," << "0,1" << 0.1;
        QTest::newRow("FLOAT 1E-10") << "FLOAT" << "1E-10" << "." << "1E-10" << 1e-10;
        QTest::newRow("FLOAT 0.00001 stays fixed") << "FLOAT" << "0.00001" << "." << "0.00001" << 0.00001;
        // Eighteen digits exceed 15 significant digits, so the text switches to an exponent:
        // 1.23456789012345|678 rounds to 1.23456789012346E17.
        QTest::newRow("FLOAT 18 digits") << "FLOAT" << "123456789012345678" << "." << "1.23456789012346E17"
                                         << 123456789012345678.0;
        // Exactly 15 significant digits still fit, so the text stays fixed with no exponent.
        QTest::newRow("FLOAT 15 digits stay fixed") << "FLOAT" << "999999999999999" << "." << "999999999999999"
                                                    << 999999999999999.0;
        QTest::newRow("FLOAT negative") << "FLOAT" << "-2.5" << "." << "-2.5" << -2.5;
        QTest::newRow("FLOAT zero") << "FLOAT" << "0" << "." << "0" << 0.0;
        QTest::newRow("FLOAT NULL") << "FLOAT" << "NULL" << "." << "" << 0.0;
        // The float nearest 0.1, widened to double, is not 0.1; the text still reads "0.1" because
        // REAL prints 7 significant digits.
        QTest::newRow("REAL 0.1") << "REAL" << "0.1" << "." << "0.1" << double(0.1f);
        // A float cannot hold 16777217, so it stores 16777216. To 7 digits 1.6777216 rounds to
        // 1.677722, giving "1.677722E7".
        QTest::newRow("REAL 8 digits") << "REAL" << "16777217" << "." << "1.677722E7" << 16777216.0;
        QTest::newRow("REAL negative") << "REAL" << "-1.5" << "." << "-1.5" << -1.5;
    }
    void numbersAsText()
    {
        QFETCH(QString, type);
        QFETCH(QString, literal);
        QFETCH(QString, separator);
        QFETCH(QString, text);
        QFETCH(double, number);
        QString error;
        QVERIFY2(runTestSql(*test.session, {QStringLiteral("IF OBJECT_ID(N'dbo.Numbers', N'U') IS NOT NULL DROP TABLE [dbo].[Numbers]"),
                                            QStringLiteral("CREATE TABLE [Numbers] ([V] %1 NULL)").arg(type),
                                            QStringLiteral("INSERT INTO [Numbers] VALUES (%1)").arg(literal)},
                            &error),
                 qPrintable(error));
        ADORows rows;
        // Turns an exception from the read into a test failure carrying the driver's message,
        // rather than letting it escape the slot.
        try {
            rows = test.session->Select(QStringLiteral("SELECT [V] FROM [Numbers]"));
        } catch (const Exception &e) {
            QFAIL(qPrintable(e.Message()));
        }
        QCOMPARE(rows.Rows.size(), 1);
        // DecimalSeparator is process-wide. It is restored before any QCOMPARE, because a failing
        // compare returns at once and would leave the row's separator set for the tests after it.
        const QChar savedSeparator = FormatSettings.DecimalSeparator;
        FormatSettings.DecimalSeparator = separator.at(0);
        const QString got = TField(QStringLiteral("V"), rows.Rows[0].value(0)).AsString();
        FormatSettings.DecimalSeparator = savedSeparator;
        QCOMPARE(got, text);
        QCOMPARE(rows.Rows[0].value(0).toDouble(), number);
    }

    // Text beyond ASCII leaves and comes back whole: in the command, in a
    // value and in the server's message (login values: tst_odbcwire).
    void nonAsciiTextBothWays()
    {
        // Mixes Latin-1, the euro sign, CJK and a non-BMP emoji, covering one-, two-, three- and
        // four-byte UTF-8 forms.
        const QString name = QStringLiteral("Caf\u00e9 \u20ac \u4e2d\u6587 \u00df \U0001F600");
        test.session->Execute(QStringLiteral("INSERT INTO [Items] VALUES (1, N'%1')").arg(name));
        // Filters on the same literal, so the server must have compared the text as stored rather
        // than merely returned it.
        ADORows rows = test.session->Select(QStringLiteral("SELECT [Name] FROM [Items] WHERE [Name] = N'%1'").arg(name));
        QCOMPARE(rows.Names, QStringList({QStringLiteral("Name")}));
        QCOMPARE(rows.Rows.size(), 1);
        QCOMPARE(rows.Rows[0].value(0).toString(), name);
        try {
            // The table name is non-ASCII and does not exist, so the server's error message must
            // carry that name back intact.
            test.session->Execute(QStringLiteral("INSERT INTO [T\u00e4ble \u20ac] VALUES (1)"));
            QFAIL("no error");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), QStringLiteral("[FreeTDS][SQL Server]Invalid object name 'T\u00e4ble \u20ac'."));
        }
    }

    // A command held in UTF-8 means the same on every connection: the bytes
    // go to the driver as they stand only where its client character set is
    // UTF-8, else the text is sent as UTF-16. Its error reads as the wide
    // command's does.
    void utf8CommandsMeanTheSameOnEveryCharset_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::newRow("UTF-8") << "UTF-8";
        QTest::newRow("utf8, any case") << "utf8";
        QTest::newRow("ISO-8859-1") << "ISO-8859-1";
        // An empty charset leaves the connection string with no ClientCharset item at all.
        QTest::newRow("none named") << "";
    }

    void utf8CommandsMeanTheSameOnEveryCharset()
    {
        QFETCH(QString, charset);
        // Rebuilds the test's connection string with any ClientCharset removed, then adds the
        // row's value, so each row connects under exactly one setting.
        ConnStrItems items = ParseConnString(testConnectionString(test.name), ConnStrSyntax::Odbc);
        items.removeIf([](const ConnStrItem &item) { return item.Name == QLatin1String("ClientCharset"); });
        if (!charset.isEmpty())
            items.append({QStringLiteral("ClientCharset"), charset});
        // A second session opened with the row's charset. The value is read back through
        // `test.session`, so the stored text is checked independently of the connection that wrote
        // it.
        auto session = NewODBCSession();
        session->Open(JoinConnString(items, ConnStrSyntax::Odbc), 10);
        const QString name = QStringLiteral("Caf\u00e9 \u20ac \u4e2d\u6587 \u00df \U0001F600");
        session->ExecuteUtf8(QStringLiteral("INSERT INTO [Items] VALUES (1, N'%1') ;\r\n").arg(name).toUtf8());
        const ADORows rows = test.session->Select(QStringLiteral("SELECT [Name] FROM [Items] WHERE [Id] = 1"));
        QCOMPARE(rows.Rows.size(), 1);
        QCOMPARE(rows.Rows[0].value(0).toString(), name);
        try {
            session->ExecuteUtf8(QStringLiteral("INSERT INTO [T\u00e4ble \u20ac] VALUES (1)").toUtf8());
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
            // Three statements in one command. The insert runs, the SELECT yields a result set
            // that must be read past, and only the third statement fails.
            test.session->Execute(QStringLiteral("INSERT INTO [Items] VALUES (1, N'a') ;\r\nSELECT 1 AS A ;\r\n") + bad);
            QFAIL("no error");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), message);
        }
        // The count of 1 shows the statement before the failing one ran and stayed.
        QCOMPARE(Count("Items"), 1);
        try {
            // Select also reads past its first result set and raises the later statement's error.
            test.session->Select(QStringLiteral("SELECT [Id] FROM [Items] ;\r\n") + bad);
            QFAIL("no error");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), message);
        }
        // A Select whose statement returns no result set raises.
        QVERIFY_THROWS_EXCEPTION(Exception, test.session->Select(QStringLiteral("DELETE FROM [Items] WHERE [Id] = 0")));
        // The session goes on.
        QCOMPARE(test.session->Select(QStringLiteral("SELECT 1 AS A ;\r\nSELECT 2 AS B")).Names, QStringList({"A"}));
    }

    // A server that stalls or closes during the login: the connect ends
    // within the string's time-out and a few seconds, with the driver's text.
    void connectsAreBounded_data()
    {
        QTest::addColumn<QString>("mode");
        // Each mode names how WireFixture's listener misbehaves during the login.
        for (const char *mode : {"silent", "prelogin-stall", "login-stall", "login-close"})
            QTest::newRow(mode) << mode;
    }
    void connectsAreBounded()
    {
        QFETCH(QString, mode);
        // Starts a local listener acting out the row's mode; `Port()` is where the connection is
        // aimed.
        WireFixture wire(mode);
        QVERIFY2(wire.Started(), qPrintable(wire.Error()));
        TADOConnection c;
        // Builds the connection string with the usual builder, then shortens its 60-second
        // time-out to 2 seconds.
        c.ConnectionString = sfg_BuildConnStr(QStringLiteral("SQLOLEDB.1"), QStringLiteral("127.0.0.1,%1").arg(wire.Port()),
                                              QStringLiteral("master"), test.server.user, test.server.password)
                                 .replace(QLatin1String("Connection Timeout=60;"), QLatin1String("Connection Timeout=2;"));
        // replace does nothing when the text is absent. Without this check a changed builder would
        // silently run with 60 seconds, and the 10-second bound below would fail for an unclear
        // reason.
        QVERIFY(c.ConnectionString.contains("Connection Timeout=2;"));
        QElapsedTimer timer;
        timer.start();
        try {
            c.Open();
            QFAIL("opened");
        } catch (const Exception &e) {
            // 10000 ms is the 2-second time-out plus a margin for the driver's own steps.
            QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
            QVERIFY2(e.Message().startsWith(QLatin1String("[FreeTDS][SQL Server]")), qPrintable(e.Message()));
            qInfo("%s after %lld ms: %s", qPrintable(mode), timer.elapsed(), qPrintable(e.Message()));
        }
        // A failed Open must leave the connection closed.
        QVERIFY(!c.Connected());
    }

    // A batch that ends its own transaction makes the commit raise. The
    // batch is in its file, the error reaches the caller, and the connection
    // takes the next batch as usual.
    void failedCommitThenAnOrdinaryBatch()
    {
        // Under TDS 7.1 the commit below would not raise, so the test cannot run there.
        if (qEnvironmentVariable("TDSSERVER_TDS_VERSION") == QLatin1String("7.1"))
            QSKIP("before TDS 7.2 the driver's commit does not fail without a transaction");
        ModuleFixture fx;
        // These globals are read by ConnectDB_Common, so they must be set before the connect call.
        sCommonConnector = QStringLiteral("SQLOLEDB.1");
        sCommonHost = test.server.address();
        sCommonDBName = test.name;
        sCommonUser = test.server.user;
        sCommonPswd = test.server.password;
        QVERIFY(cData->ConnectDB_Common());
        // The path where cmn_ExecSQL writes each batch. The byte comparisons below read it back.
        const QString file = fx.SqlFile(QStringLiteral("SQLError-Common.TXT"));
        sfg_AddSQL(QStringLiteral("INSERT INTO [Items] VALUES (1, N'a')"), QString());
        // The ROLLBACK inside the batch ends the transaction that cmn_ExecSQL wraps around it, so
        // its own commit finds no transaction.
        sfg_AddSQL(QStringLiteral("ROLLBACK"), QString());
        // Collects the reports raised during the calls. A commit error is expected to reach the
        // caller as an exception, not as a report.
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
        // Each statement is written with " ;\r\n" after it, followed by one blank line.
        QCOMPARE(FileBytes(file), QByteArray("INSERT INTO [Items] VALUES (1, N'a') ;\r\nROLLBACK ;\r\n\r\n"));
        QVERIFY(!cData->VelorinCommon->InTransaction());
        QVERIFY(cData->VelorinCommon->Connected());
        // The batch's own ROLLBACK undid the insert of Id 1, so the table is empty.
        QCOMPARE(Count("Items"), 0);

        sfg_AddSQL(QStringLiteral("INSERT INTO [Items] VALUES (2, N'b')"), QString());
        sfg_AddSQL(QStringLiteral("INSERT INTO [Items] VALUES (3, N'c')"), QString());
        // The same connection takes an ordinary batch and commits both rows.
        QVERIFY(cData->cmn_ExecSQL());
        QCOMPARE(Count("Items"), 2);
        QVERIFY(!cData->VelorinCommon->InTransaction());

        // A failing batch that has rolled back itself: the rollback finds
        // nothing left to do, and the failure actions run as usual.
        sfg_AddSQL(QStringLiteral("INSERT INTO [Items] VALUES (4, N'd')"), QString());
        sfg_AddSQL(QStringLiteral("ROLLBACK"), QString());
        sfg_AddSQL(QStringLiteral("INSERT INTO [NoSuchTable] VALUES (5)"), QString());
        // The failing third statement makes cmn_ExecSQL return false and raise exactly one report.
        QVERIFY(!cData->cmn_ExecSQL());
        QCOMPARE(capture.Reports.size(), 1);
        QCOMPARE(capture.Reports[0].ErrorNo, QString("900002"));
        // The file begins with the batch's first two statements as they were queued.
        QVERIFY(FileBytes(file).startsWith("INSERT INTO [Items] VALUES (4, N'd') ;\r\nROLLBACK ;\r\n"));
        sfg_AddSQL(QStringLiteral("INSERT INTO [Items] VALUES (6, N'f')"), QString());
        QVERIFY(cData->cmn_ExecSQL());
        // Ids 2, 3 and 6 remain; Id 4 was rolled back by the batch itself.
        QCOMPARE(Count("Items"), 3);
    }

    // The session's own transaction rules.
    void transactionStateFollowsTheSession()
    {
        // init only deletes rows, so a session left in autocommit starts each test outside a
        // transaction.
        QVERIFY(!test.session->InTransaction());
        test.session->BeginTrans();
        QVERIFY(test.session->InTransaction());
        test.session->Execute(QStringLiteral("INSERT INTO [Items] VALUES (1, N'a')"));
        // The rollback undoes the insert, so the count is 0 and Id 1 can be inserted again.
        test.session->RollbackTrans();
        QVERIFY(!test.session->InTransaction());
        QCOMPARE(Count("Items"), 0);
        test.session->BeginTrans();
        test.session->Execute(QStringLiteral("INSERT INTO [Items] VALUES (1, N'a')"));
        // After the commit the row stays, and the session leaves the transaction.
        test.session->CommitTrans();
        QVERIFY(!test.session->InTransaction());
        QCOMPARE(Count("Items"), 1);
        // Autocommit again: a statement on its own stays.
        test.session->Execute(QStringLiteral("INSERT INTO [Items] VALUES (2, N'b')"));
        QCOMPARE(Count("Items"), 2);
    }

    // Releases the shared session before the test program ends.
    void cleanupTestCase() { test.session.reset(); }
};

// Generates main for this test class. The moc include supplies the Q_OBJECT code for a class
// declared in a .cpp file.
QTEST_MAIN(TestODBCSession)
#include "tst_odbcsession.moc"
