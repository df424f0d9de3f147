// The process's format settings taken from a locale without a numeric short
// date (this test runs under LC_ALL=C), and the server date read with them
// before start-up sets its own formats.
#include "DataCMN.h"
#include "platform/text/FormatSettings.h"
#include "SysFuncGlobal.h"
#include "TestServer.h"

#include <QScopeGuard>
#include <QtTest>

class TestCLocale : public QObject {
    Q_OBJECT
private slots:
    void invariantShortDate()
    {
        // Guards the premise that the runner sets LC_ALL to C; the expected formats below hold
        // only under that locale.
        QCOMPARE(qgetenv("LC_ALL"), QByteArray("C"));
        QCOMPARE(FormatSettings.ShortDateFormat, QStringLiteral("mm/dd/yyyy"));
        QCOMPARE(FormatSettings.DateSeparator, QLatin1Char('/'));
        // With no numeric short date in the locale, month-first with slashes is used: 6 February
        // 2025 is written 02/06/2025 and read back to the same day.
        QCOMPARE(DateToStr(QDate(2025, 2, 6)), QStringLiteral("02/06/2025"));
        QCOMPARE(StrToDate(QStringLiteral("02/06/2025")), QDate(2025, 2, 6));
    }

    void serverDateReadsBack()
    {
        const TestServerInfo server = testServer();
        // With no reachable test server the test is skipped, not failed.
        if (!server.valid)
            QSKIP(qPrintable(server.error));
        cData = new TcData;
        // The guard deletes the data object and clears the global on every exit, a failed check
        // included, so later code never sees a dangling connection object.
        const auto done = qScopeGuard([] {
            delete cData;
            cData = nullptr;
        });
        sCommonConnector = QStringLiteral("SQLOLEDB.1");
        sCommonHost = QStringLiteral("%1,%2").arg(server.host).arg(server.port);
        sCommonDBName = QStringLiteral("master");
        sCommonUser = server.user;
        sCommonPswd = server.password;
        QVERIFY(cData->ConnectDB_Common());

        // The server date is read between two local readings, so a run that crosses midnight still
        // passes: the server day must equal one of them.
        const QDate before = QDate::currentDate();
        const QString today = sfg_GetServerDate();
        const QDate after = QDate::currentDate();
        QVERIFY2(QRegularExpression("^\\d{2}/\\d{2}/\\d{4}$").match(today).hasMatch(), qPrintable(today));
        const QDate day = QDate::fromString(today, QStringLiteral("MM/dd/yyyy"));
        QVERIFY(day == before || day == after);
        // The day-add helper answers year first while the plain date is month first: one day after
        // 02/06/2025 is expected as 2025/02/07.
        QCOMPARE(sfg_GetServerDateAdd(1), day.addDays(1).toString(QStringLiteral("yyyy/MM/dd")));
        cData->CloseDB_Common();
    }
};

QTEST_MAIN(TestCLocale)
#include "tst_clocale.moc"
