// Benchmark probe, linked into the benchmark builds of the utility and of the
// bare Qt programs (never into the product). It starts with the application
// object (Q_COREAPP_STARTUP_FUNCTION) and watches the first paint of each
// top-level window. A window with the edits edUserCode/edUserPswd and the
// button btnOK (the sign-in dialog, and the bare programs' dialog) is filled
// in with BENCH_USER/BENCH_PASSWORD and confirmed, except in startup mode.
// What happens at the first paint of the target window depends on
// BENCH_PROBE:
//
//   startup    target: any dialog. Once its first paint is done, prints
//              "bench: paint_ms=T" and the process ends at once.
//   connected  target: the window class BENCH_TARGET_WINDOW (the utility's
//              main window, or the bare program's). Once its first paint is
//              done, prints paint_ms; the utility's probe then checks that
//              the connection at start succeeded (the master marker shows),
//              times one password check against the sign-in store
//              (argon2_ms, the Argon2id verification the sign-in ran) and
//              prints paint_ex_argon2_ms = paint_ms - argon2_ms; the bare
//              program prints paint_ex_argon2_ms = paint_ms. Then it ends.
//   idle       target: the window class BENCH_TARGET_WINDOW. Half a second
//              after its first paint the probe resets the process's peak
//              resident size (unless BENCH_KEEP_PEAK=1), waits
//              BENCH_IDLE_SECONDS (default 2) and prints
//              "bench: idle_peak_kb=N idle_rss_kb=N", then the process ends.
//              With BENCH_SMAPS=1 it also prints, on standard error, the
//              resident size by mapping (each library, the heap, anonymous
//              memory), the largest first: where the memory goes.
//              Also printed: signin_peak_kb, the peak resident size of the
//              run before the reset (the sign-in's password check peaks
//              there), and from /proc/self/smaps_rollup at the end
//              idle_pss_kb and idle_private_dirty_kb.
//   reconnect  (utility) target: the main window, connected at start. The
//              probe runs the connect command (F9, acConnectCommon) once
//              and prints its time as road_ms; the master marker must show.
//   f9first    (utility) target: the main window, not connected at start
//              (a settings file without a database name). The probe types
//              BENCH_DATABASE into the database-name edit, leaves it (which
//              offers F9), lets the window repaint what changed, as it does
//              while a user types, and runs F9: the process's first connect,
//              road_ms.
//   refused    (utility) as f9first, with BENCH_WRONG_PASSWORD typed into
//              the password edit: prints refused_ms, from the F9 to the end
//              of the first paint of the "System Error" dialog.
//
// paint_ms counts from BENCH_T0_NS (CLOCK_MONOTONIC in nanoseconds, set by
// the benchmark runner just before it starts the process), else from the
// process's start time as the kernel records it.
//
// BENCH_CREDENTIALS (utility only) names the sign-in store to use and
// BENCH_DRIVE_C the folder that stands for drive C: (the settings file).
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

#ifdef BENCH_SHELL
#include "Credentials.h"
#if __has_include("platform/os/ProgramFile.h")
#include "platform/os/ProgramFile.h"
#else
#include "ProgramFile.h"
#endif
#endif

namespace {

QByteArray StatusValue(const QByteArray &status, const char *key)
{
    for (const QByteArray &line : status.split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0);
    return "?";
}

[[noreturn]] void EndNow(int code = 0)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

double NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The start in CLOCK_MONOTONIC milliseconds: the runner's stamp, else the
// process's start time (in clock ticks since boot, which CLOCK_MONOTONIC
// follows closely).
double StartMs()
{
    const QByteArray t0 = qgetenv("BENCH_T0_NS");
    if (!t0.isEmpty())
        return t0.toDouble() / 1e6;
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return NowMs();
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.value(19).toDouble() * 1e3 / double(sysconf(_SC_CLK_TCK));
}

class Probe : public QObject {
public:
    Probe(QByteArray mode, QObject *parent)
        : QObject(parent), m_mode(std::move(mode)), m_target(qgetenv("BENCH_TARGET_WINDOW")), m_start(StartMs())
    {
    }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !object->isWidgetType())
            return false;
        // The first paint of any widget of a window: a window covered by its
        // children gets no paint event of its own.
        QWidget *widget = static_cast<QWidget *>(object)->window();
        if (m_painted.contains(widget))
            return false;
        m_painted.insert(widget);

        if (m_mode == "refused" && m_f9Start > 0 && widget->metaObject()->className() == QByteArray("TfrmCMN001")) {
            QTimer::singleShot(0, this, [this] {   // once this paint is done
                std::printf("bench: refused_ms=%.3f\n", NowMs() - m_f9Start);
                EndNow();
            });
            return false;
        }
        if (m_mode == "startup") {
            if (qobject_cast<QDialog *>(widget))
                QTimer::singleShot(0, this, [this] {   // once this paint is done
                    std::printf("bench: paint_ms=%.3f\n", NowMs() - m_start);
                    EndNow();
                });
            return false;
        }

        auto *code = widget->findChild<QLineEdit *>(QStringLiteral("edUserCode"));
        auto *password = widget->findChild<QLineEdit *>(QStringLiteral("edUserPswd"));
        auto *ok = widget->findChild<QAbstractButton *>(QStringLiteral("btnOK"));
        if (code && password && ok) {
            code->setText(qEnvironmentVariable("BENCH_USER"));
            password->setText(qEnvironmentVariable("BENCH_PASSWORD"));
            QMetaObject::invokeMethod(ok, "click", Qt::QueuedConnection);
        }
        if (widget->metaObject()->className() != m_target)
            return false;
        if (m_mode == "connected")
            QTimer::singleShot(0, this, [this, widget] { Connected(widget); });
        else if (m_mode == "reconnect" || m_mode == "f9first" || m_mode == "refused")
            QTimer::singleShot(0, this, [this, widget] { PressF9(widget); });
        else if (m_mode == "idle")
            QTimer::singleShot(500, [] { MeasureIdle(); });
        return false;
    }

private:
    void Connected(QWidget *window)
    {
        const double paint = NowMs() - m_start;
        double argon2 = 0;
#ifdef BENCH_SHELL
        // The connection at start shows the master marker once both
        // connections are open.
        auto *marker = window->findChild<QWidget *>(QStringLiteral("lblMaster"));
        if (!marker || !marker->isVisibleTo(window)) {
            std::printf("bench: paint_ms=%.3f connected=0\n", paint);
            std::fprintf(stderr, "probe: the main window shows no connection\n");
            EndNow(1);
        }
        QElapsedTimer timer;
        timer.start();
        if (!TCredentialStore::Current().VerifyPassword(qEnvironmentVariable("BENCH_USER"),
                                                        qEnvironmentVariable("BENCH_PASSWORD"))) {
            std::fprintf(stderr, "probe: the password check failed\n");
            EndNow(1);
        }
        argon2 = double(timer.nsecsElapsed()) / 1e6;
#else
        Q_UNUSED(window);
#endif
        std::printf("bench: paint_ms=%.3f argon2_ms=%.3f paint_ex_argon2_ms=%.3f connected=1\n", paint, argon2,
                    paint - argon2);
        EndNow();
    }

    // F9 on the main window, timed (reconnect, f9first), or started for the
    // refused login, whose end is the paint of the error dialog.
    void PressF9(QWidget *window)
    {
        auto *action = window->findChild<QAction *>(QStringLiteral("acConnectCommon"));
        auto *marker = window->findChild<QWidget *>(QStringLiteral("lblMaster"));
        if (!action || !marker) {
            std::fprintf(stderr, "probe: the main window has no connect command\n");
            EndNow(1);
        }
        if (m_mode == "reconnect" && !marker->isVisibleTo(window)) {
            std::fprintf(stderr, "probe: the main window did not connect at start\n");
            EndNow(1);
        }
        if (m_mode != "reconnect") {
            if (marker->isVisibleTo(window)) {
                std::fprintf(stderr, "probe: the main window connected at start\n");
                EndNow(1);
            }
            if (m_mode == "refused")
                SetEditText(window, "edCommonPswd", qEnvironmentVariable("BENCH_WRONG_PASSWORD"));
            SetEditText(window, "edCommonDBName", qEnvironmentVariable("BENCH_DATABASE"));
            // Leaving the edit offers the connect command.
            QMetaObject::invokeMethod(window->findChild<QLineEdit *>(QStringLiteral("edCommonDBName")), "Exit");
            // As after a user's typing, the window shows the text and the
            // offered command before the F9: their repaint is not the F9's.
            QCoreApplication::processEvents();
        }
        if (!action->isEnabled()) {
            std::fprintf(stderr, "probe: the connect command is not offered\n");
            EndNow(1);
        }
        m_f9Start = NowMs();
        action->trigger();
        const double road = NowMs() - m_f9Start;
        if (m_mode == "refused") {
            std::fprintf(stderr, "probe: F9 ended without a System Error dialog\n");
            EndNow(1);
        }
        if (!marker->isVisibleTo(window)) {
            std::fprintf(stderr, "probe: F9 did not connect\n");
            EndNow(1);
        }
        std::printf("bench: road_ms=%.3f\n", road);
        EndNow();
    }

    static void SetEditText(QWidget *window, const char *name, const QString &text)
    {
        if (auto *edit = window->findChild<QLineEdit *>(QLatin1String(name)))
            edit->setText(text);
    }

    // The kilobytes of one field of /proc/self/status or smaps_rollup.
    static QByteArray ProcValue(const char *file, const char *key)
    {
        QFile f(QString::fromLatin1(file));
        return f.open(QIODevice::ReadOnly) ? StatusValue(f.readAll(), key) : QByteArrayLiteral("?");
    }

    static void MeasureIdle()
    {
        const QByteArray signInPeak = ProcValue("/proc/self/status", "VmHWM:");
        // Writing 5 to clear_refs resets the peak resident size (VmHWM);
        // BENCH_KEEP_PEAK=1 keeps the peak of the whole run instead.
        if (qgetenv("BENCH_KEEP_PEAK") != "1") {
            QFile reset(QStringLiteral("/proc/self/clear_refs"));
            if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
                std::fprintf(stderr, "probe: cannot reset the peak resident size\n");
        }
        const int seconds = qEnvironmentVariableIsSet("BENCH_IDLE_SECONDS")
                                ? qEnvironmentVariableIntValue("BENCH_IDLE_SECONDS")
                                : 2;
        QTimer::singleShot(seconds * 1000, [signInPeak] {
            QFile status(QStringLiteral("/proc/self/status"));
            QByteArray text;
            if (status.open(QIODevice::ReadOnly))
                text = status.readAll();
            std::printf("bench: idle_peak_kb=%s idle_rss_kb=%s idle_pss_kb=%s idle_private_dirty_kb=%s "
                        "signin_peak_kb=%s\n",
                        StatusValue(text, "VmHWM:").constData(), StatusValue(text, "VmRSS:").constData(),
                        ProcValue("/proc/self/smaps_rollup", "Pss:").constData(),
                        ProcValue("/proc/self/smaps_rollup", "Private_Dirty:").constData(), signInPeak.constData());
            if (qgetenv("BENCH_SMAPS") == "1")
                PrintMappings();
            EndNow();
        });
    }

    // Resident kilobytes by mapped file (or [heap], [anon] ...), largest first.
    static void PrintMappings()
    {
        QFile smaps(QStringLiteral("/proc/self/smaps"));
        if (!smaps.open(QIODevice::ReadOnly))
            return;
        QHash<QByteArray, qint64> rss;
        QByteArray name;
        for (const QByteArray &line : smaps.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':'))
                name = fields.size() >= 6 ? fields[5] : QByteArrayLiteral("[anon]");
            else if (fields.value(0) == "Rss:")
                rss[name] += fields.value(1).toLongLong();
        }
        QList<QPair<qint64, QByteArray>> sorted;
        for (auto it = rss.cbegin(); it != rss.cend(); ++it)
            sorted.append({it.value(), it.key()});
        std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        for (const auto &[kb, file] : std::as_const(sorted))
            std::fprintf(stderr, "rss %8lld kB  %s\n", static_cast<long long>(kb), file.constData());
    }

    QByteArray m_mode;
    QByteArray m_target;
    double m_start;
    double m_f9Start = 0;
    QSet<QWidget *> m_painted;
};

void InstallProbe()
{
    const QByteArray mode = qgetenv("BENCH_PROBE");
    if (mode.isEmpty())
        return;
#ifdef BENCH_SHELL
    if (qEnvironmentVariableIsSet("BENCH_CREDENTIALS"))
        TCredentialStore::SetFile(qEnvironmentVariable("BENCH_CREDENTIALS"));
    if (qEnvironmentVariableIsSet("BENCH_DRIVE_C"))
        SetDriveCRoot(qEnvironmentVariable("BENCH_DRIVE_C"));
#endif
    qApp->installEventFilter(new Probe(mode, qApp));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
