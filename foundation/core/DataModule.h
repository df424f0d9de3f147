#pragma once
// The steps that every database data module's connect, disconnect and batch
// operations share. A module names its connection, its values and its own
// failure actions (in their order); the steps around them live here once.
#include "platform/db/ADO.h"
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
// failed-batch file and the error passes to the caller.
bool RunBatch(const BatchMember &member);

// Writes the update query's text to the failed-batch file: sAppPath followed
// by "SQL/" and the file name.
void WriteFailedBatch(const TADOQuery *updateQuery, const QString &fileName);

// ---- Reports -------------------------------------------------------------------------

// A module's failure report: sfg_ShowError with the module's unit as the source.
struct ModuleReport {
    QString Unit;
    void operator()(const QString &errorNo, const QString &message, const QString &routine) const;
};

// ---- Texts ------------------------------------------------------------------------------

// The text that a connect puts into sLastComment before its report.
QString ConnectionHint();
