// The shared steps of the data modules' operations.
#include "DataModule.h"
#include "SysFuncGlobal.h"
#include "platform/os/FileAccess.h"

#include <QDebug>
#include <QDir>
#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>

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
void LoadUpdateQuery(const BatchMember &member, TextBuffer &&batch)
{
    member.UpdateQuery->Close();
    member.UpdateQuery->SQL.Clear();
    member.UpdateQuery->SQL.AddText(std::move(batch));
}

QString SqlFolder()
{
    return sAppPath + QStringLiteral("SQL/");
}

// ---- Records of batches in flight ----------------------------------------------
//
// A record is written once, without a sync: it outlives the process at once
// (a kill, a crash of the program), and a crash of the whole system only
// once the system has written it out. Records are this user's alone (0600)
// until one becomes a failed-batch file.

constexpr uint kRecordMode = 0600;
const QString kRecordPrefix = QStringLiteral(".batch.");
const QString kPartPrefix = QStringLiteral(".batch-part.");
constexpr uint kFailedBatchMode = 0644;
quint64 gRecordSequence = 0;

// The records of this process's batches in flight, innermost last (a report
// pumps events, so a batch can run while another one's failure is handled).
struct FlightEntry {
    const TADOQuery *Query;
    QString Path;
};
QList<FlightEntry> gInFlight;

QString NewRecordPath(const QString &fileName)
{
    return SqlFolder() + BatchRecordName(ThisProcess(), ++gRecordSequence, fileName);
}

// Where a record is written before it appears whole under its own name.
QString PartPath(const QString &recordPath)
{
    const qsizetype slash = recordPath.lastIndexOf(QLatin1Char('/'));
    return recordPath.left(slash + 1) + kPartPrefix + recordPath.mid(slash + 1 + kRecordPrefix.size());
}

const QByteArray kRecordEnd = QByteArrayLiteral("\r\n");

// Bytes that are written as they stand, then one more CR LF.
std::function<QByteArrayView()> EndedChunks(const QByteArray &bytes)
{
    return [bytes, step = 0]() mutable {
        switch (step++) {
        case 0:
            return QByteArrayView(bytes);
        case 1:
            return QByteArrayView(kRecordEnd);
        default:
            return QByteArrayView();
        }
    };
}

void RemoveRecord(const QString &path)
{
    QString error;
    if (!RemovePath(path, &error))
        qWarning().noquote() << QStringLiteral("The record of a finished batch, %1, cannot be removed: %2")
                                    .arg(path, error);
}

// Keeps the batch on disk while it is in flight. The record stays when the
// batch leaves RunBatch by an exception before its failed-batch file was
// written, so that the next start keeps it.
class BatchRecord {
public:
    BatchRecord(const BatchMember &member, const TextBuffer &batch)
    {
        const QString path = NewRecordPath(member.FailedBatchFile);
        QString error;
        if (!WriteBatchRecord(path, batch, &error)) {
            // The batch still runs; only an end of the process before its
            // commit is answered would lose it.
            qWarning().noquote() << QStringLiteral("A batch in flight cannot be kept on disk: %1").arg(error);
            return;
        }
        m_index = gInFlight.size();
        gInFlight.append({member.UpdateQuery, path});
    }
    ~BatchRecord()
    {
        // Forgets the record: it has been removed, or it stays for the next start.
        if (m_index >= 0)
            gInFlight.resize(m_index);
    }
    BatchRecord(const BatchRecord &) = delete;
    BatchRecord &operator=(const BatchRecord &) = delete;

    void Committed()
    {
        if (m_index < 0 || gInFlight[m_index].Path.isEmpty())
            return;
        RemoveRecord(gInFlight[m_index].Path);
        gInFlight[m_index].Path.clear();
    }

private:
    qsizetype m_index = -1;
};

struct RecordInfo {
    TProcessIdentity Owner;
    quint64 Sequence = 0;
    QString FileName;
    QString Path;
};

// The digits at the start of *rest, at most maxDigits of them, taken off
// *rest; empty when there are none or more than maxDigits.
QStringView TakeDigits(QStringView *rest, qsizetype maxDigits)
{
    qsizetype n = 0;
    while (n < rest->size() && rest->at(n) >= u'0' && rest->at(n) <= u'9')
        ++n;
    if (n > maxDigits)
        return {};
    const QStringView digits = rest->first(n);
    *rest = rest->sliced(n);
    return digits;
}

// *rest without its first character if that is c.
bool TakeChar(QStringView *rest, char16_t c)
{
    if (rest->isEmpty() || rest->front() != c)
        return false;
    *rest = rest->sliced(1);
    return true;
}

// A record's name or the name of its part, with what they tell:
// .batch[-part].<boot>.<pid>.<start>.<sequence>.<file>, where <boot> is eight
// lower-case hexadecimal digits or "-", <pid> has 1 to 10 digits, <start> and
// <sequence> 1 to 20, and <file> neither starts with '.' nor holds '/'.
bool ParseRecordName(const QString &name, RecordInfo *info, bool *part)
{
    QStringView rest(name);
    if (rest.startsWith(kRecordPrefix))
        *part = false;
    else if (rest.startsWith(kPartPrefix))
        *part = true;
    else
        return false;
    rest = rest.sliced((*part ? kPartPrefix : kRecordPrefix).size());

    const auto isBootDigit = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f');
    };
    if (TakeChar(&rest, u'-')) {
        info->Owner.Boot.clear();
    } else {
        if (rest.size() < 8 || !std::all_of(rest.begin(), rest.begin() + 8, isBootDigit))
            return false;
        info->Owner.Boot = rest.first(8).toString();
        rest = rest.sliced(8);
    }
    if (!TakeChar(&rest, u'.'))
        return false;
    const QStringView pid = TakeDigits(&rest, 10);
    if (pid.isEmpty() || !TakeChar(&rest, u'.'))
        return false;
    const QStringView start = TakeDigits(&rest, 20);
    if (start.isEmpty() || !TakeChar(&rest, u'.'))
        return false;
    const QStringView sequence = TakeDigits(&rest, 20);
    if (sequence.isEmpty() || !TakeChar(&rest, u'.'))
        return false;
    if (rest.isEmpty() || rest.front() == u'.' || rest.contains(u'/'))
        return false;
    info->FileName = rest.toString();
    bool ok1 = false, ok2 = false, ok3 = false;
    info->Owner.Pid = pid.toLongLong(&ok1);
    info->Owner.Start = start.toULongLong(&ok2);
    info->Sequence = sequence.toULongLong(&ok3);
    return ok1 && ok2 && ok3;
}
} // namespace

bool WriteBatchRecord(const QString &path, const TextBuffer &batch, QString *error)
{
    // Plain ASCII held in UTF-8 is its own Windows-1252 bytes and is written
    // as it stands; other text is converted without a UTF-16 copy of it.
    return WriteWholeFile(path, PartPath(path), kRecordMode, EndedChunks(batch.AnsiBytes()), error);
}

QString BatchRecordName(const TProcessIdentity &owner, quint64 sequence, const QString &fileName)
{
    const QString boot = owner.Boot.isEmpty() ? QStringLiteral("-") : owner.Boot;
    return kRecordPrefix
           + QStringLiteral("%1.%2.%3.%4.%5").arg(boot).arg(owner.Pid).arg(owner.Start).arg(sequence).arg(fileName);
}

bool RunBatch(const BatchMember &member)
{
    if (member.Clears)
        sLastError.clear();
    if (member.Buffer->IsEmpty())
        return true;
    BatchRecord record(member, *member.Buffer);
    TextBuffer batch = std::move(*member.Buffer);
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
        record.Committed();
        if (member.AfterCommit)
            member.AfterCommit();
        return true;
    }
    // A rollback that raises does not end the handling: the batch is kept
    // and reported as after any failed command, and the rollback's error
    // then passes to the caller, who learns that the connection's state is
    // in doubt.
    std::exception_ptr rollbackError;
    try {
        member.Connection->RollbackTrans();
    } catch (const Exception &) {
        rollbackError = std::current_exception();
    }
    if (member.Failure)
        member.Failure(message);
    if (rollbackError)
        std::rethrow_exception(rollbackError);
    return false;
}

void WriteFailedBatch(const TADOQuery *updateQuery, const QString &fileName)
{
    updateQuery->SQL.SaveToFile(SqlFolder() + fileName);
    for (qsizetype i = gInFlight.size() - 1; i >= 0; --i) {
        FlightEntry &entry = gInFlight[i];
        if (entry.Query != updateQuery)
            continue;
        if (!entry.Path.isEmpty()) {
            RemoveRecord(entry.Path);
            entry.Path.clear();
        }
        break;
    }
}

void KeepBatchesOfEndedPrograms()
{
    const QString folder = SqlFolder();
    QList<RecordInfo> records;
    // Every name, told apart by ParseRecordName: name filters would build a
    // regular expression each.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        RecordInfo info;
        bool part = false;
        if (!ParseRecordName(name, &info, &part) || ProcessRunning(info.Owner))
            continue;
        info.Path = folder + name;
        // A part is a record that was never whole: its batch had not left
        // its buffer when the program ended.
        if (part)
            RemoveRecord(info.Path);
        else
            records.append(info);
    }
    // Oldest first, so that the latest batch of a file is the one it keeps.
    std::sort(records.begin(), records.end(), [](const RecordInfo &a, const RecordInfo &b) {
        return std::tie(a.Owner.Start, a.Owner.Pid, a.Sequence) < std::tie(b.Owner.Start, b.Owner.Pid, b.Sequence);
    });
    for (const RecordInfo &info : records) {
        const QString target = folder + info.FileName;
        const TFileStatus status = PathStatus(info.Path);
        if (status.Kind != TFileKind::Regular) {
            if (status.Kind != TFileKind::Missing)
                qWarning().noquote() << QStringLiteral("%1 is %2, not a batch: left alone")
                                            .arg(info.Path, FileKindText(status.Kind));
            continue;
        }
        // Taken over first as a record of this process, atomically: another
        // program starting at the same time finds it gone, and if this one
        // ends before the file is written, the next start takes it again.
        const QString claimed = NewRecordPath(info.FileName);
        QString error;
        if (!RenameFile(info.Path, claimed, &error)) {
            if (PathStatus(info.Path).Kind != TFileKind::Missing)
                qWarning().noquote() << QStringLiteral("The batch of an ended program in %1 cannot be taken over: %2")
                                            .arg(info.Path, error);
            continue;
        }
        const TFileContents contents = ReadRegularFile(claimed, std::numeric_limits<qint64>::max(), false);
        if (!contents.Ok || !ReplaceOwnFile(target, contents.Bytes, kFailedBatchMode, &error)) {
            qWarning().noquote() << QStringLiteral("The batch of an ended program in %1 cannot be written to %2: %3")
                                        .arg(claimed, target, contents.Ok ? error : contents.Error);
            continue;
        }
        RemoveRecord(claimed);
        qWarning().noquote() << QStringLiteral("A batch that an ended program had sent without seeing its commit "
                                               "is kept in its failed-batch file %1")
                                    .arg(target);
    }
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
