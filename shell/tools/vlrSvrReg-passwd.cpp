// vlrSvrReg-passwd USERCODE [--stdin]
// Sets the sign-in password of a user of vlrSvrReg (adding the user when it is
// new). The password is read twice from the terminal without echo, or once
// from standard input with --stdin. Only an Argon2id hash of it is stored.
#include "Credentials.h"
#include "Terminal.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {

int Fail(const QString &text)
{
    std::fprintf(stderr, "vlrSvrReg-passwd: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
#ifdef VLRSVRREG_PASSWD_STORE_FROM_ENVIRONMENT
    // The build that the tests run: the store lives where the test says.
    if (const QByteArray store = qgetenv("VLRSVRREG_PASSWD_STORE"); !store.isEmpty())
        TCredentialStore::SetFile(QString::fromLocal8Bit(store));
#endif
    QStringList args = app.arguments().mid(1);
    const bool fromStdin = args.removeAll(QStringLiteral("--stdin")) > 0;
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr,
                     "usage: vlrSvrReg-passwd USERCODE [--stdin]\n"
                     "Sets the sign-in password of USERCODE in %s.\n"
                     "The password is read twice from the terminal, or once from\n"
                     "standard input with --stdin. User codes and passwords have at\n"
                     "most 10 characters, no lower-case letters, no blanks at either\n"
                     "edge and no control characters.\n",
                     qPrintable(TCredentialStore::File()));
        return 2;
    }
    const QString code = args.first();

    // What can be told before the password is asked for.
    QString error;
    if (!TCredentialStore::CheckUserCode(code, &error))
        return Fail(error + QStringLiteral("; nothing changed"));
    {
        TCredentialStore store;
        if (!store.Load(&error, false))
            return Fail(error + QStringLiteral("; nothing changed"));
    }

    QString password;
    if (fromStdin || !StdinIsTerminal()) {
        if (!ReadHiddenLine(QString(), &password))
            return Fail(QStringLiteral("no password on standard input"));
    } else {
        QString again;
        if (!ReadHiddenLine(QStringLiteral("New password for %1: ").arg(code), &password)
            || !ReadHiddenLine(QStringLiteral("Type it again: "), &again))
            return Fail(QStringLiteral("no password given"));
        if (password != again)
            return Fail(QStringLiteral("the two passwords differ; nothing changed"));
    }

    // The hash takes a while; it is made before the store is locked.
    QByteArray hash;
    const bool hashed = TCredentialStore::HashPassword(code, password, &hash, &error);
    password.fill(QChar(0));
    if (!hashed)
        return Fail(error + QStringLiteral("; nothing changed"));

    bool isNew = false;
    const bool saved = TCredentialStore::Update(
        [&](TCredentialStore &store, QString *) {
            isNew = !store.HasUser(code);
            store.SetHash(code, hash);
            return true;
        },
        &error);
    if (!saved)
        return Fail(error);
    std::fprintf(stderr, "%s %s in %s\n", isNew ? "Added user" : "Password set for",
                 qPrintable(code), qPrintable(TCredentialStore::File()));
    return 0;
}
