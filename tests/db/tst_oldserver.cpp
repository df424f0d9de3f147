// The database modules against a server that answers as SQL Server 2008 R2
// (the test server started with --emulate 2008: LOGINACK TDS 7.3, version
// 10.50). The client pins TDS 7.4 for the SQL Server providers; such a server
// answers the 7.4 login with its own 7.3 and FreeTDS goes on with that, so the
// common database and master both connect with the default connector and no
// data source of their own.
#include "DataModule.h"
#include "ModuleFixture.h"
#include "TestServer.h"

#include <QtTest>

namespace {
const QString kConnector = QStringLiteral("SQLOLEDB.1");
const QString kProductVersion = QStringLiteral("10.50.1600.1");

QString ServerVersion(TADOConnection &c)
{
    const ADORows rows = c.Session().Select(
        QStringLiteral("SELECT CAST(SERVERPROPERTY('ProductVersion') AS NVARCHAR(20)) AS V"));
    return rows.Rows.isEmpty() ? QString() : rows.Rows[0].value(0).toString();
}
} // namespace

class TestOldServer : public QObject {
    Q_OBJECT
private:
    TestDatabase test;

private slots:
    void initTestCase()
    {
        SET_UP_TEST_DATABASE(test, QStringLiteral("oldsrv"),
                             {QStringLiteral("CREATE TABLE [Items] ([Id] INT NOT NULL PRIMARY KEY, [Name] "
                                             "NVARCHAR(50) NULL)")});
    }

    void commonAndMasterConnectWithTheDefaultConnector()
    {
        ModuleFixture fx;
        sDefConnector = sCommonConnector = sLocalConnector = kConnector;
        sCommonHost = sLocalHost = test.server.address();
        sCommonDBName = sLocalDBName = test.name;
        sCommonUser = sLocalUser = test.server.user;
        sCommonPswd = sLocalPswd = test.server.password;

        QVERIFY(cData->ConnectDB_Common());
        QVERIFY(cData->VelorinCommon->ConnectionString.startsWith(QStringLiteral("Provider=SQLOLEDB.1;")));
        QCOMPARE(ServerVersion(*cData->VelorinCommon), kProductVersion);

        QVERIFY(mData->ConnectDB_MST(kConnector, test.server.address(), QStringLiteral("master"),
                                     test.server.user, test.server.password));
        QCOMPARE(ServerVersion(*mData->MasterDB), kProductVersion);

        // a batch of the common database commits through the same connection
        memSQL1->Add(QStringLiteral("INSERT INTO [Items] VALUES (1, N'seven''s')"));
        QVERIFY(cData->cmn_ExecSQL());
        const ADORows rows =
            cData->VelorinCommon->Session().Select(QStringLiteral("SELECT [Name] FROM [Items] WHERE [Id] = 1"));
        QCOMPARE(rows.Rows.size(), 1);
        QCOMPARE(rows.Rows[0].value(0).toString(), QStringLiteral("seven's"));
    }
};

QTEST_MAIN(TestOldServer)
#include "tst_oldserver.moc"
