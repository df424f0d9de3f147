#pragma once
// Connection strings as ADO reads them (OLE DB providers and their items),
// turned into the connection strings of the ODBC driver manager.
#include <QString>
#include <QStringList>

// What a connection string becomes for the ODBC driver manager.
struct ODBCTarget {
    QString ConnectString;    // the ODBC connection string handed to the driver manager
    int LoginTimeout = -1;    // seconds from the string's connection time-out, -1 when it has none
    int CommandTimeout = -1;  // seconds from the string's command time-out, -1 when it has none
};

// Reads a connection string as ADO would. A provider that names a SQL Server
// OLE DB provider goes to the FreeTDS ODBC driver; any other provider to the
// ODBC driver registered under that name (raises when there is none); a string
// without a provider (or with the ODBC bridge MSDASQL) goes to the driver
// manager as the ODBC bridge passes it. Every value is quoted so that it
// cannot add an attribute. A string for FreeTDS also names UTF-8 as the
// client's character set and pins TDS version 7.4, unless a string without a
// provider names them itself.
ODBCTarget ADOToODBC(const QString &connectionString);

// An ODBC attribute value, in braces when it holds a character that would end
// or change its item. A value with "}" goes without braces (FreeTDS 1.3 does
// not read "}}" inside braces); one that would need braces too raises, as
// does a value with a NUL.
QString ODBCQuoteValue(const QString &value);

// The ODBC drivers registered with the driver manager. Tests may put a list
// of their own in its place; an empty function restores the real one.
QStringList ODBCInstalledDrivers();
void SetODBCInstalledDriversSource(QStringList (*source)());
