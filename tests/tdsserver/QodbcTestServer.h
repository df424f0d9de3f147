#pragma once
// Qt's ODBC driver as a second client of the test server: QODBC connections
// to its databases, for the server's own tests.
#include "TestServer.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

// Opens a QODBC connection named connectionName to a database of the test
// server. On failure the returned database is not open and *error says why.
inline QSqlDatabase openTestDatabase(const QString &connectionName, const QString &database,
                                     QString *error = nullptr, const QString &user = QString(),
                                     const QString &password = QString())
{
    // a connection of that name is reused (closed and opened again)
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
        ? QSqlDatabase::database(connectionName, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName);
    db.close();
    db.setDatabaseName(testConnectionString(database, user, password));
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10"));
    if (!db.open() && error)
        *error = db.lastError().text();
    return db;
}

// Runs each statement (or multi-statement batch) in turn; stops at the
// first failure and reports it with the statement in *error.
inline bool runTestSql(QSqlDatabase db, const QStringList &statements, QString *error = nullptr)
{
    for (const QString &sql : statements) {
        QSqlQuery query(db);
        if (!query.exec(sql)) {
            if (error)
                *error = QStringLiteral("%1\n  in: %2").arg(query.lastError().text(), sql);
            return false;
        }
    }
    return true;
}
