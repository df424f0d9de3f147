#pragma once
// The ODBC driver manager (unixODBC) and its installer library, loaded at run
// time and kept out of the program's global symbol scope: were the program
// linked with the driver manager, the SQL Server driver's calls to its own
// ODBC entry points would bind to the driver manager's functions instead and
// fail. The entry points that the database client needs are looked up once,
// into one table: the wide ("W") ones wherever text passes, so that text goes
// to the driver and comes back in UTF-16, as QString holds it.
#include <QString>
#include <QStringList>

#include <sql.h>
#include <sqlext.h>

struct OdbcApi {
    // False when the driver manager or one of its entry points is missing;
    // Error then says which.
    bool Loaded = false;
    QString Error;

    decltype(&::SQLAllocHandle) AllocHandle = nullptr;
    decltype(&::SQLFreeHandle) FreeHandle = nullptr;
    decltype(&::SQLSetEnvAttr) SetEnvAttr = nullptr;
    decltype(&::SQLSetConnectAttr) SetConnectAttr = nullptr;
    decltype(&::SQLGetConnectAttr) GetConnectAttr = nullptr;
    decltype(&::SQLDriverConnectW) DriverConnect = nullptr;
    decltype(&::SQLDisconnect) Disconnect = nullptr;
    decltype(&::SQLExecDirectW) ExecDirect = nullptr;
    decltype(&::SQLMoreResults) MoreResults = nullptr;
    decltype(&::SQLNumResultCols) NumResultCols = nullptr;
    decltype(&::SQLDescribeColW) DescribeCol = nullptr;
    decltype(&::SQLFetch) Fetch = nullptr;
    decltype(&::SQLGetData) GetData = nullptr;
    decltype(&::SQLEndTran) EndTran = nullptr;
    decltype(&::SQLGetDiagRecW) GetDiagRec = nullptr;
    decltype(&::SQLGetInfo) GetInfo = nullptr;
};

// The driver manager's entry points, loaded on the first call.
const OdbcApi &Odbc();

// The entry points of the driver that a connection of the driver manager has
// loaded, for a command whose execution and results go to the driver
// straight (see ADOSession.cpp for why). The driver manager names the
// driver's library (SQLGetInfo with SQL_DRIVER_HLIB, a handle of libltdl, by
// which it loads drivers) and the driver's statement handle
// (SQL_DRIVER_HSTMT); everything else of the connection and its statements
// (connect, attributes, transactions, allocating and freeing handles,
// reading rows) stays with the driver manager.
struct OdbcDriverApi {
    decltype(&::SQLExecDirectW) ExecDirect = nullptr;
    // The narrow one, whose text is in the connection's client character
    // set; null when the driver lacks it.
    decltype(&::SQLExecDirect) ExecDirectNarrow = nullptr;
    decltype(&::SQLMoreResults) MoreResults = nullptr;
    decltype(&::SQLGetDiagRecW) GetDiagRec = nullptr;
    decltype(&::SQLGetDiagFieldW) GetDiagField = nullptr;
    decltype(&::SQLGetStmtAttr) GetStmtAttr = nullptr;
};

// The driver's entry points for a connection that is open; false when the
// driver manager does not name the driver's library or the driver lacks one
// of them (the caller then stays with the driver manager's).
bool OdbcDriverEntryPoints(SQLHDBC dbc, OdbcDriverApi &driver);

// The driver's own handle for a statement of the driver manager; null when
// the driver manager does not tell.
SQLHSTMT OdbcDriverStatement(SQLHDBC dbc, SQLHSTMT stmt);

// The names of the ODBC drivers registered with the driver manager.
QStringList OdbcInstalledDrivers();
