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
#include "platform/db/ConnString.h"
#include "platform/Exception.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTextStream>
#include <QUuid>
#include <memory>

struct TestServerInfo {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString database;              // the login's default database (master)
    QHash<QString, QString> all;   // every key of the info file
    bool valid = false;
    QString error;                 // why it is not valid (for QSKIP)

    // "host,port", as a Server or Data Source value.
    QString address() const { return QStringLiteral("%1,%2").arg(host).arg(port); }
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

// The DSN-less FreeTDS connection string for a database of the test server.
// user/password default to the server's test login. The environment
// variable TDSSERVER_TDS_VERSION (for example 7.1) pins the TDS version;
// without it FreeTDS negotiates its default, 7.4.
inline QString testConnectionString(const QString &database, const QString &user = QString(),
                                    const QString &password = QString())
{
    const TestServerInfo server = testServer();
    ConnStrItems items = {
        {QStringLiteral("Driver"), QStringLiteral("FreeTDS")},
        {QStringLiteral("Server"), server.address()},
        {QStringLiteral("Database"), database.isEmpty() ? server.database : database},
        {QStringLiteral("UID"), user.isEmpty() ? server.user : user},
        {QStringLiteral("PWD"), password.isNull() ? server.password : password},
        {QStringLiteral("ClientCharset"), QStringLiteral("UTF-8")},
    };
    const QString version = qEnvironmentVariable("TDSSERVER_TDS_VERSION");
    if (!version.isEmpty())
        items.append({QStringLiteral("TDS_Version"), version});
    return JoinConnString(items, ConnStrSyntax::Odbc);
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

// A test program's own database on the test server, with a session to it kept
// open for the test's checks.
struct TestDatabase {
    TestServerInfo server;
    QString name;
    std::unique_ptr<ADOSession> session;
};

// Creates a database named after prefix, runs the statements in it and keeps
// the session. False with *error when there is no server or a step fails.
inline bool setUpTestDatabase(TestDatabase &db, const QString &prefix, const QStringList &statements,
                              QString *error)
{
    db.server = testServer();
    if (!db.server.valid) {
        *error = db.server.error;
        return false;
    }
    db.name = uniqueTestDatabaseName(prefix);
    if (!createTestDatabase(db.name, error))
        return false;
    db.session = openTestSession(db.name, error);
    return db.session && runTestSql(*db.session, statements, error);
}

// For initTestCase: sets up the database, skips the test program when no
// server runs, fails it when the server is there but a step fails.
#define SET_UP_TEST_DATABASE(db, prefix, ...)                                              \
    do {                                                                                   \
        QString setUpError_;                                                               \
        if (!setUpTestDatabase((db), (prefix), QStringList(__VA_ARGS__), &setUpError_)) { \
            if (!(db).server.valid)                                                        \
                QSKIP(qPrintable(setUpError_));                                            \
            QFAIL(qPrintable(setUpError_));                                                \
        }                                                                                  \
    } while (0)
