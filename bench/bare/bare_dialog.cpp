// The Qt floors of the start-up and memory benchmarks.
//
// bench_bare: a bare Qt Widgets program that shows one dialog (two labelled
// edits and two buttons, about what a sign-in dialog holds) and runs until it
// is closed.
//
// bench_bare_odbc (built with BARE_ODBC): the same dialog; once it is
// confirmed, the program opens two connections through the FreeTDS ODBC
// driver with plain ODBC API calls (the database BENCH_DATABASE, then
// master, on the server BENCH_HOST as BENCH_USER / BENCH_PASSWORD), then
// shows a main window and runs until it is closed. No Qt SQL.
//
// The edits and the button carry the names of the utility's sign-in dialog,
// so that the benchmark probe fills in and confirms both dialogs alike.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#ifdef BARE_ODBC
#include "odbc_floor.h"

#include <QLabel>
#include <QMainWindow>
#include <cstdio>
#endif

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Sign in"));
    auto *form = new QFormLayout(&dialog);
    auto *code = new QLineEdit(&dialog);
    code->setObjectName(QStringLiteral("edUserCode"));
    auto *password = new QLineEdit(&dialog);
    password->setObjectName(QStringLiteral("edUserPswd"));
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("User code"), code);
    form->addRow(QStringLiteral("Password"), password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
#ifndef BARE_ODBC
    return dialog.exec() == QDialog::Accepted ? 0 : 1;
#else
    if (dialog.exec() != QDialog::Accepted)
        return 1;

    const QByteArray host = qgetenv("BENCH_HOST"), user = qgetenv("BENCH_USER_DB"),
                     pswd = qgetenv("BENCH_PASSWORD_DB"), database = qgetenv("BENCH_DATABASE");
    char common[1024], master[1024];
    if (!floor_string(common, sizeof common, host, database, user, pswd)
        || !floor_string(master, sizeof master, host, "master", user, pswd)) {
        std::fprintf(stderr, "bench_bare_odbc: set BENCH_HOST, BENCH_USER_DB, BENCH_PASSWORD_DB and BENCH_DATABASE\n");
        return 2;
    }
    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHDBC dbc1, dbc2;
    if (!floor_connect(env, common, &dbc1) || !floor_connect(env, master, &dbc2))
        return 1;

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Connected"));
    window.setCentralWidget(new QLabel(QStringLiteral(">> Connected to : ") + QString::fromUtf8(database), &window));
    window.resize(774, 527);   // the size of the utility's main window
    window.show();
    const int rc = app.exec();
    floor_disconnect(dbc2);
    floor_disconnect(dbc1);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return rc;
#endif
}
