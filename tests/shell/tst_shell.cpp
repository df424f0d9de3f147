// The utility shell end to end, in one process: the main window's start-up
// (regional settings, sign-in, settings file, connection at start), the
// connect command, the sign-in dialog's focus and click rules and the
// window-menu view modes. The databases are those of the local test server.
#include "platform/ui/AdvControls.h"
#include "Application.h"
#include "platform/ui/AdvOfficeStatusBar.h"
#include "Credentials.h"
#include "DataCFG.h"
#include "DataCMN.h"
#include "DataMST.h"
#include "DataSYS.h"
#include "DataTIL.h"
#include "DataVLR.h"
#include "ModalWatcher.h"
#include "ProgramSandbox.h"
#include "ReportDialogs.h"
#include "platform/os/RegionalSettings.h"
#include "SysFuncGlobal.h"
#include "platform/ui/SystemMenu.h"
#include "TestServer.h"
#include "VSR000.h"
#include "VSR999.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <utility>
#include <memory>

namespace {

const QString kAdminPswd = QStringLiteral("ADMIN#1");
const QString kTalpundPswd = QStringLiteral("TALP2");

// Everything a modal window shows, for the checks.
QString TextsOf(QWidget *w)
{
    // Collects the window title first, then every label, single-line edit, rich-text edit and
    // plain-text edit below the window, joined by newlines. The tests only search this text with
    // contains() or print it on failure, so the order matters only for how a failure message
    // reads.
    QStringList texts{w->windowTitle()};
    for (auto *l : w->findChildren<QLabel *>())
        texts << l->text();
    for (auto *e : w->findChildren<QLineEdit *>())
        texts << e->text();
    for (auto *e : w->findChildren<QTextEdit *>())
        texts << e->toPlainText();
    for (auto *e : w->findChildren<QPlainTextEdit *>())
        texts << e->toPlainText();
    return texts.join(QLatin1Char('\n'));
}

void CloseModal(QWidget *w)
{
    // A QDialog is rejected so that its exec() loop returns with the rejected result. Any other
    // top-level widget is just closed.
    if (auto *d = qobject_cast<QDialog *>(w))
        d->reject();
    else
        w->close();
}

void Activate(QWidget *w)
{
    // activateWindow() only asks for activation, so the wait blocks until the window is really
    // active. A failed wait records the failure and returns from this helper only; the calling
    // test goes on.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// Types into the focused control of a window, as the keyboard does.
void Type(QWidget *window, const QString &text)
{
    // Keys go to whichever widget has focus, as a real keyboard's would. The scripts therefore
    // follow the dialog's own focus moves, and the window receives the keys only when nothing has
    // focus.
    QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : window, text);
}

void Key(QWidget *window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Same routing as Type, for a single key with optional modifiers (Alt+C, Shift+F10 and so on).
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, key, mods);
}

// The usual sign-in: user code, Enter, password, Enter.
std::function<void(TfrmVSR999 *)> SignIn(const QString &code, const QString &pswd)
{
    // The code and password are captured by value, so the returned script can run after the
    // caller's strings are gone. It relies on Enter in the user-code edit moving focus on to the
    // password edit.
    return [code, pswd](TfrmVSR999 *d) {
        Type(d, code);
        Key(d, Qt::Key_Return);
        Type(d, pswd);
        Key(d, Qt::Key_Return);
    };
}

// An edit's visibility and masking, compared as one pair so that a failed QCOMPARE prints both
// halves.
struct ViewState {
    bool shown;
    bool masked;
    bool operator==(const ViewState &o) const { return shown == o.shown && masked == o.masked; }
};

// QtTest uses this overload to print ViewState values in failed comparisons and frees the string
// with delete[], which matches qstrdup's allocation. Example: {true, false} prints "shown,
// readable".
char *toString(const ViewState &s)
{
    return qstrdup(QByteArray(s.shown ? "shown" : "hidden") + (s.masked ? ", masked" : ", readable"));
}

} // namespace

class TestShell : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signInConnectsBothDatabases();
    void wrongPasswordKeepsFocusInPasswordEdit();
    void cancelEndsBeforeTheSettingsFile();
    void blankHostIsRefused();
    void databaseNameOfBlanksAttemptsNothing();
    void masterRefusedLeavesNoMarker();
    void connectCommandFromTheFields();
    void pageTabToggles();
    void exitAsks_data();
    void exitAsks();

    void signInKeysAndClicks_data();
    void signInKeysAndClicks();

    void windowMenuEntries();
    void windowMenuOpens_data();
    void windowMenuOpens();
    void viewModesFourStates_data();
    void viewModesFourStates();
    void viewModesOnlyForTheAdministrator_data();
    void viewModesOnlyForTheAdministrator();

private:
    // Runs the main window's start-up; the sign-in dialog gets the script,
    // every other modal window is recorded and closed.
    std::unique_ptr<TfrmVSR000> Start(const std::function<void(TfrmVSR999 *)> &login);
    // With an empty user, the file gets the test server's own user and password and pswd is
    // ignored.
    void WriteSettings(const QString &host, const QString &dbName, const QString &user = QString(),
                       const QString &pswd = QString());
    QString SettingsFile() const;

    // One temporary tree for the whole run. It holds the sandbox, the credential file and one
    // directory per test case.
    QTemporaryDir m_tmp;
    // Created in init and destroyed in cleanup, so each test's handler reads that test's m_login,
    // m_answer and m_duringModal.
    std::unique_ptr<ModalWatcher> m_watcher;
    std::function<void(TfrmVSR999 *)> m_login;   // what the sign-in dialog gets
    // The answer to a question box; NoButton closes it from its frame,
    // Cancel presses Esc in it.
    QMessageBox::StandardButton m_answer = QMessageBox::No;
    // The texts of the question boxes answered during the current test, in the order they
    // appeared.
    QStringList m_questions;
    // The watcher takes and clears this at the first recorded modal window, so it runs at most
    // once per test.
    std::function<void()> m_duringModal;  // runs while another modal window shows
    // When valid is false, the tests that need the server skip with its error text.
    TestServerInfo m_server;
    // Created once in initTestCase and shared by every test that connects.
    QString m_database;
    // The current case's directory; the drive_c root and the settings file lie beneath it.
    QString m_caseDir;
    // The texts of modal windows that were neither the sign-in dialog nor a question box, recorded
    // before each was closed.
    QStringList m_modals;
    // Incremented before use in init, so the first test's directory is case1, the second's case2,
    // and so on.
    int m_case = 0;
};

void TestShell::initTestCase()
{
    // Order matters here: the sandbox, the credential file and the data modules are all in place
    // before any test constructs a main window or a sign-in dialog.
    InstallReportDialogs();
    QVERIFY(m_tmp.isValid());
    // The sandbox is rooted in the temporary tree; cancelEndsBeforeTheSettingsFile later checks
    // that the regional settings file lies under this path.
    QVERIFY(UseProgramSandbox(m_tmp.path()));

    TCredentialStore store;
    QString error;
    // The file is set before Save, so the two user codes and their passwords are written to this
    // file in the temporary tree. Every sign-in in the tests uses one of these two codes.
    TCredentialStore::SetFile(m_tmp.filePath(QStringLiteral("credentials/vlrSvrReg.users")));
    QVERIFY2(store.SetPassword(QStringLiteral("DORVEK"), kAdminPswd, &error), qPrintable(error));
    QVERIFY2(store.SetPassword(QStringLiteral("TALPUND"), kTalpundPswd, &error), qPrintable(error));
    QVERIFY2(store.Save(&error), qPrintable(error));

    // The data modules in the program's order.
    CreateDataModules(this);

    // Without a reachable server no database is created, and the tests that need a connection
    // skip.
    m_server = testServer();
    if (m_server.valid) {
        // A fresh name is made from the prefix and created once for the run.
        m_database = uniqueTestDatabaseName(QStringLiteral("VSRCommon"));
        QVERIFY2(createTestDatabase(m_database, &error), qPrintable(error));
    }
}

void TestShell::init()
{
    // Each test gets its own drive_c tree. SettingsFile lies beneath it, so a settings file
    // written by one test is never seen by the next, and a test that writes none starts without
    // one.
    m_caseDir = m_tmp.filePath(QStringLiteral("case%1").arg(++m_case));
    QVERIFY(QDir().mkpath(m_caseDir + QStringLiteral("/drive_c")));
    SetDriveCRoot(m_caseDir + QStringLiteral("/drive_c"));
    m_modals.clear();
    // The connection settings and sign-in results are global, so they are cleared to start each
    // test as a fresh program start would. The tests compare them afterwards.
    for (QString *g : {&sCommonHost, &sCommonUser, &sCommonPswd, &sCommonDBName, &sUserCode, &sLoginUser})
        g->clear();
    // Only panels 1 to 6 of the status text and kind arrays are cleared; index 0 is left as it is.
    for (int n = 1; n <= 6; ++n) {
        sStatusText[n].clear();
        sStatusKind[n].clear();
    }
    // Removing the file means each start has to write the regional settings again.
    QFile::remove(RegionalSettingsFile());
    m_questions.clear();
    // With m_login empty, a sign-in dialog shown outside Start falls through to the last branch of
    // the watcher and is recorded and closed.
    m_login = nullptr;
    m_duringModal = nullptr;
    // Every modal window of a test: the sign-in dialog gets the test's script,
    // a question box the test's answer; any other one is recorded and closed.
    m_watcher = std::make_unique<ModalWatcher>([this](QWidget *modal) {
        // The script runs inside the dialog's modal loop. The dialog is activated first so that
        // the typed keys reach its focused control.
        if (auto *d = qobject_cast<TfrmVSR999 *>(modal); d && m_login) {
            Activate(d);
            m_login(d);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal);
                   box && box->icon() == QMessageBox::Question) {
            // The question is recorded before it is answered, so the count stays right even when
            // the answer closes the main window.
            m_questions << box->text();
            // NoButton: closed from its frame (the close button, Alt+F4);
            // Cancel: Esc pressed in the box.
            if (m_answer == QMessageBox::NoButton)
                box->close();
            else if (m_answer == QMessageBox::Cancel)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(m_answer)->click();
        } else {
            // The texts are taken before closing, while the window's controls still exist.
            m_modals << TextsOf(modal);
            // std::exchange clears the member before the call. A modal window opened by the
            // callback itself therefore does not run it again.
            if (auto during = std::exchange(m_duringModal, nullptr))
                during();  // once
            // The window closes only after the callback has run. This lets
            // connectCommandFromTheFields issue a second request while the first error dialog is
            // still up.
            CloseModal(modal);
        }
    });
}

void TestShell::cleanup()
{
    // Both connections are closed after every test, so the next start connects from scratch; the
    // Connected() checks rely on this.
    m_watcher.reset();
    cData->CloseDB_Common();
    mData->Disconnect_MST();
    m_modals.clear();
}

QString TestShell::SettingsFile() const
{
    // Built from m_caseDir, so it lies under the root passed to SetDriveCRoot in init. Each case
    // therefore has its own settings file.
    return m_caseDir + QStringLiteral("/drive_c/Program Files (x86)/Common Files/Microsoft Shared/ZEVoza16/ZEVoza16.cnf");
}

void TestShell::WriteSettings(const QString &host, const QString &dbName, const QString &user,
                              const QString &pswd)
{
    const QString file = SettingsFile();
    // QFile does not create missing directories, so the whole parent path is made first.
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Writes a CRLF-terminated [Common] section. Example: WriteSettings(addr, db) writes User and
    // Pswd from m_server; with user "x" and pswd "y" it writes those two as given. A failed
    // QVERIFY in this helper returns from the helper only.
    f.write(QStringLiteral("[Common]\r\nHost=%1\r\nUser=%2\r\nPswd=%3\r\nDBName=%4\r\n")
                .arg(host, user.isEmpty() ? m_server.user : user,
                     user.isEmpty() ? m_server.password : pswd, dbName)
                .toUtf8());
}

std::unique_ptr<TfrmVSR000> TestShell::Start(const std::function<void(TfrmVSR999 *)> &login)
{
    // m_login is set only while show() runs. The sign-in dialog is expected to run modally inside
    // show(), which is when the watcher hands it the script; afterwards it is cleared. The window
    // is returned even if start-up closed it, because the tests check IsClosed().
    auto frm = std::make_unique<TfrmVSR000>();
    m_login = login;
    frm->show();
    m_login = nullptr;
    return frm;
}

// ---- Start-up and the connection at start ------------------------------------------

void TestShell::signInConnectsBothDatabases()
{
    // The test needs the server; the skip message is the server's own error.
    if (!m_server.valid)
        QSKIP(qPrintable(m_server.error));
    // The settings file uses the server's own account and the shared test database.
    WriteSettings(m_server.address(), m_database);

    auto frm = Start(SignIn(QStringLiteral("DORVEK"), kAdminPswd));
    // On failure, the texts of every unexpected modal window are printed, separated by "---".
    QVERIFY2(m_modals.isEmpty(), qPrintable(m_modals.join(QStringLiteral("\n---\n"))));
    QVERIFY(!frm->IsClosed());
    QVERIFY(frm->isVisible());
    // A successful sign-in stores the typed code in both globals.
    QCOMPARE(sUserCode, QStringLiteral("DORVEK"));
    QCOMPARE(sLoginUser, QStringLiteral("DORVEK"));

    // The fields hold the settings; user code and password hidden and masked.
    QCOMPARE(frm->edCommonHost->text(), m_server.address());
    QCOMPARE(frm->edCommonUser->text(), m_server.user);
    QCOMPARE(frm->edCommonPswd->text(), m_server.password);
    QCOMPARE(frm->edCommonDBName->text(), m_database);
    QVERIFY(frm->edCommonUser->isHidden());
    QVERIFY(frm->edCommonUser->EditLabel()->isHidden());
    // '#' is the mask character the tests treat as "masked" throughout.
    QCOMPARE(frm->edCommonPswd->PasswordChar(), QLatin1Char('#'));

    // Start-up is expected to open both the common database and master.
    QVERIFY(cData->VelorinCommon->Connected());
    QVERIFY(mData->MasterDB->Connected());
    QVERIFY(frm->lblCommonConnect->isVisible());
    QCOMPARE(frm->lblCommonConnect->text(), QStringLiteral(">> Connected to : ") + m_database);
    QVERIFY(frm->lblMaster->isVisible());
    QCOMPARE(frm->lblMaster->text(), QStringLiteral("***"));
    QVERIFY(frm->btnConnectCommon->isVisible());
    QVERIFY(frm->acConnectCommon->isEnabled());
    // The global ends as "master" even though the label names the test database: the master step
    // stores its own name last.
    QCOMPARE(sCommonDBName, QStringLiteral("master"));

    // The frame: page tab hidden, the status panels, the window menu.
    QVERIFY(!frm->PageTabVisible());
    // Panel 0 shows the form name and panel 2 the version text.
    QCOMPARE(frm->StatusBar1->Panel(0)->Text(), QStringLiteral("VSR000"));
    QCOMPARE(frm->StatusBar1->Panel(2)->Text(), QStringLiteral("Version : 99.99.99"));
    // The program's format settings follow the regional settings written at start.
    QCOMPARE(FormatSettings.ShortDateFormat, QStringLiteral("yyyy/mm/dd"));
    QCOMPARE(FormatSettings.DateSeparator, QLatin1Char('/'));

    // F9 runs the request again.
    cData->CloseDB_Common();
    QVERIFY(!cData->VelorinCommon->Connected());
    Activate(frm.get());
    QTest::keyClick(frm.get(), Qt::Key_F9);
    QVERIFY(cData->VelorinCommon->Connected());
    QVERIFY(m_modals.isEmpty());
}

void TestShell::wrongPasswordKeepsFocusInPasswordEdit()
{
    // These are filled inside the script while the dialog is still open, and checked after Start
    // returns.
    QString message, kind;
    QWidget *focus = nullptr;
    bool ownerDrawn = false;
    auto frm = Start([&](TfrmVSR999 *d) {
        Type(d, QStringLiteral("DORVEK"));
        Key(d, Qt::Key_Return);
        Type(d, QStringLiteral("WRONG"));
        Key(d, Qt::Key_Return);
        // Read right after the second Enter, when the wrong password has just been checked.
        message = sStatusText[1];
        kind = sStatusKind[1];
        ownerDrawn = d->StatusBar1->Panel(1)->Style() == TPanelStyle::psOwnerDraw;
        focus = QApplication::focusWidget();
        // xReturn stays "START" until a sign-in succeeds. A failed QCOMPARE here returns from the
        // lambda only.
        QCOMPARE(d->xReturn, QStringLiteral("START"));
        QVERIFY(focus == d->edUserPswd);
        QVERIFY(d->isVisible());
        // Alt+C leaves the dialog; QTRY_VERIFY waits until it is really hidden.
        Key(d, Qt::Key_C, Qt::AltModifier);
        QTRY_VERIFY(!d->isVisible());
    });
    QCOMPARE(message, QStringLiteral("Password Invalid"));
    QCOMPARE(kind, QStringLiteral("Error"));
    QVERIFY(ownerDrawn);
    // Leaving the sign-in dialog without success closes the main window during its start-up.
    QVERIFY(frm->IsClosed());
    QVERIFY(sLoginUser.isEmpty());
}

void TestShell::cancelEndsBeforeTheSettingsFile()
{
    // Port 1 is never contacted, since Cancel ends the start before the file is read.
    WriteSettings(QStringLiteral("127.0.0.1,1"), QStringLiteral("VLRTEST"));
    // Cancel is clicked before anything is typed.
    auto frm = Start([](TfrmVSR999 *d) { QTest::mouseClick(d->btnCancel, Qt::LeftButton); });
    QVERIFY(frm->IsClosed());
    QVERIFY(!frm->isVisible());
    // The settings file was not read, nothing was connected.
    QVERIFY(sCommonHost.isEmpty());
    QVERIFY(frm->edCommonHost->text().isEmpty());
    QVERIFY(!cData->VelorinCommon->Connected());
    QVERIFY(m_modals.isEmpty());
    // The user's regional settings were already written.
    QVERIFY(RegionalSettingsFile().startsWith(m_tmp.path()));
    // Expected locale values after the start: '/' as the date separator, a year-first short date
    // and a 24-hour time.
    QCOMPARE(GetLocaleInfo(GetSystemDefaultLCID(), LOCALE_SDATE), QStringLiteral("/"));
    QCOMPARE(GetLocaleInfo(GetSystemDefaultLCID(), LOCALE_SSHORTDATE), QStringLiteral("yyyy/MM/dd"));
    QCOMPARE(GetLocaleInfo(GetSystemDefaultLCID(), LOCALE_STIMEFORMAT), QStringLiteral("HH:mm:ss"));
}

void TestShell::blankHostIsRefused()
{
    // An empty host with a valid sign-in: the error goes to status panel 1, not to a dialog.
    WriteSettings(QString(), QStringLiteral("VLRTEST"));
    auto frm = Start(SignIn(QStringLiteral("DORVEK"), kAdminPswd));
    QVERIFY(!frm->IsClosed());
    QCOMPARE(sStatusText[1], QStringLiteral("Common Database Details not Entered"));
    QCOMPARE(sStatusKind[1], QStringLiteral("Error"));
    QCOMPARE(frm->StatusBar1->Panel(1)->Style(), TPanelStyle::psOwnerDraw);
    QVERIFY(m_modals.isEmpty());
    QVERIFY(!cData->VelorinCommon->Connected());
    // The name is exactly as read from the file, since no connection step ran to overwrite it.
    QVERIFY(sCommonDBName == QStringLiteral("VLRTEST"));  // as read; no step stored anything
    // With no connection, the connect label, button and action all stay unavailable.
    QVERIFY(frm->lblCommonConnect->isHidden());
    QVERIFY(frm->btnConnectCommon->isHidden());
    QVERIFY(!frm->acConnectCommon->isEnabled());
}

void TestShell::databaseNameOfBlanksAttemptsNothing()
{
    WriteSettings(QStringLiteral("127.0.0.1,1"), QStringLiteral("\"   \""));
    auto frm = Start(SignIn(QStringLiteral("TALPUND"), kTalpundPswd));
    QVERIFY(!frm->IsClosed());
    QCOMPARE(frm->edCommonHost->text(), QStringLiteral("127.0.0.1,1"));
    QCOMPARE(frm->edCommonDBName->text(), QStringLiteral("   "));
    // The user field still comes from the file, which WriteSettings filled with the server's user.
    QCOMPARE(frm->edCommonUser->text(), m_server.user);
    QVERIFY(m_modals.isEmpty());  // no connection attempt, so no error dialog
    // A name of blanks is kept as read, and no status message is set.
    QCOMPARE(sCommonDBName, QStringLiteral("   "));
    QVERIFY(sStatusText[1].isEmpty());
    QVERIFY(frm->lblCommonConnect->isHidden());
    QVERIFY(frm->btnConnectCommon->isHidden());
    QVERIFY(!frm->acConnectCommon->isEnabled());
}

// The test needs the server; the skip message is the server's own error.
void TestShell::masterRefusedLeavesNoMarker()
{
    if (!m_server.valid)
        QSKIP(qPrintable(m_server.error));
    // The test server's login "nomaster" opens any database but master.
    WriteSettings(m_server.address(), m_database,
                  QStringLiteral("nomaster"), QStringLiteral("NoMaster#2026"));
    // A normal sign-in, with settings whose login can open the test database but not master.
    auto frm = Start(SignIn(QStringLiteral("DORVEK"), kAdminPswd));
    QVERIFY(!frm->IsClosed());
    // The common database connects while master does not, and exactly one error window is
    // recorded. Its text contains "999999" and the word master.
    QVERIFY(cData->VelorinCommon->Connected());
    QVERIFY(!mData->MasterDB->Connected());
    QCOMPARE(m_modals.size(), 1);
    QVERIFY2(m_modals.first().contains(QStringLiteral("999999")), qPrintable(m_modals.first()));
    QVERIFY2(m_modals.first().contains(QStringLiteral("master")), qPrintable(m_modals.first()));
    QVERIFY(frm->lblCommonConnect->isVisible());
    QCOMPARE(frm->lblCommonConnect->text(), QStringLiteral(">> Connected to : ") + m_database);
    // With master refused, the master marker and the connect command stay hidden and disabled.
    QVERIFY(frm->lblMaster->isHidden());
    QVERIFY(frm->btnConnectCommon->isHidden());
    QVERIFY(!frm->acConnectCommon->isEnabled());
}

// The test needs the server; the skip message is the server's own error.
void TestShell::connectCommandFromTheFields()
{
    if (!m_server.valid)
        QSKIP(qPrintable(m_server.error));
    // No settings file: the fields start empty and the command unavailable.
    auto frm = Start(SignIn(QStringLiteral("DORVEK"), kAdminPswd));
    // No settings file was written in this case's tree, so the fields are empty.
    QVERIFY(!frm->IsClosed());
    QVERIFY(frm->edCommonHost->text().isEmpty());
    QVERIFY(frm->btnConnectCommon->isHidden());
    QVERIFY(!frm->acConnectCommon->isEnabled());
    Activate(frm.get());

    // Leaving the database name without a user code changes nothing.
    frm->edCommonHost->setFocus();
    QTest::keyClicks(frm->edCommonHost, QStringLiteral(" %1,%2 ").arg(m_server.host).arg(m_server.port));
    frm->edCommonDBName->setFocus();
    QTest::keyClicks(frm->edCommonDBName, m_database);
    // Tabbing out of the database name without a user code does not offer the command, and F9 does
    // not connect.
    QTest::keyClick(frm->edCommonDBName, Qt::Key_Tab);
    QVERIFY(frm->btnConnectCommon->isHidden());
    QTest::keyClick(frm.get(), Qt::Key_F9);
    QVERIFY(!cData->VelorinCommon->Connected());

    // The administrator shows the user code and password and fills them in;
    // Enter acts as Tab and leaving the database name offers the command.
    frm->SysMenuCommand(TfrmVSR000::SC_SYSMODE);
    frm->edCommonUser->setFocus();
    QTest::keyClicks(frm->edCommonUser, m_server.user);
    // Enter moves focus like Tab: from the user edit to the password edit, to the database name,
    // then round to the host.
    QTest::keyClick(frm->edCommonUser, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), frm->edCommonPswd);
    QTest::keyClicks(frm->edCommonPswd, m_server.password);
    QTest::keyClick(frm->edCommonPswd, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), frm->edCommonDBName);
    QTest::keyClick(frm->edCommonDBName, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), frm->edCommonHost);
    // Leaving the database name with a user code filled in now shows the button and enables the
    // action.
    QVERIFY(!frm->btnConnectCommon->isHidden());
    QVERIFY(frm->acConnectCommon->isEnabled());

    // Connects both databases with no error window.
    QTest::mouseClick(frm->btnConnectCommon, Qt::LeftButton);
    QVERIFY2(m_modals.isEmpty(), qPrintable(m_modals.join(QLatin1Char('\n'))));
    QVERIFY(cData->VelorinCommon->Connected());
    QVERIFY(mData->MasterDB->Connected());
    // The globals got the fields as typed, blanks included; "master" last.
    QCOMPARE(sCommonHost, QStringLiteral(" %1,%2 ").arg(m_server.host).arg(m_server.port));
    QCOMPARE(sCommonDBName, QStringLiteral("master"));
    QCOMPARE(frm->lblCommonConnect->text(), QStringLiteral(">> Connected to : ") + m_database);

    // A failing request for another database leaves the label as it was. A
    // second request that arrives while the first one shows its error is
    // refused: one error dialog, not two.
    frm->edCommonDBName->setText(QStringLiteral("NoSuchDatabase"));
    // Runs while F9's error window is still shown and issues a second request directly.
    m_duringModal = [&] {
        // Lives only for this callback and catches anything the second request would show. A final
        // count of 1 means the second request showed nothing.
        ModalWatcher nested([&](QWidget *m) {  // closes what a second request would show
            m_modals << TextsOf(m);
            CloseModal(m);
        });
        frm->btnConnectCommonClick(frm->acConnectCommon);
    };
    QTest::keyClick(frm.get(), Qt::Key_F9);
    // The callback was consumed, which proves an error window did appear.
    QVERIFY(!m_duringModal);
    QCOMPARE(m_modals.size(), 1);
    // The single error window's text contains "999992".
    QVERIFY2(m_modals.first().contains(QStringLiteral("999992")), qPrintable(m_modals.first()));
    // The failed request leaves the label and the master marker as they were, but the global holds
    // the typed name, since the master step was never reached.
    QCOMPARE(frm->lblCommonConnect->text(), QStringLiteral(">> Connected to : ") + m_database);
    QVERIFY(frm->lblMaster->isVisible());
    QCOMPARE(sCommonDBName, QStringLiteral("NoSuchDatabase"));
}

// Ctrl+F12 shows the tab, then hides it again.
void TestShell::pageTabToggles()
{
    // Any valid sign-in will do; TALPUND is used.
    auto frm = Start(SignIn(QStringLiteral("TALPUND"), kTalpundPswd));
    QVERIFY(!frm->IsClosed());
    Activate(frm.get());
    QVERIFY(!frm->PageTabVisible());
    // Each Ctrl+F12 flips the page tab; two presses bring it back to hidden.
    QTest::keyClick(frm.get(), Qt::Key_F12, Qt::ControlModifier);
    QVERIFY(frm->PageTabVisible());
    QTest::keyClick(frm.get(), Qt::Key_F12, Qt::ControlModifier);
    QVERIFY(!frm->PageTabVisible());
}

// Esc and the exit button ask, and only the answer No keeps the window; the
// title bar's close asks nothing.
void TestShell::exitAsks_data()
{
    // how is Esc, dxExit or close; answer is what the watcher gives the question box; questions is
    // the expected number of questions; closed is the expected window state.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("closed");
    QTest::newRow("Esc, No: the window stays") << "Esc" << int(QMessageBox::No) << 1 << false;
    // Cancel makes the watcher press Esc in the box, which counts as No, so the window stays.
    QTest::newRow("Esc, Esc in the question (No): the window stays")
        << "Esc" << int(QMessageBox::Cancel) << 1 << false;
    QTest::newRow("exit button, Yes: the window closes") << "dxExit" << int(QMessageBox::Yes) << 1 << true;
    // NoButton closes the box from its frame, and the window then closes.
    QTest::newRow("Esc, the question closed from its frame: the window closes")
        << "Esc" << int(QMessageBox::NoButton) << 1 << true;
    // close() stands for the title bar's close: no question is asked and Closed is emitted once.
    QTest::newRow("title bar: closes without a question") << "close" << int(QMessageBox::No) << 0 << true;
}

void TestShell::exitAsks()
{
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(int, questions);
    QFETCH(bool, closed);
    auto frm = Start(SignIn(QStringLiteral("TALPUND"), kTalpundPswd));
    QVERIFY(!frm->IsClosed());
    QVERIFY(frm->isVisible());
    Activate(frm.get());
    // Set before the action so the watcher answers with it. It stays set for later tests.
    m_answer = QMessageBox::StandardButton(answer);
    // The spy is attached before the action so that it records the signal.
    QSignalSpy closedSignal(frm.get(), &TfrmVSR000::Closed);
    if (how == QLatin1String("Esc"))
        QTest::keyClick(frm.get(), Qt::Key_Escape);
    else if (how == QLatin1String("dxExit"))
        QTest::mouseClick(frm->dxExit, Qt::LeftButton);
    else
        frm->close();
    QCOMPARE(m_questions.size(), questions);
    QCOMPARE(frm->IsClosed(), closed);
    QCOMPARE(frm->isVisible(), !closed);
    // The Closed signal is checked only for the title-bar row.
    if (how == QLatin1String("close"))
        QCOMPARE(closedSignal.count(), 1);
}

// ---- The sign-in dialog's keys and clicks -------------------------------------------

void TestShell::signInKeysAndClicks_data()
{
    // script drives the dialog; xReturn is the dialog's final result; message is the last text
    // expected in panel 1; focusAfter names the control each check step expects to have focus.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("xReturn");
    QTest::addColumn<QString>("message");     // last message in panel 1 ("" when none)
    QTest::addColumn<QString>("focusAfter");  // focused control when the checks ran

    // Each script is a list of steps: type:TEXT, key:NAME, click:CONTROL, check.
    QTest::newRow("Enter in the password edit signs in")
        << "type:dorvek key:Return type:ADMIN#1 key:Return" << "OK" << "" << "";
    // Tab out of the password edit checks the password just as Enter does.
    QTest::newRow("Tab out of the password edit signs in")
        << "type:DORVEK key:Return type:ADMIN#1 key:Tab" << "OK" << "" << "";
    // A mouse click on Cancel after the right password ends with OK, while Alt+C after the same
    // typing ends with START. Both outcomes are pinned by these two rows.
    QTest::newRow("mouse click on Cancel after the right password signs in")
        << "type:DORVEK key:Return type:ADMIN#1 click:btnCancel" << "OK" << "" << "";
    QTest::newRow("Alt+C after the right password does not")
        << "type:DORVEK key:Return type:ADMIN#1 key:Alt+C" << "START" << "" << "";
    // After a wrong password, every check expects the message in panel 1 and focus back in the
    // password edit: after Tab, after clicking the user-code edit and after clicking OK.
    QTest::newRow("wrong password: every way out returns to the edit")
        << "type:DORVEK key:Return type:WRONG key:Tab check click:edUserCode check click:btnOK check key:Alt+C"
        << "START" << "Password Invalid" << "edUserPswd";
    QTest::newRow("wrong password then Cancel clicked shows it and closes")
        << "type:DORVEK key:Return type:WRONG click:btnCancel" << "START" << "Password Invalid" << "";
    // A wrong user code with the right password sends focus back to the user-code edit.
    QTest::newRow("wrong user code keeps the password")
        << "type:NOBODY key:Return type:ADMIN#1 key:Return check key:Alt+C"
        << "START" << "User Code Invalid" << "edUserCode";
    // The underscore is typed as a blank, so the code is DORVEK followed by a space.
    QTest::newRow("user code with a trailing blank is invalid")
        << "type:DORVEK_ key:Return type:ADMIN#1 key:Return check key:Alt+C"
        << "START" << "User Code Invalid" << "edUserCode";
    QTest::newRow("TALPUND signs in")
        << "type:TALPUND key:Return type:TALP2 key:Return" << "OK" << "" << "";
    // With nothing typed, the second Enter reaches OK with no message shown, and the third Enter
    // runs the check.
    QTest::newRow("empty password: Enter reaches OK, the second Enter checks")
        << "type:DORVEK key:Return key:Return checknomsg key:Return check key:Alt+C"
        << "START" << "Password Invalid" << "edUserPswd";
    // The close step closes the dialog as the title bar would.
    QTest::newRow("closing from the title bar after the right password does not sign in")
        << "type:DORVEK key:Return type:ADMIN#1 close" << "START" << "" << "";
    // Esc leaves the dialog open; checkopen verifies that.
    QTest::newRow("Esc does nothing")
        << "type:DORVEK key:Escape checkopen key:Alt+C" << "START" << "" << "";
    // The five Backspaces remove all five letters of WRONG. Tab must then reach OK, which
    // checkbutton verifies.
    QTest::newRow("emptied password edit can be left")
        << "type:DORVEK key:Return type:WRONG key:Return key:Backspace key:Backspace key:Backspace"
           " key:Backspace key:Backspace key:Tab checkbutton key:Alt+C"
        << "START" << "Password Invalid" << "";
}

void TestShell::signInKeysAndClicks()
{
    QFETCH(QString, script);
    QFETCH(QString, xReturn);
    QFETCH(QString, message);
    QFETCH(QString, focusAfter);

    // The dialog is run directly rather than through the main window. The watcher's first branch
    // runs the script when exec() shows it.
    auto dialog = std::make_unique<TfrmVSR999>();
    QStringList failures;
    // Locals are captured by reference; this holds because exec() returns before they go out of
    // scope. Mismatches are collected in failures, because a QCOMPARE inside the lambda returns
    // only from the lambda.
    m_login = [&](TfrmVSR999 *d) {
        // Preconditions for every row: no result yet, and focus in the user-code edit.
        QCOMPARE(d->xReturn, QStringLiteral("START"));
        QCOMPARE(QApplication::focusWidget(), d->edUserCode);
        // Steps are split on single spaces, so typed text cannot contain blanks; underscores are
        // typed as blanks instead.
        for (const QString &step : script.split(QLatin1Char(' '))) {
            // The remaining steps are skipped once the dialog has closed.
            if (!d->isVisible())
                break;
            // The text after the first colon, e.g. "Alt+C" from "key:Alt+C"; for steps without a
            // colon it is empty.
            const QString arg = step.section(QLatin1Char(':'), 1);
            if (step.startsWith(QLatin1String("type:"))) {
                Type(d, QString(arg).replace(QLatin1Char('_'), QLatin1Char(' ')));
            } else if (step.startsWith(QLatin1String("key:"))) {
                // Alt+C is expected to close the dialog, so the test waits for it to be hidden.
                if (arg == QLatin1String("Alt+C")) {
                    Key(d, Qt::Key_C, Qt::AltModifier);
                    QTRY_VERIFY(!d->isVisible());
                } else {
                    static const QHash<QString, Qt::Key> keys{{QStringLiteral("Return"), Qt::Key_Return},
                                                              {QStringLiteral("Tab"), Qt::Key_Tab},
                                                              {QStringLiteral("Escape"), Qt::Key_Escape},
                                                              {QStringLiteral("Backspace"), Qt::Key_Backspace}};
                    // A name other than these four maps to a default-constructed key.
                    Key(d, keys.value(arg));
                }
            } else if (step.startsWith(QLatin1String("click:"))) {
                // The control is found by object name anywhere inside the dialog.
                QTest::mouseClick(d->findChild<QWidget *>(arg), Qt::LeftButton);
            } else if (step == QLatin1String("check")) {
                // Expects this row's message, shown in the owner-draw style, with focus on the
                // control named focusAfter. It then clears the text, so each later check needs a
                // fresh message.
                if (sStatusText[1] != message || d->StatusBar1->Panel(1)->Style() != TPanelStyle::psOwnerDraw)
                    failures << step + QStringLiteral(": message ") + sStatusText[1];
                QWidget *f = QApplication::focusWidget();
                if (!f || f->objectName() != focusAfter)
                    failures << step + QStringLiteral(": focus in ") + (f ? f->objectName() : QStringLiteral("nothing"));
                sStatusText[1].clear();
            } else if (step == QLatin1String("checknomsg")) {
                // The panel still in the psHTML style means no error has been shown yet.
                if (d->StatusBar1->Panel(1)->Style() != TPanelStyle::psHTML)
                    failures << QStringLiteral("a message before the OK step");
                if (QApplication::focusWidget() != d->btnOK)
                    failures << QStringLiteral("Enter in the empty password edit did not reach OK");
            } else if (step == QLatin1String("close")) {
                d->close();
            } else if (step == QLatin1String("checkopen")) {
                if (!d->isVisible())
                    failures << QStringLiteral("Esc closed the dialog");
            } else if (step == QLatin1String("checkbutton")) {
                if (QApplication::focusWidget() != d->btnOK)
                    failures << QStringLiteral("an empty password edit could not be left");
            }
        }
    };
    // exec() blocks while the watcher runs the script inside the dialog's loop.
    dialog->exec();
    m_login = nullptr;
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QCOMPARE(dialog->xReturn, xReturn);
    // On success, both globals hold the code as it stands in the edit.
    if (xReturn == QLatin1String("OK")) {
        QCOMPARE(sUserCode, dialog->edUserCode->text());
        QCOMPARE(sLoginUser, dialog->edUserCode->text());
    } else {
        QVERIFY(sLoginUser.isEmpty());
    }
    // " check" also matches checknomsg, checkopen and checkbutton, and check steps clear the text.
    // Example: the Cancel-after-wrong-password row has no such step and is compared here; the
    // emptied-edit row contains " checkbutton" and is not.
    if (!message.isEmpty() && !script.contains(QLatin1String(" check")))
        QCOMPARE(sStatusText[1], message);
    // The row typed the code in lower case; the edit is expected to hold it in upper case.
    if (script.startsWith(QLatin1String("type:dorvek")))
        QCOMPARE(dialog->edUserCode->text(), QStringLiteral("DORVEK"));
}

// ---- Window-menu view modes ---------------------------------------------------------------

// The window menu has the standard entries and then the two commands.
void TestShell::windowMenuEntries()
{
    auto frm = Start(SignIn(QStringLiteral("DORVEK"), kAdminPswd));
    QVERIFY(!frm->IsClosed());
    // The window's own menu, as the program has extended it.
    QMenu *menu = GetSystemMenu(frm.get(), false)->Menu();
    QStringList entries;
    for (QAction *a : menu->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The last four entries are a separator, System Mode, a separator and System View.
    QCOMPARE(entries.mid(entries.size() - 4), (QStringList{"-", "System Mode", "-", "System View"}));
    // The standard entries come before these, among them &Close.
    QVERIFY(entries.contains(QStringLiteral("&Close")));
}

// The menu opens with Alt+Space, with a right click on the title panel (the
// note on it included), and with Shift+F10 and the menu key from inside an
// edit too (where they would otherwise open the edit's own menu); the
// command chosen there arrives.
void TestShell::windowMenuOpens_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Alt+Space") << "Alt+Space";
    QTest::newRow("right click on the title note") << "memTitle";
    QTest::newRow("right click on the title panel") << "pnlTitle";
    QTest::newRow("Shift+F10 in an edit") << "Shift+F10";
    QTest::newRow("menu key in an edit") << "Menu";
}

void TestShell::windowMenuOpens()
{
    QFETCH(QString, how);
    auto frm = Start(SignIn(QStringLiteral("DORVEK"), kAdminPswd));
    QVERIFY(!frm->IsClosed());
    // Precondition: the user edit starts hidden and masked.
    QVERIFY(frm->edCommonUser->isHidden());
    QCOMPARE(frm->edCommonUser->PasswordChar(), QLatin1Char('#'));
    Activate(frm.get());
    // Queued before the menu opens, because opening it may not return until it closes. After 50 ms
    // it takes the open popup, triggers System View and closes the popup. With no popup, it does
    // nothing and the final check fails.
    QTimer::singleShot(50, [] {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            return;  // the check after the opening fails
        for (QAction *a : popup->actions())
            if (a->text() == QLatin1String("System View"))
                a->trigger();
        popup->close();
    });
    // Sends a mouse-reason context-menu event with matching local and global positions, as a right
    // click would.
    const auto rightClick = [](QWidget *w, QPoint pos) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, w->mapToGlobal(pos));
        QApplication::sendEvent(w, &event);
    };
    if (how == QLatin1String("Alt+Space")) {
        QTest::keyClick(frm.get(), Qt::Key_Space, Qt::AltModifier);
    } else if (how == QLatin1String("memTitle")) {
        // The note's viewport is the widget that receives its mouse events.
        rightClick(frm->memTitle->viewport(), QPoint(20, 10));
    } else if (how == QLatin1String("pnlTitle")) {
        rightClick(frm->pnlTitle, QPoint(300, 5));
    } else {
        frm->edCommonHost->setFocus();
        if (how == QLatin1String("Shift+F10")) {
            QTest::keyClick(frm->edCommonHost, Qt::Key_F10, Qt::ShiftModifier);
        } else {
            // The X platform follows the menu key with a keyboard context
            // menu request for the focused control, which the edit would
            // answer with its own menu.
            QCoreApplication::postEvent(frm->edCommonHost,
                                        new QContextMenuEvent(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                                              frm->edCommonHost->mapToGlobal(QPoint(5, 5))));
            // Opens the window menu, which the timer then closes. processEvents then delivers the
            // keyboard context-menu request posted just before; no popup may remain afterwards,
            // which means the edit did not open its own menu.
            QTest::keyClick(frm->edCommonHost, Qt::Key_Menu);
            QCoreApplication::processEvents();
            QVERIFY(!QApplication::activePopupWidget());
        }
    }
    // System View: the password readable, the edits still hidden.
    QVERIFY(frm->edCommonUser->isHidden());
    QCOMPARE(frm->edCommonUser->PasswordChar(), QChar());
}

// From each of the four states, each command: the two edits and their side
// labels always go together, and their texts are never touched.
void TestShell::viewModesFourStates_data()
{
    QTest::addColumn<bool>("fromShown");
    QTest::addColumn<bool>("fromMasked");
    QTest::addColumn<uint>("command");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("masked");
    // Per the rows: System Mode flips shown and always ends masked, and System View flips masked
    // and leaves shown as it was. Example: shown and readable, then System Mode, gives hidden and
    // masked.
    const uint mode = TfrmVSR000::SC_SYSMODE, view = TfrmVSR000::SC_SYSVIEW;
    QTest::newRow("hidden, masked: System Mode") << false << true << mode << true << true;
    QTest::newRow("hidden, masked: System View") << false << true << view << false << false;
    QTest::newRow("hidden, readable: System Mode") << false << false << mode << true << true;
    QTest::newRow("hidden, readable: System View") << false << false << view << false << true;
    QTest::newRow("shown, masked: System Mode") << true << true << mode << false << true;
    QTest::newRow("shown, masked: System View") << true << true << view << true << false;
    QTest::newRow("shown, readable: System Mode") << true << false << mode << false << true;
    QTest::newRow("shown, readable: System View") << true << false << view << true << true;
}

void TestShell::viewModesFourStates()
{
    QFETCH(bool, fromShown);
    QFETCH(bool, fromMasked);
    QFETCH(uint, command);
    QFETCH(bool, shown);
    QFETCH(bool, masked);
    auto frm = Start(SignIn(QStringLiteral("DORVEK"), kAdminPswd));
    QVERIFY(!frm->IsClosed());
    // The texts are set first, so the test can prove the commands never change them.
    frm->edCommonUser->setText(QStringLiteral("sa"));
    frm->edCommonPswd->setText(QStringLiteral("pw"));

    // Shown means not hidden, and masked means the mask character is '#'.
    const auto stateOf = [](TAdvEdit *e) {
        return ViewState{!e->isHidden(), e->PasswordChar() == QLatin1Char('#')};
    };
    // Both edits must share one state, and each side label must be hidden exactly when its edit
    // is.
    const auto together = [&] {
        return stateOf(frm->edCommonUser) == stateOf(frm->edCommonPswd)
               && frm->edCommonUser->EditLabel()->isHidden() == frm->edCommonUser->isHidden()
               && frm->edCommonPswd->EditLabel()->isHidden() == frm->edCommonPswd->isHidden();
    };
    // The start: hidden and masked; the way to the row's first state.
    QCOMPARE(stateOf(frm->edCommonUser), (ViewState{false, true}));
    // Reaches the row's starting state from hidden and masked. Example: fromShown true and
    // fromMasked false means Mode gives shown and masked, then View gives shown and readable.
    if (fromShown)
        frm->SysMenuCommand(TfrmVSR000::SC_SYSMODE);
    if (!fromMasked)
        frm->SysMenuCommand(TfrmVSR000::SC_SYSVIEW);
    QCOMPARE(stateOf(frm->edCommonUser), (ViewState{fromShown, fromMasked}));

    frm->SysMenuCommand(command);
    QCOMPARE(stateOf(frm->edCommonUser), (ViewState{shown, masked}));
    QVERIFY(together());
    QCOMPARE(frm->edCommonUser->text(), QStringLiteral("sa"));
    QCOMPARE(frm->edCommonPswd->text(), QStringLiteral("pw"));
}

// Only the administrator user code changes the view: for another one, or
// for the administrator's code in another case, each command leaves both
// edits hidden and masked.
void TestShell::viewModesOnlyForTheAdministrator_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("pswd");
    QTest::addColumn<QString>("loginUser");
    QTest::addColumn<uint>("command");
    // For each command, two rows: the other user code, and the administrator signing in with a
    // lower-case login user.
    for (const uint command : {uint(TfrmVSR000::SC_SYSMODE), uint(TfrmVSR000::SC_SYSVIEW)}) {
        const char *name = command == TfrmVSR000::SC_SYSMODE ? "System Mode" : "System View";
        QTest::addRow("TALPUND, %s", name) << "TALPUND" << kTalpundPswd << "TALPUND" << command;
        // Signs in as DORVEK, but the test then sets sLoginUser to "dorvek".
        QTest::addRow("dorvek, %s", name) << "DORVEK" << kAdminPswd << "dorvek" << command;
    }
}

void TestShell::viewModesOnlyForTheAdministrator()
{
    QFETCH(QString, code);
    QFETCH(QString, pswd);
    QFETCH(QString, loginUser);
    QFETCH(uint, command);
    auto frm = Start(SignIn(code, pswd));
    QVERIFY(!frm->IsClosed());
    // Overwritten after the sign-in, so the commands see this value; the rows show the comparison
    // is case-sensitive.
    sLoginUser = loginUser;
    frm->SysMenuCommand(command);
    // Running the command twice also covers the state a single command would leave, so neither run
    // may show or unmask the edits.
    frm->SysMenuCommand(command);   // twice: no state reached on the way either
    QVERIFY(frm->edCommonUser->isHidden());
    QVERIFY(frm->edCommonPswd->isHidden());
    QCOMPARE(frm->edCommonUser->PasswordChar(), QLatin1Char('#'));
    QCOMPARE(frm->edCommonPswd->PasswordChar(), QLatin1Char('#'));
    QVERIFY(frm->isVisible());
}

// QTEST_MAIN creates the application and runs the private slots. The moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
