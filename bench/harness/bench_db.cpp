// Database steps of the benchmarks, through the program's own modules:
//
//   bench_db store PATH USERCODE PASSWORD
//       writes a sign-in store with that user
//   bench_db connect HOST USER PASSWORD DATABASE
//       the connect road of the utility: the common database
//       (TcData::ConnectDB_Common), then master (TmData::ConnectDB_MST);
//       prints the time from the first call to the second's return
//   bench_db batch HOST USER PASSWORD DATABASE COUNT
//       connects to the common database, then adds COUNT statements
//       "INSERT INTO [T] VALUES (i, N'name i')" with sfg_AddSQL and runs them
//       as one batch through cmn_ExecSQL; prints the process's CPU time
//       (all threads, from getrusage) from after the connect to the batch's
//       return, in total and by step, and the local time of day after the
//       connect (mark_ms: the test server's record tells the batch's
//       requests from the connect's by it), peak_growth_kb: the peak
//       resident size at the end less the resident size before the batch;
//       where the batch keeps a record
//       on disk while in flight, also what that record costs alone
//       (record_cpu_us, record_wall_us: the same text written as a record
//       beside the failed-batch file and removed again, as a batch does it;
//       the batch's own figures include it)
//   bench_db messages HOST USER PASSWORD DATABASE COUNT
//       connects to the common database, then runs as one batch through
//       cmn_ExecSQL a command whose answer carries COUNT messages (COUNT - 1
//       informational ones and a last error, each naming a duplicate key),
//       so that the batch fails: rollback, report (closed at once),
//       sLastError and failed-batch file; prints the process's CPU time from
//       the batch operation's call to its return and checks that sLastError
//       holds every message once
//
// Figures go to standard output as "bench: KEY=VALUE ..." lines; the exit
// code is 0 on success. A report dialog that a failure would show is closed
// and its text printed, so that no run waits for a click. Only routines that
// every version of the foundation has are used, so that the same harness
// builds against an older tree as well.
#include "Credentials.h"
#include "DataCMN.h"
#include "DataMST.h"
// The program-file layer moved under platform/os/ when the foundation was
// split into layers; the report dialogs became something a program installs.
#if __has_include("platform/os/ProgramFile.h")
#include "platform/os/ProgramFile.h"
#else
#include "ProgramFile.h"
#endif
#if __has_include("ReportDialogs.h")
#include "ReportDialogs.h"
#define BENCH_INSTALL_REPORT_DIALOGS() InstallReportDialogs()
#else
#define BENCH_INSTALL_REPORT_DIALOGS() ((void)0)
#endif
#include "SysFuncGlobal.h"
// A batch in flight is kept on disk since the foundation has process
// identities.
#if __has_include("platform/os/ProcessIdentity.h")
#include "DataModule.h"
#include "platform/os/FileAccess.h"
#define BENCH_BATCH_RECORD 1
#endif
// Where the utility loads the driver manager while the sign-in waits for the
// user, its connect road starts with the driver manager loaded.
#if __has_include("SignInWait.h")
#include "platform/db/OdbcLibrary.h"
#define BENCH_SIGNIN_LOADS() ((void)Odbc())
#else
#define BENCH_SIGNIN_LOADS() ((void)0)
#endif

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: bench_db store PATH USERCODE PASSWORD\n"
                         "       bench_db connect HOST USER PASSWORD DATABASE\n"
                         "       bench_db batch HOST USER PASSWORD DATABASE COUNT\n"
                         "       bench_db messages HOST USER PASSWORD DATABASE COUNT\n");
    return 2;
}

// Closes any modal window (a report of a failure) and prints its title.
void CloseReports(QObject *parent)
{
    auto *timer = new QTimer(parent);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            std::fprintf(stderr, "bench_db: closed a report: %s\n", qPrintable(w->windowTitle()));
            w->close();
        }
    });
    timer->start(50);
}

void SetCommonValues(const QStringList &args)
{
    sDefConnector = sCommonConnector = QStringLiteral("SQLOLEDB.1");
    sCommonHost = args.value(2);
    sCommonUser = args.value(3);
    sCommonPswd = args.value(4);
    sCommonDBName = args.value(5);
}

double Ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The process's CPU time (user + system, all threads) in microseconds.
long long CpuUs()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000LL + ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
}

// A field of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:").
long long StatusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Resets the peak resident size (VmHWM) to the resident size now.
void ResetPeak()
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        std::fprintf(stderr, "bench_db: cannot reset the peak resident size\n");
}

int Failed()
{
    std::fprintf(stderr, "bench_db: %s\n", qPrintable(sLastError));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    BENCH_INSTALL_REPORT_DIALOGS();
    const QStringList args = app.arguments();
    const QString command = args.value(1);

    if (command == QLatin1String("store") && args.size() == 5) {
        TCredentialStore::SetFile(args[2]);
        TCredentialStore store;
        QString error;
        if (!store.SetPassword(args[3], args[4], &error) || !store.Save(&error)) {
            std::fprintf(stderr, "bench_db: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }

    // The program's start-up state, with a program folder of its own (for
    // the working folders and the failed-batch file of a failure): a link
    // to this program file, which holds the version record.
    QTemporaryDir programDir;
    const QString programFile = programDir.path() + QStringLiteral("/bench_db");
    if (!QFile::link(QCoreApplication::applicationFilePath(), programFile)) {
        std::fprintf(stderr, "bench_db: cannot link the program file into %s\n", qPrintable(programDir.path()));
        return 1;
    }
    SetProgramFilePath(programFile);
    sfg_InitGlobals();
    CloseReports(&app);
    cData = new TcData(&app);
    mData = new TmData(&app);

    if (command == QLatin1String("connect") && args.size() == 6) {
        SetCommonValues(args);
        BENCH_SIGNIN_LOADS();
        QElapsedTimer road, step;
        road.start();
        step.start();
        if (!cData->ConnectDB_Common())
            return Failed();
        const double common = Ms(step);
        step.start();
        if (!mData->ConnectDB_MST(sDefConnector, sCommonHost, QStringLiteral("master"), sCommonUser, sCommonPswd))
            return Failed();
        std::printf("bench: road_ms=%.3f common_ms=%.3f master_ms=%.3f\n", Ms(road), common, Ms(step));
        return 0;
    }

    if (command == QLatin1String("messages") && args.size() == 7) {
        SetCommonValues(args);
        const int count = args[6].toInt();
        if (count < 1)
            return Usage();
        if (!cData->ConnectDB_Common())
            return Failed();
        // One command whose statements run inside a procedure call, so that
        // every message comes in the one answer before its end.
        QString inner;
        for (int i = 1; i <= count; ++i)
            inner += QStringLiteral("RAISERROR('Violation of PRIMARY KEY constraint ''PK_T''. Cannot insert duplicate "
                                    "key in object ''dbo.T''. The duplicate key value is (%1).', %2, 1);")
                         .arg(i)
                         .arg(i == count ? 16 : 10);
        inner.replace(QLatin1Char('\''), QStringLiteral("''"));
        sfg_AddSQL(QStringLiteral("EXEC sp_executesql N'") + inner + QLatin1Char('\''), QStringLiteral("NEW"));
        QElapsedTimer timer;
        timer.start();
        const long long cpu0 = CpuUs();
        if (cData->cmn_ExecSQL()) {
            std::fprintf(stderr, "bench_db: the batch did not fail\n");
            return 1;
        }
        const long long cpu1 = CpuUs();
        QStringList messages = sLastError.split(QLatin1Char('\r'));
        if (messages.size() != count || messages.removeDuplicates() != 0) {
            std::fprintf(stderr, "bench_db: %lld messages kept of %d\n", (long long)messages.size(), count);
            return 1;
        }
        if (!QFile::exists(sAppPath + QStringLiteral("SQL/SQLError-Common.TXT"))) {
            std::fprintf(stderr, "bench_db: no failed-batch file\n");
            return 1;
        }
        std::printf("bench: cpu_us=%lld messages=%d batch_ms=%.3f message_chars=%lld\n", cpu1 - cpu0, count,
                    Ms(timer), (long long)sLastError.size());
        return 0;
    }

    if (command == QLatin1String("batch") && args.size() == 7) {
        SetCommonValues(args);
        const int count = args[6].toInt();
        if (count < 1)
            return Usage();
        if (!cData->ConnectDB_Common())
            return Failed();
        // The mark, then a pause past its millisecond: every request of the
        // batch comes later in the server's record than the mark.
        const int mark = QTime::currentTime().msecsSinceStartOfDay();
        usleep(2000);
        ResetPeak();
        const long long rss0 = StatusKb("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        const long long cpu0 = CpuUs();
        for (int i = 1; i <= count; ++i)
            sfg_AddSQL(QStringLiteral("INSERT INTO [T] VALUES (%1, N'name %1')").arg(i),
                       i == 1 ? QStringLiteral("NEW") : QString());
        const long long cpu1 = CpuUs();
        if (!cData->cmn_ExecSQL())
            return Failed();
        const long long cpu2 = CpuUs();
        const double batchMs = Ms(timer);
        const long long peak = StatusKb("VmHWM:");
        QString record;
#ifdef BENCH_BATCH_RECORD
        {
            TextBuffer text;
            for (int i = 1; i <= count; ++i)
                text.Add(QStringLiteral("INSERT INTO [T] VALUES (%1, N'name %1') ;").arg(i));
            const QString path =
                sAppPath + QStringLiteral("SQL/") + BatchRecordName(ThisProcess(), 0, QStringLiteral("bench.TXT"));
            QElapsedTimer wall;
            wall.start();
            const long long cpu3 = CpuUs();
            QString error;
            // From the buffer itself where the foundation writes records so,
            // else from its text.
            const auto write = [&](const auto &buffer) {
                if constexpr (requires { WriteBatchRecord(path, buffer, &error); })
                    return WriteBatchRecord(path, buffer, &error);
                else
                    return WriteBatchRecord(path, buffer.Text(), &error);
            };
            if (!write(text) || !RemovePath(path, &error)) {
                std::fprintf(stderr, "bench_db: %s\n", qPrintable(error));
                return 1;
            }
            record = QStringLiteral(" record_cpu_us=%1 record_wall_us=%2")
                         .arg(CpuUs() - cpu3)
                         .arg(double(wall.nsecsElapsed()) / 1e3, 0, 'f', 1);
        }
#endif
        std::printf("bench: cpu_us=%lld cpu_us_per_stmt=%.4f add_cpu_us=%lld exec_cpu_us=%lld batch_ms=%.3f "
                    "statements=%d mark_ms=%d peak_growth_kb=%lld%s\n",
                    cpu2 - cpu0, double(cpu2 - cpu0) / count, cpu1 - cpu0, cpu2 - cpu1, batchMs, count, mark,
                    peak - rss0, qPrintable(record));
        return 0;
    }
    return Usage();
}
