// Database steps of the benchmarks, through the program's own modules:
//
//   bench_db store PATH USERCODE PASSWORD
//       writes a sign-in store with that user (for the memory benchmark)
//   bench_db connect HOST USER PASSWORD DATABASE
//       the connect road of the utility: the common database
//       (TcData::ConnectDB_Common), then master (TmData::ConnectDB_MST)
//   bench_db batch HOST USER PASSWORD DATABASE COUNT
//       connects to the common database and sends COUNT INSERT statements
//       into table [T] ([Id] INT, [Name] NVARCHAR(40)) as one batch through
//       cmn_ExecSQL
//
// Each prints the time of its own step in milliseconds on standard error and
// ends with 0 on success. A report dialog that a failure would show is closed
// and its text printed, so that no run waits for a click.
#include "Credentials.h"
#include "DataCMN.h"
#include "DataMST.h"
#include "ReportDialogs.h"
#include "SysFuncGlobal.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: bench_db store PATH USERCODE PASSWORD\n"
                         "       bench_db connect HOST USER PASSWORD DATABASE\n"
                         "       bench_db batch HOST USER PASSWORD DATABASE COUNT\n");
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

void PrintTime(const char *what, const QElapsedTimer &timer)
{
    std::fprintf(stderr, "%s: %.1f ms\n", what, double(timer.nsecsElapsed()) / 1e6);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InstallReportDialogs();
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

    // A program folder of its own, for the failed-batch file of a failure.
    QTemporaryDir programDir;
    sAppPath = programDir.path() + QLatin1Char('/');
    QDir(programDir.path()).mkpath(QStringLiteral("SQL"));
    memSQL1 = new TextBuffer;
    memSQL2 = new TextBuffer;
    CloseReports(&app);
    cData = new TcData(&app);
    mData = new TmData(&app);

    if (command == QLatin1String("connect") && args.size() == 6) {
        SetCommonValues(args);
        QElapsedTimer timer, step;
        timer.start();
        step.start();
        bool ok = cData->ConnectDB_Common();
        PrintTime("common database", step);
        step.start();
        ok = ok && mData->ConnectDB_MST(sDefConnector, sCommonHost, QStringLiteral("master"), sCommonUser, sCommonPswd);
        PrintTime("master", step);
        PrintTime("connect road", timer);
        if (!ok)
            std::fprintf(stderr, "bench_db: %s\n", qPrintable(sLastError));
        return ok ? 0 : 1;
    }

    if (command == QLatin1String("batch") && args.size() == 7) {
        SetCommonValues(args);
        if (!cData->ConnectDB_Common()) {
            std::fprintf(stderr, "bench_db: %s\n", qPrintable(sLastError));
            return 1;
        }
        const int count = args[6].toInt();
        QElapsedTimer timer;
        timer.start();
        for (int i = 1; i <= count; ++i)
            sfg_AddSQL(QStringLiteral("INSERT INTO [T] VALUES (%1, N'name %1')").arg(i),
                       i == 1 ? QStringLiteral("NEW") : QString());
        const bool ok = cData->cmn_ExecSQL();
        PrintTime("batch", timer);
        if (!ok)
            std::fprintf(stderr, "bench_db: %s\n", qPrintable(sLastError));
        return ok ? 0 : 1;
    }
    return Usage();
}
