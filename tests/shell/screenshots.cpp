// Makes the README's pictures: the utility's windows as a user sees them under
// a window manager, each with its frame and caption (scripts/screenshots.sh
// runs this under openbox on Xvfb). It checks on the way what the window
// manager shows: every window's caption (_NET_WM_NAME, read with xprop) and
// the outer height of the "System Error" dialog without its comments (its
// frame read with xprop and xwininfo), and prints the figures. Argument: the
// folder for the PNG files. The databases are those of the local test server
// (TDSSERVER_INFO).
#include "Application.h"
#include "CMN001.h"
#include "Credentials.h"
#include "DataSYS.h"
#include "ModalWatcher.h"
#include "ProgramSandbox.h"
#include "SysFuncGlobal.h"
#include "platform/ui/SystemMenu.h"
#include "TestServer.h"
#include "VSR000.h"
#include "VSR999.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <cstdio>

namespace {

QStringList g_failures;

void Fail(const QString &what)
{
    std::fprintf(stderr, "FAILED: %s\n", qPrintable(what));
    g_failures << what;
}

// What an X tool prints about a window.
QString XTool(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(5000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString NetWmName(QWidget *w)
{
    const QString out = XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->winId()),
                                                        QStringLiteral("-notype"), QStringLiteral("_NET_WM_NAME")});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("= \"(.*)\"\\s*$")).match(out);
    return m.hasMatch() ? m.captured(1).replace(QStringLiteral("\\\""), QStringLiteral("\"")) : QString();
}

// The frame the window manager drew round the window: left, right, top, bottom.
QList<int> FrameExtents(QWidget *w)
{
    const QString out = XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->winId()),
                                                        QStringLiteral("-notype"), QStringLiteral("_NET_FRAME_EXTENTS")});
    QList<int> extents;
    const QString values = out.section(QLatin1Char('='), 1);
    for (const QString &v : values.split(QLatin1Char(','), Qt::SkipEmptyParts))
        extents << v.trimmed().toInt();
    return extents.size() == 4 ? extents : QList<int>();
}

// The height of the window's own area as the X server has it.
int ClientHeight(QWidget *w)
{
    const QString out = XTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(w->winId())});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Height:\\s*(\\d+)")).match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Waits until the window manager has framed the window and the window is on
// the screen in its frame.
bool WaitFramed(QWidget *w)
{
    w->raise();
    w->activateWindow();
    if (!QTest::qWaitForWindowExposed(w))
        return false;
    const bool framed = QTest::qWaitFor([w] {
        return !FrameExtents(w).isEmpty() && w->windowHandle()->frameMargins().top() > 0;
    }, 5000);
    QTest::qWait(400);  // the frame drawn, the last moves done
    return framed;
}

// The window with its frame, as the screen shows it.
void Grab(QWidget *w, const QString &file)
{
    if (!WaitFramed(w)) {
        Fail(QStringLiteral("%1: the window manager did not frame the window").arg(file));
        return;
    }
    const QRect r = w->frameGeometry();
    const QPixmap shot = w->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    if (shot.isNull() || !shot.save(file))
        Fail(QStringLiteral("could not write %1").arg(file));
    else
        std::fprintf(stderr, "wrote %s (%dx%d with its frame)\n", qPrintable(file), r.width(), r.height());
}

// The caption the program gives the window and the one the window manager shows.
void CheckCaption(QWidget *w, const QString &expected)
{
    WaitFramed(w);
    const QString title = w->windowTitle();
    const QString wmName = NetWmName(w);
    std::fprintf(stderr, "caption: windowTitle \"%s\", _NET_WM_NAME \"%s\"\n", qPrintable(title), qPrintable(wmName));
    if (title != expected)
        Fail(QStringLiteral("windowTitle \"%1\", expected \"%2\"").arg(title, expected));
    if (wmName != expected)
        Fail(QStringLiteral("_NET_WM_NAME \"%1\", expected \"%2\"").arg(wmName, expected));
}

// Opens the window menu with a key, takes a picture while it is open when a
// file is given, and chooses an entry.
void ChooseFromWindowMenu(QWidget *window, const QKeyCombination &keys, const QString &entry,
                          const QString &file = QString())
{
    bool opened = false;
    QTimer::singleShot(300, window, [&] {
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!popup)
            return;
        opened = true;
        if (!file.isEmpty()) {
            const QRect r = window->frameGeometry().united(popup->geometry());
            if (window->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).save(file))
                std::fprintf(stderr, "wrote %s (the window menu open)\n", qPrintable(file));
            else
                Fail(QStringLiteral("could not write %1").arg(file));
        }
        for (QAction *a : popup->actions())
            if (a->text() == entry)
                a->trigger();
        popup->close();
    });
    QTest::keyClick(window, keys.key(), keys.keyboardModifiers());
    if (!opened)
        Fail(QStringLiteral("%1 did not open the window menu").arg(QKeySequence(keys).toString()));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SetUpApplication();
    if (argc != 2) {
        std::fprintf(stderr, "usage: shell_screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    if (XTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
            .indexOf(QLatin1String("window id")) < 0) {
        std::fprintf(stderr, "no window manager runs on this display (use scripts/screenshots.sh)\n");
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
    if (!UseProgramSandbox(tmp.path())) {
        std::fprintf(stderr, "cannot write into %s\n", qPrintable(tmp.path()));
        return 1;
    }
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

    // The sign-in: as typed, then with a wrong password, then signed in.
    {
        ModalWatcher watcher([&](QWidget *modal) {
            auto *d = qobject_cast<TfrmVSR999 *>(modal);
            if (!d) {
                Fail(QStringLiteral("unexpected window: %1").arg(modal->windowTitle()));
                modal->close();
                return;
            }
            CheckCaption(d, QStringLiteral("Velorin Server Registry - Sign In"));
            QTest::keyClicks(d->edUserCode, QStringLiteral("DORVEK"));
            QTest::keyClick(d->edUserCode, Qt::Key_Return);
            QTest::keyClicks(d->edUserPswd, QStringLiteral("ADMIN#1"));
            Grab(d, out + QStringLiteral("/signin.png"));
            d->edUserPswd->clear();
            QTest::keyClicks(d->edUserPswd, QStringLiteral("WRONG"));
            QTest::keyClick(d->edUserPswd, Qt::Key_Return);
            Grab(d, out + QStringLiteral("/signin-password-invalid.png"));
            d->edUserPswd->clear();
            QTest::keyClicks(d->edUserPswd, QStringLiteral("ADMIN#1"));
            QTest::keyClick(d->edUserPswd, Qt::Key_Return);
        });
        frmVSR000->show();
    }
    TfrmVSR000 *frm = frmVSR000;
    if (frm->IsClosed() || !frm->lblMaster->isVisible()) {
        Fail(QStringLiteral("the main window did not connect"));
        FreeApplicationForms();
        return 1;
    }

    // The main window, connected.
    CheckCaption(frm, QStringLiteral("Velorin Server Registry"));
    Grab(frm, out + QStringLiteral("/main-connected.png"));

    // The administrator's view from the window menu: user code and password
    // shown (Shift+F10, System Mode) and readable (the menu key, System View).
    ChooseFromWindowMenu(frm, Qt::SHIFT | Qt::Key_F10, QStringLiteral("System Mode"),
                         out + QStringLiteral("/main-window-menu.png"));
    ChooseFromWindowMenu(frm, QKeyCombination(Qt::Key_Menu), QStringLiteral("System View"));
    if (frm->edCommonUser->isHidden() || frm->edCommonUser->PasswordChar() != QChar())
        Fail(QStringLiteral("System Mode and System View did not show the user code readable"));
    Grab(frm, out + QStringLiteral("/main-system-view.png"));

    // "System Error" with comments: the common database cannot be opened.
    auto reportFor = [&](const std::function<void(TfrmCMN001 *)> &inspect) {
        int seen = 0;
        ModalWatcher watcher([&](QWidget *modal) {
            ++seen;
            if (auto *d = qobject_cast<TfrmCMN001 *>(modal))
                inspect(d);
            else
                Fail(QStringLiteral("unexpected window: %1").arg(modal->windowTitle()));
            modal->close();
        });
        frm->activateWindow();
        if (!QTest::qWaitForWindowActive(frm))
            Fail(QStringLiteral("the main window did not become active"));
        QTest::keyClick(frm, Qt::Key_F9);
        if (seen != 1)
            Fail(QStringLiteral("%1 error dialogs instead of one").arg(seen));
    };
    frm->edCommonDBName->setText(QStringLiteral("NoSuchDatabase"));
    reportFor([&](TfrmCMN001 *d) {
        CheckCaption(d, QStringLiteral("System Error"));
        if (!d->pnlComments->isVisible())
            Fail(QStringLiteral("the comments of a failed common connect are not shown"));
        Grab(d, out + QStringLiteral("/system-error-comments.png"));
    });

    // "System Error" without comments: the common database opens, the login
    // may not open master. The window's outer height is 320 with its frame.
    frm->edCommonDBName->setText(database);
    frm->edCommonUser->setText(QStringLiteral("nomaster"));
    frm->edCommonPswd->setText(QStringLiteral("NoMaster#2026"));
    reportFor([&](TfrmCMN001 *d) {
        CheckCaption(d, QStringLiteral("System Error"));
        if (d->pnlComments->isVisible())
            Fail(QStringLiteral("a report without a comment shows the comments"));
        const QList<int> frame = FrameExtents(d);
        const int client = ClientHeight(d);
        const int xOuter = frame.isEmpty() ? -1 : client + frame[2] + frame[3];
        const int qtOuter = d->frameGeometry().height();
        std::fprintf(stderr,
                     "System Error without comments: outer height %d (window %d + frame top %d + bottom %d, "
                     "from xwininfo and _NET_FRAME_EXTENTS); frameGeometry %dx%d\n",
                     xOuter, client, frame.value(2), frame.value(3), d->frameGeometry().width(), qtOuter);
        if (xOuter != 320 || qtOuter != 320)
            Fail(QStringLiteral("outer height %1 (frameGeometry %2), expected 320").arg(xOuter).arg(qtOuter));
        Grab(d, out + QStringLiteral("/system-error.png"));
    });

    // The exit confirmation; answered No.
    {
        bool asked = false;
        ModalWatcher watcher([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box) {
                Fail(QStringLiteral("unexpected window: %1").arg(modal->windowTitle()));
                modal->close();
                return;
            }
            asked = true;
            CheckCaption(box, QStringLiteral("Confirm"));
            Grab(box, out + QStringLiteral("/exit-confirmation.png"));
            box->button(QMessageBox::No)->click();
        });
        frm->activateWindow();
        if (!QTest::qWaitForWindowActive(frm))
            Fail(QStringLiteral("the main window did not become active"));
        QTest::keyClick(frm, Qt::Key_Escape);
        if (!asked || frm->IsClosed())
            Fail(QStringLiteral("Esc did not ask before closing"));
    }

    FreeApplicationForms();
    if (!g_failures.isEmpty()) {
        std::fprintf(stderr, "%lld check(s) failed\n", qlonglong(g_failures.size()));
        return 1;
    }
    std::fprintf(stderr, "every caption and the error dialog's height are as the forms give them\n");
    return 0;
}
