// Makes the pictures of the README: the sign-in dialog and the main window
// connected to both databases, as real windows (run it under Xvfb through
// scripts/screenshots.sh). Argument: the folder for the PNG files. The
// databases are those of the local test server (TDSSERVER_INFO).
#include "Credentials.h"
#include "DataCFG.h"
#include "DataCMN.h"
#include "DataMST.h"
#include "DataSYS.h"
#include "DataTIL.h"
#include "DataVLR.h"
#include "ModalWatcher.h"
#include "platform/os/ProgramFile.h"
#include "ReportDialogs.h"
#include "SysFuncGlobal.h"
#include "TestServer.h"
#include "Application.h"
#include "VSR000.h"
#include "VSR999.h"
#include "platform/os/VersionRecord.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

bool Grab(QWidget *w, const QString &file)
{
    w->raise();
    w->activateWindow();
    if (!QTest::qWaitForWindowExposed(w))
        return false;
    QTest::qWait(300);
    QPixmap shot = w->screen()->grabWindow(w->winId());
    if (shot.isNull())
        shot = w->grab();
    const bool ok = shot.save(file);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InstallReportDialogs();
    if (argc != 2) {
        std::fprintf(stderr, "usage: shell_screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);
    const TestServerInfo server = testServer();
    if (!server.valid) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error));
        return 1;
    }

    // A sandbox: program file, drive C:, credentials, user configuration.
    QTemporaryDir tmp;
    qputenv("XDG_CONFIG_HOME", tmp.filePath(QStringLiteral("config")).toUtf8());
    const QString program = tmp.filePath(QStringLiteral("program/vlrSvrReg"));
    QDir().mkpath(QFileInfo(program).absolutePath());
    {
        QFile f(program);
        f.open(QIODevice::WriteOnly);
        f.write(VersionRecordBytes(BuiltInVersion()));
    }
    SetProgramFilePath(program);
    SetDriveCRoot(tmp.filePath(QStringLiteral("drive_c")));
    TCredentialStore::SetFile(tmp.filePath(QStringLiteral("vlrSvrReg.users")));
    TCredentialStore store;
    QString error;
    if (!store.SetPassword(QStringLiteral("DORVEK"), QStringLiteral("ADMIN#1"), &error) || !store.Save(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    const QString database = QStringLiteral("VelorinCommon");
    createTestDatabase(database, &error);  // may exist from an earlier run
    const QString settings = tmp.filePath(
        QStringLiteral("drive_c/Program Files (x86)/Common Files/Microsoft Shared/ZEVoza16/ZEVoza16.cnf"));
    QDir().mkpath(QFileInfo(settings).absolutePath());
    {
        QFile f(settings);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[Common]\r\nHost=%1,%2\r\nUser=%3\r\nPswd=%4\r\nDBName=%5\r\n")
                    .arg(server.host)
                    .arg(server.port)
                    .arg(server.user, server.password, database)
                    .toUtf8());
    }

    CreateApplicationForms(&app);

    bool ok = true;
    ModalWatcher watcher([&](QWidget *modal) {
        auto *d = qobject_cast<TfrmVSR999 *>(modal);
        if (!d) {
            std::fprintf(stderr, "unexpected window: %s\n", qPrintable(modal->windowTitle()));
            ok = false;
            modal->close();
            return;
        }
        if (!QTest::qWaitForWindowActive(d))
            std::fprintf(stderr, "the sign-in dialog did not become active\n");
        QTest::keyClicks(d->edUserCode, QStringLiteral("DORVEK"));
        QTest::keyClick(d->edUserCode, Qt::Key_Return);
        QTest::keyClicks(d->edUserPswd, QStringLiteral("ADMIN#1"));
        ok = Grab(d, out + QStringLiteral("/signin.png")) && ok;
        d->edUserPswd->clear();
        QTest::keyClicks(d->edUserPswd, QStringLiteral("WRONG"));
        QTest::keyClick(d->edUserPswd, Qt::Key_Return);
        ok = Grab(d, out + QStringLiteral("/signin-password-invalid.png")) && ok;
        d->edUserPswd->clear();
        QTest::keyClicks(d->edUserPswd, QStringLiteral("ADMIN#1"));
        QTest::keyClick(d->edUserPswd, Qt::Key_Return);
    });
    frmVSR000->show();
    if (frmVSR000->IsClosed() || !frmVSR000->lblMaster->isVisible()) {
        std::fprintf(stderr, "the main window did not connect\n");
        ok = false;
    } else {
        ok = Grab(frmVSR000, out + QStringLiteral("/main-connected.png")) && ok;
        // The administrator's view: user code and password shown and readable.
        frmVSR000->SysMenuCommand(TfrmVSR000::SC_SYSMODE);
        frmVSR000->SysMenuCommand(TfrmVSR000::SC_SYSVIEW);
        ok = Grab(frmVSR000, out + QStringLiteral("/main-system-view.png")) && ok;
    }
    FreeApplicationForms();
    return ok ? 0 : 1;
}
