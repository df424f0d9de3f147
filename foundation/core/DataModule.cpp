// The shared steps of the data modules' operations.
#include "DataModule.h"
#include "SysFuncGlobal.h"

TADOConnection *NewConnection(QObject *owner, const char *name, const QString &provider)
{
    auto *connection = new TADOConnection(owner);
    connection->setObjectName(QString::fromLatin1(name));
    connection->LoginPrompt = false;
    connection->SetProvider(provider);
    return connection;
}

TADOQuery *NewQuery(QObject *owner, const char *name, TADOConnection *connection,
                    TCursorType cursor, TADOLockType lock, bool paramCheck, TExecuteOptions options)
{
    auto *query = new TADOQuery(owner);
    query->setObjectName(QString::fromLatin1(name));
    query->SetConnection(connection);
    query->CursorType = cursor;
    query->LockType = lock;
    query->ParamCheck = paramCheck;
    query->ExecuteOptions = options;
    query->CommandTimeout = 0;
    return query;
}

TADOQuery *NewReadQuery(QObject *owner, const char *name, TADOConnection *connection)
{
    return NewQuery(owner, name, connection, ctStatic, ltReadOnly, false);
}

TADOQuery *NewUpdateQuery(QObject *owner, const char *name, TADOConnection *connection)
{
    return NewQuery(owner, name, connection, ctDynamic, ltOptimistic, false, eoExecuteNoRecords);
}

bool RunConnect(const ConnectMember &member)
{
    bool result = true;
    if (member.Clears)
        sLastError.clear();
    QString connStr;
    if (!member.BuildInside) {
        connStr = member.Build();
        if (member.KeptString)
            *member.KeptString = connStr;
    }
    QString message;
    bool raised = false;
    try {
        member.Connection->Close();
        if (member.BuildInside)
            connStr = member.Build();
        member.Connection->ConnectionString = connStr;
        member.Connection->Open();
    } catch (const Exception &e) {
        raised = true;
        message = e.Message();
    }
    if (raised) {
        if (member.ErrorPath)
            member.ErrorPath(message);
        return false;
    }
    if (!member.Connection->Connected()) {
        if (member.NotOpen)
            member.NotOpen();
        result = false;
    }
    return result;
}

bool RunDisconnect(TADOConnection *connection, bool clears,
                   const std::function<void(const QString &message)> &errorPath)
{
    if (clears)
        sLastError.clear();
    QString message;
    try {
        connection->Close();
        return true;
    } catch (const Exception &e) {
        message = e.Message();
    }
    if (errorPath)
        errorPath(message);
    return false;
}

TextBuffer *BatchBuffer(qint32 xMemoNo)
{
    return xMemoNo == 1 ? memSQL1 : memSQL2;
}

namespace {
// Loads the update query with the batch as its one item: its command text is
// the batch followed by one more CR LF.
void LoadUpdateQuery(const BatchMember &member, QString &&batch)
{
    member.UpdateQuery->Close();
    member.UpdateQuery->SQL.Clear();
    member.UpdateQuery->SQL.Add(std::move(batch));
}
} // namespace

bool RunBatch(const BatchMember &member)
{
    if (member.Clears)
        sLastError.clear();
    if (member.Buffer->IsEmpty())
        return true;
    QString batch = member.Buffer->Text();
    member.Buffer->Clear();

    // A batch taken from its buffer and not committed is always kept: when
    // its transaction cannot begin or commit, it goes to the member's
    // failed-batch file as after a failed command, and the error passes on.
    // After a lost answer to the commit the server may hold the batch all
    // the same; the file is then the record of what was sent.
    try {
        member.Connection->BeginTrans();
    } catch (const Exception &) {
        LoadUpdateQuery(member, std::move(batch));
        WriteFailedBatch(member.UpdateQuery, member.FailedBatchFile);
        throw;
    }
    LoadUpdateQuery(member, std::move(batch));

    // The failure actions run outside the handler, so that an error of one
    // of them passes to the caller as itself.
    QString message;
    bool failed = false;
    try {
        member.UpdateQuery->ExecSQL();
    } catch (const Exception &e) {
        failed = true;
        message = e.Message();
    }
    if (!failed) {
        try {
            member.Connection->CommitTrans();
        } catch (const Exception &) {
            WriteFailedBatch(member.UpdateQuery, member.FailedBatchFile);
            throw;
        }
        if (member.AfterCommit)
            member.AfterCommit();
        return true;
    }
    member.Connection->RollbackTrans();
    if (member.Failure)
        member.Failure(message);
    return false;
}

void WriteFailedBatch(const TADOQuery *updateQuery, const QString &fileName)
{
    updateQuery->SQL.SaveToFile(sAppPath + QStringLiteral("SQL/") + fileName);
}

QString ConnectionHint()
{
    return QStringLiteral(" Log into the Velorin Set-up module or the Machine Utility of this machine"
                          " and check its database connection settings")
        + CR + CR + QStringLiteral(" Check that the SQL Driver or the Host address is correct");
}

void ModuleReport::operator()(const QString &errorNo, const QString &message, const QString &routine) const
{
    sfg_ShowError(errorNo, message, Unit, routine);
}
