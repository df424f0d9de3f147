#pragma once
// The steps that every database data module's connect, disconnect and batch
// operations share. A module names its connection, its values and its own
// failure actions (in their order); the steps around them live here once.
#include "platform/db/ADO.h"
#include "platform/os/ProcessIdentity.h"
#include "platform/text/TextBuffers.h"

#include <QObject>
#include <QString>
#include <functional>

// ---- Components with the settings of the module's form resources -------------

// A closed connection with login prompt off and its design-time provider.
TADOConnection *NewConnection(QObject *owner, const char *name, const QString &provider);

// A query on the connection; no SQL text, command time-out 0 (no limit).
TADOQuery *NewQuery(QObject *owner, const char *name, TADOConnection *connection,
                    TCursorType cursor, TADOLockType lock, bool paramCheck,
                    TExecuteOptions options = 0);
// The usual read query: static cursor, read-only lock, parameter check off.
TADOQuery *NewReadQuery(QObject *owner, const char *name, TADOConnection *connection);
// The usual update query: dynamic cursor, the lock at its default, parameter
// check off, executes without a result set.
TADOQuery *NewUpdateQuery(QObject *owner, const char *name, TADOConnection *connection);

// ---- Connect operation ---------------------------------------------------------

struct ConnectMember {
    TADOConnection *Connection = nullptr;
    std::function<QString()> Build;     // builds the connection string from the member's values
    QString *KeptString = nullptr;      // global that keeps the built string, or none
    bool BuildInside = false;           // built inside the guarded steps, after the close
    bool Clears = true;                 // empties sLastError first
    std::function<void(const QString &message)> ErrorPath;   // actions when opening raised
    std::function<void()> NotOpen;                            // actions when it stayed closed
};

// True when the connection is open at the end.
bool RunConnect(const ConnectMember &member);

// ---- Disconnect operation -------------------------------------------------------

// True when closing raised no error.
bool RunDisconnect(TADOConnection *connection, bool clears,
                   const std::function<void(const QString &message)> &errorPath);

// ---- Batch operation ----------------------------------------------------------------

struct BatchMember {
    TADOConnection *Connection = nullptr;
    TADOQuery *UpdateQuery = nullptr;
    TextBuffer *Buffer = nullptr;       // the chosen SQL batch buffer
    bool Clears = false;                // empties sLastError first
    QString FailedBatchFile;            // the file name under the "SQL" folder
    std::function<void(const QString &message)> Failure;   // actions after the rollback
    std::function<void()> AfterCommit;                       // or none
};

// SQL batch buffer 1 for the number 1, buffer 2 for any other number.
TextBuffer *BatchBuffer(qint32 xMemoNo);

// True when the batch was committed or the buffer held no line. When the
// transaction cannot begin or commit, the batch is written to the member's
// failed-batch file and the error passes to the caller. When the rollback
// after a failed command raises, the failure actions run all the same and
// then the rollback's error passes to the caller.
//
// From the moment the batch leaves its buffer until its commit is answered
// or its failed-batch file is written, a record of it lies beside that file
// (BatchRecordName), with the failed-batch file's bytes: a batch of a
// process that ends in between is kept at the next start
// (KeepBatchesOfEndedPrograms).
bool RunBatch(const BatchMember &member);

// Writes the update query's text to the failed-batch file: sAppPath followed
// by "SQL/" and the file name. The record of the query's batch in flight, if
// any, is then removed.
void WriteFailedBatch(const TADOQuery *updateQuery, const QString &fileName);

// The name of a batch's record in the "SQL" folder:
//   .batch.<boot>.<pid>.<start>.<sequence>.<failed-batch file name>
// naming the owning process (ProcessIdentity.h; the boot "-" when unknown)
// and the batch's number within it. It starts with a dot, so it can never be
// a failed-batch file.
QString BatchRecordName(const TProcessIdentity &owner, quint64 sequence, const QString &fileName);

// Writes a batch's record at the path (a record name in the "SQL" folder):
// the batch followed by one more CR LF in Windows-1252, as its failed-batch
// file would hold it, appearing whole or not at all, not synced.
bool WriteBatchRecord(const QString &path, const TextBuffer &batch, QString *error);

// Start-up: every record in sAppPath's "SQL" folder whose process has ended
// becomes its failed-batch file (replacing it, as a failure does), oldest
// first, and standard error names the file. A record of a running process is
// left alone. Errors are said on standard error; nothing is raised.
void KeepBatchesOfEndedPrograms();

// ---- Reports -------------------------------------------------------------------------

// A module's failure report: sfg_ShowError with the module's unit as the source.
struct ModuleReport {
    QString Unit;
    void operator()(const QString &errorNo, const QString &message, const QString &routine) const;
};

// ---- Texts ------------------------------------------------------------------------------

// The text that a connect puts into sLastComment before its report.
QString ConnectionHint();
