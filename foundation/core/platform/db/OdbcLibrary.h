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
};

// The driver manager's entry points, loaded on the first call.
const OdbcApi &Odbc();

// The names of the ODBC drivers registered with the driver manager.
QStringList OdbcInstalledDrivers();
