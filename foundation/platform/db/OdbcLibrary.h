#pragma once
// The two calls that the database client makes into the ODBC driver manager
// and its installer library itself (everything else goes through Qt's ODBC
// driver). The libraries are loaded at run time and kept out of the
// program's global symbol scope: were the program linked with the driver
// manager, the SQL Server driver's calls to its own ODBC entry points would
// bind to the driver manager's functions instead and fail.
#include <QStringList>

// Whether the driver reports the connection behind an ODBC connection handle
// as dead. False when it cannot tell.
bool OdbcConnectionDead(void *dbc);

// The names of the ODBC drivers registered with the driver manager.
QStringList OdbcInstalledDrivers();
