// The connect, reconnect and disconnect operations of the five database
// modules, each against its outcome table: the reports shown, sLastError and
// sLastComment on return. Opening raises through the real client against a
// loopback port where nothing listens; a connection that stays closed
// without an error and a close that fails come from a stand-in session.
// Also the parts of the batch operations that need no server.
#include "ClosedPort.h"
#include "DataModule.h"
#include "FakeSession.h"
#include "ModuleFixture.h"
#include "ReportCapture.h"

#include <QtTest>

namespace {
// Seeded into sLastError before each call, so a member that keeps the earlier text can be told
// apart from one that clears or overwrites it.
const QString kBefore = QStringLiteral("error before");
// Seeded into sLastComment; several outcome tables expect exactly this text back, which proves the
// member left the comment alone.
const QString kCommentBefore = QStringLiteral("comment before");
// Connector code passed to every member that takes one and set as sDefConnector and
// sLocalConnector; the expected connection string is built from it too.
const QString kConnector = QStringLiteral("SQLOLEDB.1");
// Database name used for every member; it also appears at the end of the "stayed closed" texts.
const QString kDB = QStringLiteral("VelorinDB");

// One entry per connect operation; ReCommon is ReConnect_Common on the common connection. The
// values index the names array in connectOutcomes_data, and loops run from Common to CFG, so the
// order and the ends matter.
enum Member { Common, ReCommon, MST, VLR, Remote, TIL, CON, CFG };

QString Host(quint16 port) { return QStringLiteral("127.0.0.1,%1").arg(port); }

// Flattens a captured report into one '|'-joined line, so a whole list of reports compares in one
// QCOMPARE and a mismatch prints readably.
QString Row(const ShownReport &r)
{
    return QStringList{r.Kind, r.ErrorNo, r.Message, r.PrgName, r.Routine, r.Comment}.join(QLatin1Char('|'));
}
QString Dialog(const QString &no, const QString &msg, const QString &prg, const QString &routine,
               const QString &comment)
{
    // Message and comment get a leading CR because the shown report carries them that way;
    // Dialog("1","x","P","R","c") gives "dialog|1|" + CR + "x|P|R|" + CR + "c".
    return QStringList{QStringLiteral("dialog"), no, CR + msg, prg, routine, CR + comment}.join(QLatin1Char('|'));
}
QString Box(const QString &msg)
{
    // A box row has the kind "box", the number "error", the message with every CR turned into
    // "\n", and empty program, routine and comment. QString(msg) copies first because replace
    // works in place and msg is const.
    return QStringList{QStringLiteral("box"), QStringLiteral("error"), QString(msg).replace(CR, QStringLiteral("\n")), QString(), QString(), QString()}.join(
        QLatin1Char('|'));
}

// The state one call should leave: the report rows in the order shown, then sLastError and
// sLastComment.
struct Outcome {
    QStringList Reports;
    QString LastError;
    QString LastComment;
};

// The outcome tables of the modules: what the caller finds when opening
// raised with the message m, or when the connection stayed closed.
Outcome Expected(Member member, bool raised, const QString &m)
{
    // Comment text that the Common and VLR dialogs show in place of the earlier sLastComment.
    const QString hint = ConnectionHint();
    switch (member) {
    // Common shows the same dialog whether opening raised or the connection stayed closed; only
    // sLastError tells the two apart, and sLastComment always ends empty.
    case Common: {
        const QString msg = QStringLiteral("Connection to the Common Database FAILED") + CR + CR
            + QStringLiteral(" Database Name : ") + kDB;
        return {{Dialog("999992", msg, "DataCMN", "ConnectDB_Common", hint)},
                raised ? QStringLiteral("Common DB Connection Error: ") + m : QStringLiteral("Common DB Connection Failes"),
                QString()};
    }
    // ReCommon shows a dialog only when opening raised, and that dialog carries the earlier
    // comment; a connection that stayed closed shows nothing, empties sLastError and keeps the
    // comment.
    case ReCommon:
        if (raised)
            return {{Dialog("999991", QStringLiteral("Common DB Connection Error: ") + CR + CR + m, "DataCMN",
                            "ReConnect_Common", kCommentBefore)},
                    QStringLiteral("Common DB Connection Error: ") + m,
                    QString()};
        return {{}, QString(), kCommentBefore};
    // MST empties both texts after its dialog when opening raised; when closed it shows nothing
    // and names the database in sLastError.
    case MST:
        if (raised)
            return {{Dialog("999999", QStringLiteral("Database Connection Error:") + CR + m, "DataMST", "ConnectDB_MST",
                            kCommentBefore)},
                    QString(),
                    QString()};
        return {{}, QStringLiteral("Master DB Connection Failed: ") + kDB, kCommentBefore};
    // VLR is the only member that shows a dialog in both cases: 999999 with the client's message
    // when opening raised, 999992 naming the database when the connection stayed closed.
    case VLR:
        if (raised)
            return {{Dialog("999999", QStringLiteral("Database Connection Error:") + CR + m, "DataVLR", "ConnectDB_VLR",
                            hint)},
                    QString(),
                    QString()};
        return {{Dialog("999992",
                        QStringLiteral("Connection to the Database FAILED") + CR + CR + QStringLiteral(" Database Name : ")
                            + kDB,
                        "DataVLR", "ConnectDB_VLR", hint)},
                QStringLiteral("Database Connection Failed: ") + kDB,
                QString()};
    // Remote never shows a report; the result is only in sLastError, and the comment is kept.
    case Remote:
        return {{},
                raised ? QStringLiteral("RemoteDB Database Connection Error:") + CR + m
                       : QStringLiteral("Database Connection Failed to : ") + kDB,
                kCommentBefore};
    // TIL uses number 999991 in its dialog and keeps the earlier comment when the connection
    // stayed closed.
    case TIL:
        if (raised)
            return {{Dialog("999991", QStringLiteral("Database Connection Error:") + CR + m, "DataTIL", "ConnectDB_TIL",
                            kCommentBefore)},
                    QString(),
                    QString()};
        return {{}, QStringLiteral("TILL Database Connection Failed: ") + kDB, kCommentBefore};
    case CON:
    case CFG: {
        // CON and CFG share one table; only the word at the start of sLastError differs. When
        // opening raised they show a box, not a dialog.
        const QString name = member == CON ? QStringLiteral("Control") : QStringLiteral("Config");
        if (raised)
            return {{Box(QStringLiteral("Database Connection Error:") + CR + m)},
                    name + QStringLiteral(" Database Connection Error:") + CR + m,
                    kCommentBefore};
        return {{}, name + QStringLiteral(" Connection Failed: ") + kDB, kCommentBefore};
    }
    }
    // Reached only for a value outside Member.
    return {};
}

// Maps each member to the connection it opens; Common and ReCommon share the common connection.
// The test puts sessions on it and reads Connected and ConnectionString from it.
TADOConnection *ConnectionOf(Member member)
{
    switch (member) {
    case Common:
    case ReCommon: return cData->VelorinCommon;
    case MST: return mData->MasterDB;
    case VLR: return vData->Velorin;
    case Remote: return vData->RemoteDB;
    case TIL: return tData->VelorinTILL;
    case CON: return cfgData->ControlDB;
    case CFG: return cfgData->ConfigDB;
    }
    return nullptr;
}

bool Connect(Member member, const QString &host)
{
    // Common, ReCommon and TIL take no arguments and read the globals set by SetValues; the other
    // members get the host, kDB and this fixed login directly.
    const QString user = QStringLiteral("sa"), pswd = QStringLiteral("pw");
    switch (member) {
    case Common: return cData->ConnectDB_Common();
    case ReCommon: return cData->ReConnect_Common();
    case MST: return mData->ConnectDB_MST(kConnector, host, kDB, user, pswd);
    case VLR: return vData->ConnectDB_VLR(kConnector, host, kDB, user, pswd);
    case Remote: return vData->ConnectDB_Remote(kConnector, host, kDB, user, pswd);
    case TIL: return tData->ConnectDB_TIL();
    case CON: return cfgData->ConnectDB_CON(kConnector, host, kDB, user, pswd);
    case CFG: return cfgData->ConnectDB_CFG(kConnector, host, kDB, user, pswd);
    }
    return false;
}

// The client's own message for opening that string.
QString ClientMessage(const QString &connStr)
{
    // Opens a fresh connection on the same string, so the expected text is the client's real
    // wording rather than a copy kept in the test. "<opened>" cannot match any expected message.
    TADOConnection probe;
    probe.ConnectionString = connStr;
    try {
        probe.Open();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<opened>");
}
} // namespace

class TestDataModules : public QObject {
    Q_OBJECT
private:
    // Created in init and dropped in cleanup, so each test function gets its own fixture.
    std::unique_ptr<ModuleFixture> fx;

    // Fills the globals read by the argument-less members. sCommonConnector differs from
    // kConnector on purpose, so the built connection string shows which connector a member took.
    void SetValues(const QString &host)
    {
        sDefConnector = kConnector;
        sCommonConnector = QStringLiteral("SQLOLEDB");   // ReConnect_Common must not use it
        sCommonHost = sLocalHost = host;
        sCommonDBName = sLocalDBName = kDB;
        sCommonUser = sLocalUser = QStringLiteral("sa");
        sCommonPswd = sLocalPswd = QStringLiteral("pw");
        sLocalConnector = kConnector;
    }

private slots:
    void init() { fx = std::make_unique<ModuleFixture>(); }
    void cleanup() { fx.reset(); }

    void connectOutcomes_data()
    {
        // Each member gets two rows, one where opening raises and one where the connection stays
        // closed without an error.
        QTest::addColumn<int>("member");
        QTest::addColumn<bool>("raised");
        // Indexed by the Member value, so the order must follow the enum.
        const char *names[] = {"ConnectDB_Common", "ReConnect_Common", "ConnectDB_MST", "ConnectDB_VLR",
                               "ConnectDB_Remote", "ConnectDB_TIL",    "ConnectDB_CON", "ConnectDB_CFG"};
        for (int m = Common; m <= CFG; ++m) {
            QTest::newRow(qPrintable(QString::fromLatin1(names[m]) + " opening raised")) << m << true;
            QTest::newRow(qPrintable(QString::fromLatin1(names[m]) + " stayed closed")) << m << false;
        }
    }
    void connectOutcomes()
    {
        QFETCH(int, member);
        QFETCH(bool, raised);
        const Member mb = Member(member);
        // Nothing listens on this loopback port, so the real client fails to open and raises.
        const QString host = Host(ClosedLoopbackPort());
        SetValues(host);
        TADOConnection *conn = ConnectionOf(mb);
        FakeSession *fake = nullptr;
        // For the "stayed closed" rows, a FakeSession set to StaysClosed goes on the connection.
        // The unique_ptr hands ownership to the connection, while the raw pointer is kept so Opens
        // can be read afterwards.
        if (!raised) {
            fake = new FakeSession;
            fake->OnOpen = FakeSession::OpenMode::StaysClosed;
            conn->SetSession(std::unique_ptr<ADOSession>(fake));
        }
        // Known texts go into every global the members may write, so each one can be checked as
        // either overwritten or kept.
        sLastError = kBefore;
        sLastComment = kCommentBefore;
        // Only some members record their string here; the others must leave "kept before".
        sConnStrCommon = sConnStrCompany = sConnStrTill = QStringLiteral("kept before");

        // Records every report shown while it is alive.
        ReportCapture capture;
        const bool result = Connect(mb, host);

        // In both cases every member must return false and leave the connection closed.
        QVERIFY(!result);
        QVERIFY(!conn->Connected());
        // The string on the connection was built from the member's values.
        const QString connector = mb == CON || mb == CFG || mb == MST || mb == VLR || mb == Remote || mb == TIL
                                          || mb == ReCommon
                                      ? kConnector
                                      : sCommonConnector;
        // Every member except Common builds with kConnector, including ReCommon, which has the
        // common values; only Common takes sCommonConnector.
        const QString built = sfg_BuildConnStr(connector, host, kDB, QStringLiteral("sa"), QStringLiteral("pw"));
        QCOMPARE(conn->ConnectionString, built);
        // Only Common, VLR and TIL copy the built string into a shared global, each into its own.
        QCOMPARE(sConnStrCommon, mb == Common ? built : QStringLiteral("kept before"));
        QCOMPARE(sConnStrCompany, mb == VLR ? built : QStringLiteral("kept before"));
        QCOMPARE(sConnStrTill, mb == TIL ? built : QStringLiteral("kept before"));

        // The message comes from the client itself. The prefix check makes an unexpected result,
        // such as "<opened>", fail here with the text printed.
        const QString m = raised ? ClientMessage(built) : QString();
        if (raised)
            QVERIFY2(m.startsWith("[FreeTDS][SQL Server]"), qPrintable(m));
        const Outcome want = Expected(mb, raised, m);
        QStringList shown;
        for (const ShownReport &r : capture.Reports)
            shown.append(Row(r));
        QCOMPARE(shown, want.Reports);
        QCOMPARE(sLastError, want.LastError);
        QCOMPARE(sLastComment, want.LastComment);
        // The connection was opened exactly once, with no second try.
        if (fake)
            QCOMPARE(fake->Opens, 1);
    }

    // An empty common database name does not stop the attempt: the name line in the dialog ends
    // empty, the string has an empty catalog, and the closed port still produces the client's
    // error.
    void commonConnectWithABlankDatabaseNameStillTries()
    {
        const QString host = Host(ClosedLoopbackPort());
        SetValues(host);
        sCommonDBName.clear();
        ReportCapture capture;
        QVERIFY(!cData->ConnectDB_Common());
        QCOMPARE(capture.Reports.size(), 1);
        QVERIFY(capture.Reports[0].Message.endsWith(" Database Name : "));
        QVERIFY(sLastError.startsWith("Common DB Connection Error: [FreeTDS]"));
        QVERIFY(sConnStrCommon.contains("Initial Catalog=;"));
    }

    void remoteConnectLeavesAnEarlierTextWhenItSucceeds()
    {
        // A default FakeSession opens, so the connect succeeds. Remote keeps the earlier
        // sLastError on success, but VLR empties it.
        auto *fake = new FakeSession;
        vData->RemoteDB->SetSession(std::unique_ptr<ADOSession>(fake));
        sLastError = kBefore;
        QVERIFY(vData->ConnectDB_Remote(kConnector, "h", kDB, "u", "p"));
        QCOMPARE(sLastError, kBefore);
        auto *fake2 = new FakeSession;
        vData->Velorin->SetSession(std::unique_ptr<ADOSession>(fake2));
        QVERIFY(vData->ConnectDB_VLR(kConnector, "h", kDB, "u", "p"));
        QCOMPARE(sLastError, QString());
    }

    // ForceOpen makes the connection already open. ConnectDB_MST closes it once, then opens once,
    // with the given database in the string the session receives.
    void connectOnAnOpenConnectionClosesItFirst()
    {
        auto *fake = new FakeSession;
        fake->ForceOpen();
        mData->MasterDB->SetSession(std::unique_ptr<ADOSession>(fake));
        QVERIFY(mData->ConnectDB_MST(kConnector, "h", "master", "u", "p"));
        QCOMPARE(fake->Closes, 1);
        QCOMPARE(fake->Opens, 1);
        QVERIFY(fake->LastConnectString.contains("Database=master;"));
    }

    void disconnectOutcomes_data()
    {
        // The index picks the connection, the call and the expected report from the parallel
        // arrays below, so row order must match them.
        QTest::addColumn<int>("which");
        QTest::newRow("Disconnect_Common") << 0;
        QTest::newRow("Disconnect_MST") << 1;
        QTest::newRow("Disconnect_VLR") << 2;
        QTest::newRow("Disconnect_TIL") << 3;
    }
    void disconnectOutcomes()
    {
        QFETCH(int, which);
        const QString m = QStringLiteral("close failed");
        TADOConnection *conns[] = {cData->VelorinCommon, mData->MasterDB, vData->Velorin, tData->VelorinTILL};
        std::function<bool()> calls[] = {[] { return cData->Disconnect_Common(); },
                                         [] { return mData->Disconnect_MST(); },
                                         [] { return vData->Disconnect_VLR(); },
                                         [] { return tData->Disconnect_TIL(); }};
        // Each expected dialog shows the earlier comment and carries the close error after the
        // member's own text.
        const QStringList want[] = {
            {Dialog("999991", QStringLiteral("This machine is currently NOT CONNECTED to your Network") + CR + CR + m,
                    "DataCMN", "Disconnect_Common", kCommentBefore)},
            {Dialog("999999", QStringLiteral("Master Database Disconnection Error:") + CR + m, "DataMST",
                    "Disconnect_MST", kCommentBefore)},
            {Dialog("999999", QStringLiteral("Disconnect from the System: Error:") + CR + m, "DataVLR",
                    "Disconnect_VLR", kCommentBefore)},
            {Dialog("999999", QStringLiteral("Disconnect from the TILL : Error:") + CR + m, "DataTIL",
                    "Disconnect_TIL", kCommentBefore)},
        };

        // A closed connection: True, nothing shown; only Disconnect_Common
        // leaves an earlier failure text.
        {
            // The connection is not open here, so each disconnect has nothing to close.
            sLastError = kBefore;
            ReportCapture capture;
            QVERIFY(calls[which]());
            QCOMPARE(capture.Reports.size(), 0);
            QCOMPARE(sLastError, which == 0 ? kBefore : QString());
        }
        // A close that fails.
        auto *fake = new FakeSession;
        fake->ForceOpen();
        fake->CloseError = m;
        conns[which]->SetSession(std::unique_ptr<ADOSession>(fake));
        sLastError = kBefore;
        sLastComment = kCommentBefore;
        ReportCapture capture;
        // A failed close returns false and empties both texts after the dialog.
        QVERIFY(!calls[which]());
        QStringList shown;
        for (const ShownReport &r : capture.Reports)
            shown.append(Row(r));
        QCOMPARE(shown, want[which]);
        QCOMPARE(sLastError, QString());
        QCOMPARE(sLastComment, QString());
        // Cleared so that any later close of this connection succeeds.
        fake->CloseError.clear();
    }

    // Closing connections and queries that were never opened raises nothing and writes no error
    // text.
    void closesOnNeverOpenedModulesDoNothing()
    {
        cData->CloseDB_Common();
        cData->Close_Query_Common();
        vData->Close_Query_VLR();
        vData->CloseDB_VLR();
        vData->Close_Query_Remote();
        vData->CloseDB_Remote();
        tData->Close_Query_TIL();
        tData->CloseDB_TIL();
        QCOMPARE(sLastError, QString());
    }

    // CloseDB_Common does not catch: the close error leaves as Exception and no report is shown.
    void closeAndQueryCloseRaiseToTheCaller()
    {
        auto *fake = new FakeSession;
        fake->ForceOpen();
        fake->CloseError = QStringLiteral("close failed");
        cData->VelorinCommon->SetSession(std::unique_ptr<ADOSession>(fake));
        ReportCapture capture;
        QVERIFY_THROWS_EXCEPTION(Exception, cData->CloseDB_Common());
        QCOMPARE(capture.Reports.size(), 0);
        fake->CloseError.clear();
    }

    // Sessions on both connections let the datasets open without a server. Each query close shuts
    // only some datasets: vQuery15 and remUpdSQL close, while vqrySerials, cds01 and
    // remQueryImages stay active.
    void queryClosesCloseTheirListsOnly()
    {
        auto *fake = new FakeSession;
        vData->Velorin->SetSession(std::unique_ptr<ADOSession>(fake));
        auto *fakeRemote = new FakeSession;
        vData->RemoteDB->SetSession(std::unique_ptr<ADOSession>(fakeRemote));
        for (TCustomADODataSet *q : {static_cast<TCustomADODataSet *>(vData->vqrySerials),
                                     static_cast<TCustomADODataSet *>(vData->vQuery15),
                                     static_cast<TCustomADODataSet *>(vData->cds01),
                                     static_cast<TCustomADODataSet *>(vData->remQueryImages),
                                     static_cast<TCustomADODataSet *>(vData->remUpdSQL)})
            q->Open();
        vData->Close_Query_VLR();
        vData->Close_Query_Remote();
        QVERIFY(vData->vqrySerials->Active());
        QVERIFY(vData->cds01->Active());
        QVERIFY(!vData->vQuery15->Active());
        QVERIFY(vData->remQueryImages->Active());
        QVERIFY(!vData->remUpdSQL->Active());
    }

    void addSQL()
    {
        // A mode other than "new" keeps the earlier lines. Each text is appended to memSQL1 with "
        // ;", and memSQL2 is never touched.
        memSQL1->Add("old");
        QVERIFY(sfg_AddSQL("A", ""));
        QCOMPARE(memSQL1->Lines(), QStringList({"old", "A ;"}));
        QVERIFY(memSQL2->IsEmpty());
    }

    void addSQLStartsAnewOnNew_data()
    {
        // "new" is matched without regard to case.
        QTest::addColumn<QString>("mode");
        for (const char *mode : {"new", "New", "NEW"})
            QTest::newRow(mode) << QString::fromLatin1(mode);
    }

    void addSQLStartsAnewOnNew()
    {
        QFETCH(QString, mode);
        memSQL1->Add("old");
        sfg_AddSQL("B", mode);
        QCOMPARE(memSQL1->Lines(), QStringList({"B ;"}));
        // Only the exact word starts anew.
        sfg_AddSQL("C", " NEW");
        sfg_AddSQL("D", "NEW ");
        sfg_AddSQL("", "x");
        QCOMPARE(memSQL1->Lines(), QStringList({"B ;", "C ;", "D ;", " ;"}));
        QVERIFY(memSQL2->IsEmpty());
    }

    void batchOnAnEmptyBufferTouchesNothing()
    {
        // memSQL1 holds nothing here, while memSQL2 holds a line, and every member below reads
        // memSQL1. Each returns true without running anything.
        memSQL2->Add("waiting ;");
        sLastError = kBefore;
        sLogMessage = QStringLiteral("log");
        ReportCapture capture;
        QVERIFY(cData->cmn_ExecSQL());
        // cmn_ExecSQL and til_ExecSQL keep the earlier text even when nothing runs; the other
        // members empty it, so it is seeded again before each.
        QCOMPARE(sLastError, kBefore);
        QVERIFY(tData->til_ExecSQL());
        QCOMPARE(sLastError, kBefore);
        QVERIFY(mData->mst_ExecSQL());
        QCOMPARE(sLastError, QString());
        sLastError = kBefore;
        QVERIFY(vData->vlr_ExecSQL(1));
        QCOMPARE(sLastError, QString());
        // vlr_ExecSQL leaves sLogMessage alone when there is nothing to run.
        QCOMPARE(sLogMessage, QString("log"));
        sLastError = kBefore;
        QVERIFY(vData->rem_ExecSQL(1));
        QCOMPARE(sLastError, QString());
        sLastError = kBefore;
        QVERIFY(cfgData->con_ExecSQL(1));
        QCOMPARE(sLastError, QString());
        sLastError = kBefore;
        QVERIFY(cfgData->cfg_ExecSQL(1));
        QCOMPARE(sLastError, QString());
        QCOMPARE(memSQL2->Lines(), QStringList({"waiting ;"}));
        QCOMPARE(capture.Reports.size(), 0);
        // No failed-batch file was written in the SQL folder under sAppPath.
        QVERIFY(!QDir(sAppPath + "SQL").entryList(QDir::Files).size());
    }

    void batchOnAClosedConnectionRaisesOutAndKeepsTheBatch_data()
    {
        QTest::addColumn<int>("which");
        // The buffer number goes only to members that take one: 1 picks memSQL1, and any other
        // value (0, 2, -1 here) picks memSQL2. Members without an argument use memSQL1, so their
        // rows say 1.
        QTest::addColumn<int>("memoNo");
        QTest::newRow("cmn_ExecSQL") << 0 << 1;
        QTest::newRow("mst_ExecSQL") << 1 << 1;
        QTest::newRow("vlr_ExecSQL(2)") << 2 << 2;
        QTest::newRow("rem_ExecSQL(0)") << 3 << 0;
        QTest::newRow("til_ExecSQL") << 4 << 1;
        QTest::newRow("con_ExecSQL(-1)") << 5 << -1;
        QTest::newRow("cfg_ExecSQL(1)") << 6 << 1;
    }
    void batchOnAClosedConnectionRaisesOutAndKeepsTheBatch()
    {
        QFETCH(int, which);
        QFETCH(int, memoNo);
        std::function<bool()> calls[] = {
            [] { return cData->cmn_ExecSQL(); },           [] { return mData->mst_ExecSQL(); },
            [=] { return vData->vlr_ExecSQL(memoNo); },    [=] { return vData->rem_ExecSQL(memoNo); },
            [] { return tData->til_ExecSQL(); },           [=] { return cfgData->con_ExecSQL(memoNo); },
            [=] { return cfgData->cfg_ExecSQL(memoNo); }};
        // The other buffer gets a line as well, to prove the batch empties only the buffer it
        // took.
        TextBuffer *chosen = memoNo == 1 ? memSQL1 : memSQL2;
        TextBuffer *other = memoNo == 1 ? memSQL2 : memSQL1;
        chosen->Add("INSERT INTO t VALUES (1) ;");
        other->Add("other ;");
        sLastError = kBefore;
        ReportCapture capture;
        // No connection was opened, so running the batch raises Exception out of the member, with
        // no report. The chosen buffer is still emptied.
        QVERIFY_THROWS_EXCEPTION(Exception, calls[which]());
        QVERIFY(chosen->IsEmpty());
        QCOMPARE(other->Lines(), QStringList({"other ;"}));
        QCOMPARE(capture.Reports.size(), 0);
        // The batch is not lost: it is in the member's failed-batch file, as
        // after a failed command, and the only file written.
        const char *const files[] = {"SQLError-Common.TXT", "SQLError-master.TXT", "SQLError-Velorin.TXT",
                                     "SQLError-RemoteDB.TXT", "SQLError-TIL.TXT", "SQLError-Config.TXT",
                                     "SQLError-Config.TXT"};
        QCOMPARE(QDir(sAppPath + "SQL").entryList(QDir::Files), QStringList({files[which]}));
        QFile file(fx->SqlFile(files[which]));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Each batch line is followed by CRLF, then one empty CRLF line ends the file.
        QCOMPARE(file.readAll(), QByteArray("INSERT INTO t VALUES (1) ;\r\n\r\n"));
        // Members that clear first leave sLastError empty; the others keep it.
        QCOMPARE(sLastError, which == 0 || which == 4 ? kBefore : QString());
    }

    // A raised object of another type passes out of ConnectDB_MST as it is: no report, and only
    // the text emptied at the start.
    void anotherRaisedObjectPassesUntouched()
    {
        // A session whose Open throws std::runtime_error; every other method does nothing.
        class Foreign : public ADOSession {
        public:
            void Open(const QString &, int) override { throw std::runtime_error("foreign"); }
            void Close() override {}
            bool IsOpen() const override { return false; }
            bool InTransaction() const override { return false; }
            void BeginTrans() override {}
            void CommitTrans() override {}
            void RollbackTrans() override {}
            void Execute(const QString &) override {}
            ADORows Select(const QString &) override { return {}; }
        };
        mData->MasterDB->SetSession(std::make_unique<Foreign>());
        sLastError = kBefore;
        ReportCapture capture;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, mData->ConnectDB_MST(kConnector, "h", "master", "u", "p"));
        QCOMPARE(capture.Reports.size(), 0);
        QCOMPARE(sLastError, QString());   // emptied at step 1, nothing after
    }
};

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TestDataModules)
#include "tst_datamodules.moc"
