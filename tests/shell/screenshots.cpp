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
#include <QPointer>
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

// The actions the window manager allows on the window (_NET_WM_ALLOWED_ACTIONS).
QStringList AllowedActions(QWidget *w)
{
    const QString out = XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->winId()),
                                                        QStringLiteral("-notype"), QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
    QStringList actions;
    for (const QString &a : out.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        actions << a.trimmed();
    return actions;
}

// The Motif hints the program gives the window: flags, functions, decorations.
QList<uint> MotifHints(QWidget *w)
{
    const QString out = XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->winId()),
                                                        QStringLiteral("-notype"), QStringLiteral("_MOTIF_WM_HINTS")});
    QList<uint> values;
    for (const QString &v : out.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        values << v.trimmed().toUInt(nullptr, 0);
    return values.size() >= 3 ? values.mid(0, 3) : QList<uint>();
}

enum class Frame { Sizeable, Dialog, DialogWithoutMenu };

// What the window manager offers on the window's frame: a sizeable window
// may be minimised and maximised; a dialog may not be maximised, and its
// Motif hints (which mutter and kwin follow) offer neither minimise nor
// maximise, and for "System Error" no window menu. openbox keeps minimise on
// every normal and dialog window whatever the hints say; a minimised dialog
// comes back (checked below).
void CheckFrame(QWidget *w, const QString &name, Frame frame)
{
    const QStringList actions = AllowedActions(w);
    const QList<uint> motif = MotifHints(w);
    std::fprintf(stderr, "%s: allowed actions %s; _MOTIF_WM_HINTS %s\n", qPrintable(name),
                 qPrintable(actions.join(QLatin1Char(' '))),
                 qPrintable(motif.isEmpty() ? QStringLiteral("none")
                                            : QStringLiteral("flags 0x%1 functions 0x%2 decorations 0x%3")
                                                  .arg(motif[0], 0, 16).arg(motif[1], 0, 16).arg(motif[2], 0, 16)));
    const bool minimise = actions.contains(QLatin1String("_NET_WM_ACTION_MINIMIZE"));
    const bool maximise = actions.contains(QLatin1String("_NET_WM_ACTION_MAXIMIZE_HORZ"))
                          || actions.contains(QLatin1String("_NET_WM_ACTION_MAXIMIZE_VERT"));
    if (actions.isEmpty())
        Fail(QStringLiteral("%1: the window manager lists no allowed actions").arg(name));
    if (frame == Frame::Sizeable) {
        if (!minimise || !maximise)
            Fail(QStringLiteral("%1: cannot be minimised and maximised").arg(name));
        return;
    }
    if (maximise)
        Fail(QStringLiteral("%1: the window manager allows maximise").arg(name));
    // Motif flags: 1 functions, 2 decorations. Functions: 1 all, 8 minimise,
    // 16 maximise. Decorations: 1 all, 16 window menu, 32 minimise, 64
    // maximise; without the decorations flag the functions decide which
    // buttons the frame shows (a caption without buttons).
    const uint functionsBad = 1 | 8 | 16;
    const uint decorationsBad = 1 | 32 | 64 | (frame == Frame::DialogWithoutMenu ? 16 : 0);
    if (motif.isEmpty() || !(motif[0] & 1))
        Fail(QStringLiteral("%1: no Motif functions").arg(name));
    else if ((motif[1] & functionsBad) || ((motif[0] & 2) && (motif[2] & decorationsBad)))
        Fail(QStringLiteral("%1: the Motif hints offer minimise, maximise or a window menu").arg(name));
}

// The window's frame on the screen as the X server has it (the window's own
// area and _NET_FRAME_EXTENTS), or an empty rectangle when the window is
// not in a frame of the window manager.
QRect XFrameRect(QWidget *w)
{
    const QString tree = XTool(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"),
                                                            QString::number(w->winId())});
    if (tree.isEmpty() || QRegularExpression(QStringLiteral("Parent window id: \\S+ \\(the root window\\)")).match(tree).hasMatch())
        return QRect();
    const QString info = XTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(w->winId())});
    auto value = [&](const char *key) {
        const QRegularExpressionMatch m =
            QRegularExpression(QLatin1String(key) + QStringLiteral(":\\s*(-?\\d+)")).match(info);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    const QList<int> e = FrameExtents(w);
    if (e.isEmpty())
        return QRect();
    return QRect(value("Absolute upper-left X") - e[0], value("Absolute upper-left Y") - e[2],
                 value("Width") + e[0] + e[1], value("Height") + e[2] + e[3]);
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

// The window with its frame, as the screen shows it. The window must be in
// its frame, where the program has it (centred on the screen, unless the
// window was moved), before the picture is taken.
void Grab(QWidget *w, const QString &file, bool centred = true)
{
    if (!WaitFramed(w)) {
        Fail(QStringLiteral("%1: the window manager did not frame the window").arg(file));
        return;
    }
    QRect r;
    const bool settled = QTest::qWaitFor([&] {
        r = XFrameRect(w);
        return !r.isEmpty() && r == w->frameGeometry();
    }, 5000);
    if (!settled) {
        Fail(QStringLiteral("%1: the window is not in its frame where the program has it (X %2,%3 %4x%5)")
                 .arg(file).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
        return;
    }
    if (centred) {
        const QPoint offset = r.center() - w->screen()->availableGeometry().center();
        std::fprintf(stderr, "%s: frame %d,%d %dx%d, %d,%d from the screen's centre\n", qPrintable(file), r.x(),
                     r.y(), r.width(), r.height(), offset.x(), offset.y());
        if (qAbs(offset.x()) > 1 || qAbs(offset.y()) > 1)
            Fail(QStringLiteral("%1: not centred on the screen with its frame").arg(file));
    }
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
// file is given, and chooses an entry. A key name for xdotool presses the key
// on the X server (the focus where it is), as a user does; otherwise the key
// goes to the window directly.
void ChooseFromWindowMenu(QWidget *window, const QKeyCombination &keys, const QString &entry,
                          const QString &file = QString(), const QString &xKey = QString())
{
    bool opened = false;
    QString chosen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, window, [&] {
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!popup || opened)
            return;
        opened = true;
        QTest::qWait(300);
        if (!file.isEmpty()) {
            const QRect r = window->frameGeometry().united(popup->geometry());
            if (window->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).save(file))
                std::fprintf(stderr, "wrote %s (the window menu open)\n", qPrintable(file));
            else
                Fail(QStringLiteral("could not write %1").arg(file));
        }
        for (QAction *a : popup->actions())
            if (a->text() == entry) {
                chosen = entry;
                a->trigger();
            }
        popup->close();
    });
    poll.start(50);
    const QString name = xKey.isEmpty() ? QKeySequence(keys).toString() : xKey + QStringLiteral(" (xdotool)");
    if (xKey.isEmpty())
        QTest::keyClick(window, keys.key(), keys.keyboardModifiers());
    else
        XTool(QStringLiteral("xdotool"), {QStringLiteral("key"), xKey});
    if (!QTest::qWaitFor([&] { return opened && !QApplication::activePopupWidget(); }, 5000))
        Fail(QStringLiteral("%1 did not open the window menu").arg(name));
    else if (chosen.isEmpty())
        Fail(QStringLiteral("%1 opened a menu without \"%2\" (not the window menu)").arg(name, entry));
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
            CheckFrame(d, QStringLiteral("sign-in"), Frame::Sizeable);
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
    CheckFrame(frm, QStringLiteral("main window"), Frame::Sizeable);
    Grab(frm, out + QStringLiteral("/main-connected.png"));

    // The administrator's view from the window menu: user code and password
    // shown (Shift+F10, System Mode) and readable (the menu key, System View).
    ChooseFromWindowMenu(frm, Qt::SHIFT | Qt::Key_F10, QStringLiteral("System Mode"),
                         out + QStringLiteral("/main-window-menu.png"));
    // The menu key pressed on the X server with the focus in an edit: the
    // window menu opens, not the edit's own.
    frm->activateWindow();
    if (!QTest::qWaitForWindowActive(frm))
        Fail(QStringLiteral("the main window did not become active"));
    frm->edCommonHost->setFocus();
    ChooseFromWindowMenu(frm, QKeyCombination(Qt::Key_Menu), QStringLiteral("System View"), QString(),
                         QStringLiteral("Menu"));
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
        CheckFrame(d, QStringLiteral("System Error"), Frame::DialogWithoutMenu);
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

    // Minimised all the same (xdotool asks the window manager), the dialog
    // stays open and comes back when its owner is activated; it ends only
    // when it is closed.
    {
        QObject context;
        bool closedByTest = false;
        bool cameBack = false;
        ModalWatcher watcher([&](QWidget *modal) {
            QPointer<QWidget> dialog = modal;
            WaitFramed(modal);
            XTool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(modal->winId())});
            QTimer::singleShot(800, &context, [&, dialog] {
                XTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(frm->winId())});

                cameBack = QTest::qWaitFor([&] {
                    return dialog && !(dialog->windowState() & Qt::WindowMinimized)
                           && XTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(dialog->winId())})
                                  .contains(QLatin1String("IsViewable"));
                }, 5000);
                closedByTest = true;
                if (dialog)
                    dialog->close();
            });
        });
        frm->activateWindow();
        if (!QTest::qWaitForWindowActive(frm))
            Fail(QStringLiteral("the main window did not become active"));
        QTest::keyClick(frm, Qt::Key_F9);
        std::fprintf(stderr, "System Error minimised: %s\n",
                     !closedByTest ? "the minimise ended it"
                     : cameBack    ? "stayed open, back when the main window was activated"
                                   : "stayed open, did not come back");
        if (!closedByTest)
            Fail(QStringLiteral("a minimise ended the System Error dialog"));
        else if (!cameBack)
            Fail(QStringLiteral("the minimised System Error dialog did not come back with the main window"));
    }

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
            CheckFrame(box, QStringLiteral("exit question"), Frame::Dialog);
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

    // The exit question closed from its frame (Alt+F4, the window manager's
    // close) is no No: the main window closes.
    {
        bool asked = false;
        ModalWatcher watcher([&](QWidget *modal) {
            asked = true;
            WaitFramed(modal);
            XTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                                              QStringLiteral("alt+F4")});
            (void)QTest::qWaitFor([&] { return !modal->isVisible(); }, 5000);
            if (modal->isVisible()) {
                Fail(QStringLiteral("Alt+F4 did not close the exit question"));
                modal->close();
            }
        });
        frm->activateWindow();
        if (!QTest::qWaitForWindowActive(frm))
            Fail(QStringLiteral("the main window did not become active"));
        QTest::keyClick(frm, Qt::Key_Escape);
        std::fprintf(stderr, "exit question closed with Alt+F4: the main window %s\n",
                     frm->IsClosed() ? "closed" : "stayed open");
        if (!asked || !frm->IsClosed())
            Fail(QStringLiteral("the exit question closed from its frame did not close the main window"));
    }

    FreeApplicationForms();
    if (!g_failures.isEmpty()) {
        std::fprintf(stderr, "%lld check(s) failed\n", qlonglong(g_failures.size()));
        return 1;
    }
    std::fprintf(stderr, "every caption, frame and position and the error dialog's height are as the forms give them\n");
    return 0;
}
