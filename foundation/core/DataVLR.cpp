// The company and the remote database: connects, disconnect, closes and batches.
#include "DataVLR.h"
#include "DataModule.h"
#include "SysFuncGlobal.h"

TvData *vData = nullptr;

namespace {
// Reports from this module name "DataVLR" as their unit.
const ModuleReport Report{QStringLiteral("DataVLR")};

// Builds a data set like a read query but with the cursor chosen by the caller: read-only lock,
// parameter check off and command time-out 0.
TADODataSet *NewDataSet(QObject *owner, const char *name, TADOConnection *connection, TCursorType cursor)
{
    auto *dataSet = new TADODataSet(owner);
    dataSet->setObjectName(QString::fromLatin1(name));
    dataSet->SetConnection(connection);
    dataSet->CursorType = cursor;
    dataSet->LockType = ltReadOnly;
    dataSet->ParamCheck = false;
    dataSet->CommandTimeout = 0;
    return dataSet;
}
} // namespace

TvData::TvData(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("vData"));
    // Two connections: the rem-prefixed components below use RemoteDB, every other one uses
    // Velorin. RemoteDB has its own provider, and a command time-out of 120 and a connection
    // time-out of 5 set on the connection.
    Velorin = NewConnection(this, "Velorin", QStringLiteral("SQLOLEDB"));
    RemoteDB = NewConnection(this, "RemoteDB", QStringLiteral("SQLNCLI10.1"));
    RemoteDB->CommandTimeout = 120;
    RemoteDB->ConnectionTimeout = 5;
    // The Velorin batch query differs from NewUpdateQuery's in its keyset cursor; like it, it
    // locks optimistically and runs without a result set.
    vUpdSQL = NewQuery(this, "vUpdSQL", Velorin, ctKeyset, ltOptimistic, false, eoExecuteNoRecords);
    vLoadQuery1 = NewReadQuery(this, "vLoadQuery1", Velorin);
    vLoadQuery2 = NewReadQuery(this, "vLoadQuery2", Velorin);
    vQuery1 = NewReadQuery(this, "vQuery1", Velorin);
    vQuery2 = NewReadQuery(this, "vQuery2", Velorin);
    vQuery3 = NewReadQuery(this, "vQuery3", Velorin);
    vQuery4 = NewReadQuery(this, "vQuery4", Velorin);
    vQuery5 = NewReadQuery(this, "vQuery5", Velorin);
    vQuery6 = NewReadQuery(this, "vQuery6", Velorin);
    vQuery7 = NewReadQuery(this, "vQuery7", Velorin);
    vQuery8 = NewReadQuery(this, "vQuery8", Velorin);
    vQuery9 = NewReadQuery(this, "vQuery9", Velorin);
    vQuery10 = NewReadQuery(this, "vQuery10", Velorin);
    vQuery11 = NewReadQuery(this, "vQuery11", Velorin);
    vQuery12 = NewReadQuery(this, "vQuery12", Velorin);
    vQuery13 = NewReadQuery(this, "vQuery13", Velorin);
    vQuery14 = NewReadQuery(this, "vQuery14", Velorin);
    vQuery15 = NewReadQuery(this, "vQuery15", Velorin);
    vMstQuery1 = NewReadQuery(this, "vMstQuery1", Velorin);
    vMstQuery2 = NewReadQuery(this, "vMstQuery2", Velorin);
    qryRebMst = NewReadQuery(this, "qryRebMst", Velorin);
    qryRebDet = NewReadQuery(this, "qryRebDet", Velorin);
    qryRebProd = NewReadQuery(this, "qryRebProd", Velorin);
    qryRebDept = NewReadQuery(this, "qryRebDept", Velorin);
    qryBulk = NewReadQuery(this, "qryBulk", Velorin);
    qryPreAudit = NewReadQuery(this, "qryPreAudit", Velorin);
    qryPostAudit = NewReadQuery(this, "qryPostAudit", Velorin);
    qryRebBrch = NewReadQuery(this, "qryRebBrch", Velorin);
    // The one static, read-only query on Velorin with parameter checking on.
    qryImages = NewQuery(this, "qryImages", Velorin, ctStatic, ltReadOnly, true);
    vQryTrig = NewReadQuery(this, "vQryTrig", Velorin);
    vDebMstQuery = NewReadQuery(this, "vDebMstQuery", Velorin);
    vDebBalQuery = NewReadQuery(this, "vDebBalQuery", Velorin);
    qryPostGL = NewReadQuery(this, "qryPostGL", Velorin);
    qryCO = NewReadQuery(this, "qryCO", Velorin);
    qryBranch = NewReadQuery(this, "qryBranch", Velorin);
    qryRebVariant = NewReadQuery(this, "qryRebVariant", Velorin);
    qryRebCategory = NewReadQuery(this, "qryRebCategory", Velorin);
    qryDealTallyHdr = NewReadQuery(this, "qryDealTallyHdr", Velorin);
    qryDealTallyProd = NewReadQuery(this, "qryDealTallyProd", Velorin);
    qryDealStructHdr = NewReadQuery(this, "qryDealStructHdr", Velorin);
    qryDealStructDet = NewReadQuery(this, "qryDealStructDet", Velorin);
    qryDealProd = NewReadQuery(this, "qryDealProd", Velorin);
    qryDealDept = NewReadQuery(this, "qryDealDept", Velorin);
    qryDealVariant = NewReadQuery(this, "qryDealVariant", Velorin);
    qryDealCategory = NewReadQuery(this, "qryDealCategory", Velorin);
    qryDealFixedHdr = NewReadQuery(this, "qryDealFixedHdr", Velorin);
    qryDealFixedDet = NewReadQuery(this, "qryDealFixedDet", Velorin);
    qryDealTallyDet = NewReadQuery(this, "qryDealTallyDet", Velorin);
    // A keyset, optimistic query with parameter checking on and the default execute options.
    vUpdTemplate = NewQuery(this, "vUpdTemplate", Velorin, ctKeyset, ltOptimistic, true);
    remLoadQuery1 = NewReadQuery(this, "remLoadQuery1", RemoteDB);
    // The remote batch query: dynamic cursor and read-only lock, with the default execute options
    // rather than the no-records option that vUpdSQL has.
    remUpdSQL = NewQuery(this, "remUpdSQL", RemoteDB, ctDynamic, ltReadOnly, false);
    remQryTrig = NewReadQuery(this, "remQryTrig", RemoteDB);
    // The twelve remote work queries use a static cursor with an optimistic lock, not the
    // read-only lock of NewReadQuery.
    remQuery1 = NewQuery(this, "remQuery1", RemoteDB, ctStatic, ltOptimistic, false);
    remQuery2 = NewQuery(this, "remQuery2", RemoteDB, ctStatic, ltOptimistic, false);
    remQuery3 = NewQuery(this, "remQuery3", RemoteDB, ctStatic, ltOptimistic, false);
    remQuery4 = NewQuery(this, "remQuery4", RemoteDB, ctStatic, ltOptimistic, false);
    remQuery5 = NewQuery(this, "remQuery5", RemoteDB, ctStatic, ltOptimistic, false);
    remQuery6 = NewQuery(this, "remQuery6", RemoteDB, ctStatic, ltOptimistic, false);
    remQuery7 = NewQuery(this, "remQuery7", RemoteDB, ctStatic, ltOptimistic, false);
    remQuery8 = NewQuery(this, "remQuery8", RemoteDB, ctStatic, ltOptimistic, false);
    remQuery9 = NewQuery(this, "remQuery9", RemoteDB, ctStatic, ltOptimistic, false);
    remQuery10 = NewQuery(this, "remQuery10", RemoteDB, ctStatic, ltOptimistic, false);
    remQuery11 = NewQuery(this, "remQuery11", RemoteDB, ctStatic, ltOptimistic, false);
    remQuery12 = NewQuery(this, "remQuery12", RemoteDB, ctStatic, ltOptimistic, false);
    // cds01 is a static data set; cds02 to cds05 use keyset cursors.
    cds01 = NewDataSet(this, "cds01", Velorin, ctStatic);
    cds02 = NewDataSet(this, "cds02", Velorin, ctKeyset);
    cds03 = NewDataSet(this, "cds03", Velorin, ctKeyset);
    cds04 = NewDataSet(this, "cds04", Velorin, ctKeyset);
    cds05 = NewDataSet(this, "cds05", Velorin, ctKeyset);
    // Dynamic, read-only and with parameter checking on.
    remQueryImages = NewQuery(this, "remQueryImages", RemoteDB, ctDynamic, ltReadOnly, true);
    vqrySerials = NewReadQuery(this, "vqrySerials", Velorin);
    qrySTKBalFix = NewReadQuery(this, "qrySTKBalFix", Velorin);
    qryInfinity = NewReadQuery(this, "qryInfinity", Velorin);
}

// Build takes the arguments by reference, which holds because RunConnect calls it before
// returning; with BuildInside off it runs before the close, and the string is kept in
// sConnStrCompany. sLastError is emptied first. When Open raises, the error path runs; when the
// connection is still closed afterwards, NotOpen runs; either way the result is false.
bool TvData::ConnectDB_VLR(QString xDBConnector, QString xHost, QString xDBase, QString xUser, QString xPswd)
{
    return RunConnect({
        .Connection = Velorin,
        .Build = [&] { return sfg_BuildConnStr(xDBConnector, xHost, xDBase, xUser, xPswd); },
        .KeptString = &sConnStrCompany,
        .ErrorPath =
            [](const QString &msg) {
                // Both failure paths put the connection hint into sLastComment before reporting.
                sLastComment = ConnectionHint();
                sLastError = QStringLiteral("Database Connection Error:") + CR + msg;
                Report(QStringLiteral("999999"), QStringLiteral("Database Connection Error:") + CR + msg,
                       QStringLiteral("ConnectDB_VLR"));
            },
        .NotOpen =
            [&] {
                sLastComment = ConnectionHint();
                // Here the report comes before sLastError is set, the reverse of the order in the
                // error path above.
                Report(QStringLiteral("999992"),
                       QStringLiteral("Connection to the Database FAILED") + CR + CR
                           + QStringLiteral(" Database Name : ") + xDBase,
                       QStringLiteral("ConnectDB_VLR"));
                sLastError = QStringLiteral("Database Connection Failed: ") + xDBase;
            },
    });
}

bool TvData::Disconnect_VLR()
{
    // sLastError is emptied before the close and set, with a report, only when the close raises.
    return RunDisconnect(Velorin, true, [](const QString &msg) {
        sLastError = QStringLiteral("Disconnect from the System : Error:") + CR + msg;
        Report(QStringLiteral("999999"), QStringLiteral("Disconnect from the System: Error:") + CR + msg,
               QStringLiteral("Disconnect_VLR"));
    });
}

void TvData::Close_Query_VLR()
{
    // Closes the listed Velorin read queries; the connection stays open until CloseDB_VLR.
    for (TADOQuery *q : {
        vLoadQuery1, vLoadQuery2, vQryTrig, vDebMstQuery, vDebBalQuery, qryRebCategory, qryCO, qryBranch,
        qryPostGL, qryBulk, vMstQuery1, vMstQuery2, qryPreAudit, qryPostAudit, qryRebMst, qryRebDet,
        qryRebDept, qryRebProd, qryRebBrch, qryRebVariant, qryImages, qryDealStructHdr, qryDealFixedHdr,
        qryDealTallyHdr, qryDealProd, qryDealVariant, qryDealStructDet, qryDealFixedDet, qryDealTallyDet,
        qryDealDept, qryDealCategory, qryDealTallyProd, vQuery1, vQuery2, vQuery3, vQuery4, vQuery5, vQuery6,
        vQuery7, vQuery8, vQuery9, vQuery10, vQuery11, vQuery12, vQuery13, vQuery14, vQuery15})
        q->Close();
}

void TvData::CloseDB_VLR()
{
    Velorin->Close();
}

namespace {
// Each connection's failed batches go to their own file under the SQL folder, and the in-flight
// records of its batches carry the same file name.
const QString kVelorinFile = QStringLiteral("SQLError-Velorin.TXT");
const QString kRemoteFile = QStringLiteral("SQLError-RemoteDB.TXT");
}

// xMemoNo picks the buffer through BatchBuffer: 1 runs memSQL1, while 2, 0 or any other number
// runs memSQL2. sLastError is emptied first; an empty buffer returns true with no transaction and
// no AfterCommit step, so sLogMessage is cleared only after a batch commits.
bool TvData::vlr_ExecSQL(qint32 xMemoNo)
{
    TADOQuery *upd = vUpdSQL;
    return RunBatch({
        .Connection = Velorin,
        .UpdateQuery = upd,
        .Buffer = BatchBuffer(xMemoNo),
        .Clears = true,
        .FailedBatchFile = kVelorinFile,
        .Failure =
            [upd, xMemoNo](const QString &msg) {
                // Runs after the rollback: the batch still loaded in vUpdSQL goes to
                // SQLError-Velorin.TXT and its in-flight record is removed, then the report shows
                // the buffer number (memo 2 gives "SQL Error on Command[2] : "), and last
                // sLastError takes the bare message.
                WriteFailedBatch(upd, kVelorinFile);
                Report(QStringLiteral("900001"),
                       QStringLiteral("SQL Error on Command[%1] : ").arg(xMemoNo) + CR + msg,
                       QStringLiteral("vlr_ExecSQL"));
                sLastError = msg;
            },
        .AfterCommit = [] { sLogMessage.clear(); },
    });
}

// Unlike the company connect, sLastError is not emptied first, the built string is kept in no
// global and nothing is reported; the failure actions only set sLastError.
bool TvData::ConnectDB_Remote(QString xDBConnector, QString xHost, QString xDBase, QString xUser, QString xPswd)
{
    return RunConnect({
        .Connection = RemoteDB,
        .Build = [&] { return sfg_BuildConnStr(xDBConnector, xHost, xDBase, xUser, xPswd); },
        .Clears = false,
        .ErrorPath = [](const QString &msg) { sLastError = QStringLiteral("RemoteDB Database Connection Error:") + CR + msg; },
        .NotOpen = [&] { sLastError = QStringLiteral("Database Connection Failed to : ") + xDBase; },
    });
}

void TvData::Close_Query_Remote()
{
    // Closes the remote load, batch, trigger and twelve work queries; RemoteDB itself stays open
    // until CloseDB_Remote.
    for (TADOQuery *q : {
        remLoadQuery1, remUpdSQL, remQryTrig, remQuery1, remQuery2, remQuery3, remQuery4, remQuery5,
        remQuery6, remQuery7, remQuery8, remQuery9, remQuery10, remQuery11, remQuery12})
        q->Close();
}

void TvData::CloseDB_Remote()
{
    RemoteDB->Close();
}

// The same steps as vlr_ExecSQL on RemoteDB with remUpdSQL, but with no step after a commit, so
// sLogMessage is left as it was.
bool TvData::rem_ExecSQL(qint32 xMemoNo)
{
    TADOQuery *upd = remUpdSQL;
    return RunBatch({
        .Connection = RemoteDB,
        .UpdateQuery = upd,
        .Buffer = BatchBuffer(xMemoNo),
        .Clears = true,
        .FailedBatchFile = kRemoteFile,
        .Failure =
            [upd](const QString &msg) {
                // Here sLastError is set first, before the batch is written and reported, the
                // reverse of the order in vlr_ExecSQL.
                sLastError = msg;
                WriteFailedBatch(upd, kRemoteFile);
                Report(QStringLiteral("900001"), QStringLiteral("SQL Error on Command : ") + CR + msg,
                       QStringLiteral("rem_ExecSQL"));
            },
        .AfterCommit = nullptr,
    });
}
