// The till's local database: connect, disconnect, closes and batches.
#include "DataTIL.h"
#include "DataModule.h"
#include "SysFuncGlobal.h"

TtData *tData = nullptr;

namespace {
// Reports from this module name "DataTIL" as their unit in sfg_ShowError.
const ModuleReport Report{QStringLiteral("DataTIL")};
} // namespace

TtData::TtData(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("tData"));
    // Every component gets this module as owner and shares the one connection VelorinTILL, whose
    // provider is SQLOLEDB.
    VelorinTILL = NewConnection(this, "VelorinTILL", QStringLiteral("SQLOLEDB"));
    tUpdSQL = NewUpdateQuery(this, "tUpdSQL", VelorinTILL);
    tLoadQuery1 = NewReadQuery(this, "tLoadQuery1", VelorinTILL);
    // Pointers to the twelve query members let one loop fill them: index i gets the name
    // tQuery(i+1), so 0 gives "tQuery1" and 11 gives "tQuery12"; the loop bound must match the
    // array's length.
    TADOQuery **queries[] = {&tQuery1, &tQuery2, &tQuery3, &tQuery4,  &tQuery5,  &tQuery6,
                             &tQuery7, &tQuery8, &tQuery9, &tQuery10, &tQuery11, &tQuery12};
    for (int i = 0; i < 12; ++i)
        *queries[i] = NewReadQuery(this, QStringLiteral("tQuery%1").arg(i + 1).toLatin1().constData(), VelorinTILL);
}

bool TtData::ConnectDB_TIL()
{
    // The string is built before the close and kept in sConnStrTill; sLastError is emptied first
    // and set only by a failure action below, each of which makes the result false.
    return RunConnect({
        .Connection = VelorinTILL,
        .Build = [] { return sfg_BuildConnStr(sLocalConnector, sLocalHost, sLocalDBName, sLocalUser, sLocalPswd); },
        .KeptString = &sConnStrTill,
        .ErrorPath =
            [](const QString &msg) {
                // sLastError carries the TILL prefix; the report shows the message without it.
                sLastError = QStringLiteral("TILL Database Connection Error:") + CR + msg;
                Report(QStringLiteral("999991"), QStringLiteral("Database Connection Error:") + CR + msg,
                       QStringLiteral("ConnectDB_TIL"));
            },
        .NotOpen = [] { sLastError = QStringLiteral("TILL Database Connection Failed: ") + sLocalDBName; },
    });
}

bool TtData::Disconnect_TIL()
{
    return RunDisconnect(VelorinTILL, true, [](const QString &msg) {
        const QString text = QStringLiteral("Disconnect from the TILL : Error:") + CR + msg;
        sLastError = text;
        Report(QStringLiteral("999999"), text, QStringLiteral("Disconnect_TIL"));
    });
}

void TtData::Close_Query_TIL()
{
    // The connection itself stays open until CloseDB_TIL.
    for (TADOQuery *q : {tUpdSQL, tLoadQuery1, tQuery1, tQuery2, tQuery3, tQuery4, tQuery5, tQuery6, tQuery7, tQuery8,
                         tQuery9, tQuery10, tQuery11, tQuery12})
        q->Close();
}

void TtData::CloseDB_TIL()
{
    VelorinTILL->Close();
}

namespace {
const QString kFailedBatchFile = QStringLiteral("SQLError-TIL.TXT");
}

bool TtData::til_ExecSQL()
{
    TADOQuery *upd = tUpdSQL;
    // Always runs memSQL1 and keeps any earlier sLastError. An empty buffer returns true at once;
    // after a failed command is rolled back, the batch goes to SQLError-TIL.TXT, its in-flight
    // record is removed, and it is reported.
    return RunBatch({
        .Connection = VelorinTILL,
        .UpdateQuery = upd,
        .Buffer = memSQL1,
        .Clears = false,
        .FailedBatchFile = kFailedBatchFile,
        .Failure =
            [upd](const QString &msg) {
                WriteFailedBatch(upd, kFailedBatchFile);
                Report(QStringLiteral("900001"), QStringLiteral("SQL Error on Command : ") + CR + msg,
                       QStringLiteral("til_ExecSQL"));
            },
        .AfterCommit = nullptr,
    });
}
