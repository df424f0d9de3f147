#pragma once
// Test helper: the local SQL Server test server (tests/tdsserver) that the
// CTest fixture "tdsserver" starts. Tests registered with
// require_tdsserver(...) get TDSSERVER_INFO, the file that names its host,
// port, login and password. The helpers reach it through the client's own
// ODBC session (the driver manager and FreeTDS).
//
//   const TestServerInfo server = testServer();
//   if (!server.valid) QSKIP(qPrintable(server.error));
//   QString error;
//   QVERIFY2(createTestDatabase("MyTestDb", &error), qPrintable(error));
//   auto db = openTestSession("MyTestDb", &error);
//   QVERIFY2(db && runTestSql(*db, {"CREATE TABLE [T] ([A] INT)"}, &error), qPrintable(error));
#include "platform/db/ADOSession.h"
#include "platform/Exception.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QUuid>

struct TestServerInfo {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString database;              // the login's default database (master)
    QHash<QString, QString> all;   // every key of the info file
    bool valid = false;
    QString error;                 // why it is not valid (for QSKIP)
};

// Reads the file named by the environment variable TDSSERVER_INFO.
inline TestServerInfo testServer()
{
    TestServerInfo info;
    const QString path = qEnvironmentVariable("TDSSERVER_INFO");
    if (path.isEmpty()) {
        info.error = QStringLiteral("TDSSERVER_INFO is not set (run the test through ctest)");
        return info;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        info.error = QStringLiteral("cannot read %1: the test server is not running").arg(path);
        return info;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            info.all.insert(line.left(eq).trimmed(), line.mid(eq + 1));
    }
    info.host = info.all.value(QStringLiteral("host"));
    info.port = info.all.value(QStringLiteral("port")).toInt();
    info.user = info.all.value(QStringLiteral("user"));
    info.password = info.all.value(QStringLiteral("password"));
    info.database = info.all.value(QStringLiteral("database"), QStringLiteral("master"));
    info.valid = !info.host.isEmpty() && info.port > 0 && !info.user.isEmpty();
    if (!info.valid)
        info.error = QStringLiteral("%1 is incomplete").arg(path);
    return info;
}

// A value in the braced form of an ODBC connection string.
inline QString testOdbcValue(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + quoted + QLatin1Char('}');
}

// The DSN-less FreeTDS connection string for a database of the test server.
// user/password default to the server's test login. The environment
// variable TDSSERVER_TDS_VERSION (for example 7.1) pins the TDS version;
// without it FreeTDS negotiates its default, 7.4.
inline QString testConnectionString(const QString &database, const QString &user = QString(),
                                    const QString &password = QString())
{
    const TestServerInfo server = testServer();
    const QString version = qEnvironmentVariable("TDSSERVER_TDS_VERSION");
    return QStringLiteral("Driver=FreeTDS;Server=%1,%2;Database=%3;UID=%4;PWD=%5;"
                          "ClientCharset=UTF-8")
        .arg(server.host)
        .arg(server.port)
        .arg(testOdbcValue(database.isEmpty() ? server.database : database),
             testOdbcValue(user.isEmpty() ? server.user : user),
             testOdbcValue(password.isNull() ? server.password : password))
        + (version.isEmpty() ? QString() : QStringLiteral(";TDS_Version=") + version);
}

// Opens a session to a database of the test server. On failure it returns
// nothing and *error says why.
inline std::unique_ptr<ADOSession> openTestSession(const QString &database, QString *error = nullptr,
                                                   const QString &user = QString(),
                                                   const QString &password = QString())
{
    auto session = NewODBCSession();
    try {
        session->Open(testConnectionString(database, user, password), 10);
    } catch (const Exception &e) {
        if (error)
            *error = e.Message();
        return nullptr;
    }
    return session;
}

// Runs each statement (or multi-statement batch) in turn; stops at the
// first failure and reports it with the statement in *error.
inline bool runTestSql(ADOSession &session, const QStringList &statements, QString *error = nullptr)
{
    for (const QString &sql : statements) {
        try {
            session.Execute(sql);
        } catch (const Exception &e) {
            if (error)
                *error = QStringLiteral("%1\n  in: %2").arg(e.Message(), sql);
            return false;
        }
    }
    return true;
}

// A database name no other test (or test run) uses, starting with prefix.
inline QString uniqueTestDatabaseName(const QString &prefix)
{
    static QAtomicInt counter;
    return QStringLiteral("%1_%2_%3_%4")
        .arg(prefix)
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1))
        .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
}

// Creates a database on the test server (through master).
inline bool createTestDatabase(const QString &name, QString *error = nullptr)
{
    auto master = openTestSession(QStringLiteral("master"), error);
    if (!master)
        return false;
    QString quoted = name;
    quoted.replace(QLatin1Char(']'), QLatin1String("]]"));
    return runTestSql(*master, {QStringLiteral("CREATE DATABASE [%1]").arg(quoted)}, error);
}
