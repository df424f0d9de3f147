// What reaches the server through the whole client (the modules, the
// connection strings, the driver manager and FreeTDS): the login values
// exactly as given, ".dsn" in them included; one connect road costing two
// logins and nothing else; a batch of ten thousand statements as one SQL
// batch inside one transaction. The logins come from a recording proxy in
// front of the test server, the rest from the test server's own log.
//
// The host "sql.dsnet.example" resolves to 127.0.0.1 only in the hosts file
// that CTest gives this test (tests/support/with-hosts.sh); where the system
// allows no private hosts file, that case is skipped.
#include "DataCMN.h"
#include "DataMST.h"
#include "ModuleFixture.h"
#include "ReportCapture.h"
#include "TestServer.h"
#include "WireFixture.h"

#include <QHostInfo>
#include <QRegularExpression>
#include <QtTest>

namespace {
const QString kConnector = QStringLiteral("SQLOLEDB.1");
const QString kDsnHost = QStringLiteral("sql.dsnet.example");

// The lines of the test server's log that belong to the sessions of a login.
QStringList SessionLines(const QString &logPath, const QString &user)
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no log at %1>").arg(logPath)};
    static const QRegularExpression line(QStringLiteral("^\\S+ spid (\\d+): (.*)$"));
    QSet<QString> spids;
    QStringList lines;
    const QString login = QStringLiteral("login user='%1' ").arg(user);
    while (!log.atEnd()) {
        const QString text = QString::fromUtf8(log.readLine()).trimmed();
        const auto m = line.match(text);
        if (!m.hasMatch())
            continue;
        if (m.captured(2).startsWith(login))
            spids.insert(m.captured(1));
        if (spids.contains(m.captured(1)))
            lines.append(QStringLiteral("%1: %2").arg(m.captured(1), m.captured(2)));
    }
    return lines;
}
} // namespace

class TestODBCWire : public QObject {
    Q_OBJECT
private:
    TestServerInfo server;
    QString database;            // a database whose name holds ".dsn"
    QString hostileDatabase;     // and one with the characters that strings quote
    std::unique_ptr<ModuleFixture> fx;

private slots:
    void initTestCase()
    {
        server = testServer();
        if (!server.valid)
            QSKIP(qPrintable(server.error));
        database = uniqueTestDatabaseName(QStringLiteral("vlr.dsn"));
        hostileDatabase = uniqueTestDatabaseName(QStringLiteral("Vlr {x}=\u00e9's.DSN"));
        QString error;
        QVERIFY2(createTestDatabase(database, &error), qPrintable(error));
        QVERIFY2(createTestDatabase(hostileDatabase, &error), qPrintable(error));
    }

    void init() { fx = std::make_unique<ModuleFixture>(); }
    void cleanup() { fx.reset(); }

    // The values that the server receives in the login are the values given.
    void loginValuesArriveExactly_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow(".dsn in each value") << kDsnHost << database << "wire.dsn" << "PW.DSNX";
        QTest::newRow("; = quotes braces non-ASCII .DSN")
            << "127.0.0.1" << hostileDatabase << "J\u00fcrgen's \"x\";.DSN" << "{P\u00e4;ss=w\u00f6rd's \"x\".dsn";
        QTest::newRow("closing brace in the password") << "127.0.0.1" << database << "odd" << "Odd}Pw{x}=y\"q";
    }
    void loginValuesArriveExactly()
    {
        QFETCH(QString, host);
        QFETCH(QString, db);
        QFETCH(QString, user);
        QFETCH(QString, password);
        if (host == kDsnHost && !QHostInfo::fromName(host).addresses().contains(QHostAddress(QHostAddress::LocalHost)))
            QSKIP("no private hosts file here: sql.dsnet.example does not resolve to 127.0.0.1");
        WireFixture proxy(QStringLiteral("proxy"), server.host, server.port);
        QVERIFY2(proxy.Started(), qPrintable(proxy.Error()));

        ReportCapture capture;
        const bool connected = mData->ConnectDB_MST(kConnector, QStringLiteral("%1,%2").arg(host).arg(proxy.Port()), db,
                                                    user, password);
        QVERIFY2(connected, capture.Reports.isEmpty() ? qPrintable(sLastError) : qPrintable(capture.Reports[0].Message));
        QVERIFY(mData->Disconnect_MST());

        QJsonObject login;
        for (const QJsonObject &entry : proxy.Record())
            if (entry.value("kind").toString() == QLatin1String("login"))
                login = entry;
        QCOMPARE(login.value("user").toString(), user);
        QCOMPARE(login.value("password").toString(), password);
        QCOMPARE(login.value("database").toString(), db);
        // FreeTDS sends the server name as given, the port cut off at its
        // comma.
        QCOMPARE(login.value("server").toString().section(QChar(0), 0, 0).section(QLatin1Char(','), 0, 0), host);
    }

    // One connect road, the common database and then master, costs two
    // logins and nothing else on the wire.
    void connectRoadIsTwoLogins()
    {
        const QString user = QStringLiteral("road.DSN");
        sCommonConnector = sDefConnector = kConnector;
        sCommonHost = QStringLiteral("%1,%2").arg(server.host).arg(server.port);
        sCommonDBName = database;
        sCommonUser = user;
        sCommonPswd = QStringLiteral("Road.dsn#2026");
        QVERIFY2(cData->ConnectDB_Common(), qPrintable(sLastError));
        QVERIFY2(mData->ConnectDB_MST(sDefConnector, sCommonHost, QStringLiteral("master"), sCommonUser, sCommonPswd),
                 qPrintable(sLastError));
        QStringList lines = SessionLines(server.all.value("log"), user);
        lines.removeIf([](const QString &l) { return l.contains(QLatin1String(": connection ended")); });
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].contains(QStringLiteral("login user='road.DSN' db='%1'").arg(database)), qPrintable(lines[0]));
        QVERIFY2(lines[1].contains(QLatin1String("login user='road.DSN' db='master'")), qPrintable(lines[1]));
        QVERIFY(lines[0].section(':', 0, 0) != lines[1].section(':', 0, 0));
    }

    // Ten thousand statements: one SQL batch, inside one transaction.
    void bigBatchIsOneSqlBatchInOneTransaction()
    {
        const QString user = QStringLiteral("wire.dsn");
        sCommonConnector = kConnector;
        sCommonHost = QStringLiteral("%1,%2").arg(server.host).arg(server.port);
        sCommonDBName = database;
        sCommonUser = user;
        sCommonPswd = QStringLiteral("PW.DSNX");
        QVERIFY2(cData->ConnectDB_Common(), qPrintable(sLastError));
        cData->vcQuery1->SQL.Add(QStringLiteral("CREATE TABLE [Big] ([Id] INT NOT NULL PRIMARY KEY, [Name] NVARCHAR(40))"));
        cData->vcQuery1->ExecSQL();

        constexpr int kStatements = 10000;
        for (int i = 1; i <= kStatements; ++i)
            sfg_AddSQL(QStringLiteral("INSERT INTO [Big] VALUES (%1, N'name %1')").arg(i), QString());
        QVERIFY(cData->cmn_ExecSQL());

        // The lines of this connection (the last login) after its CREATE TABLE.
        QStringList lines;
        for (const QString &l : SessionLines(server.all.value("log"), user)) {
            if (l.contains(QLatin1String(": login ")))
                lines.clear();
            lines.append(l);
        }
        lines = lines.mid(2);
        QStringList kinds;
        for (const QString &l : lines) {
            const QString what = l.section(": ", 1);
            kinds.append(what.startsWith(QLatin1String("batch ")) ? QStringLiteral("batch")
                                                                  : what.section(' ', 0, 2));
        }
        // Begin (5), the batch, commit (7); FreeTDS then switches autocommit
        // back on with a rollback request (8) of the empty transaction that
        // its commit began.
        QCOMPARE(kinds, QStringList({"transaction request 5", "batch", "transaction request 7",
                                     "transaction request 8"}));
        QCOMPARE(lines[1].count(QLatin1String("INSERT INTO [Big]")), kStatements);
        const ADORows rows = cData->VelorinCommon->Session().Select(QStringLiteral("SELECT COUNT(*) AS N FROM [Big]"));
        QCOMPARE(rows.Rows[0].value(0).toInt(), kStatements);
    }
};

QTEST_MAIN(TestODBCWire)
#include "tst_odbcwire.moc"
