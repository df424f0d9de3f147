// A program of the suite, cut down to what the in-flight tests need, run as
// a child process that the test kills:
//
//   batch_child start FOLDER
//       the start-up's state (sfg_InitGlobals) with FOLDER/program as the
//       program folder; what it says goes to standard error
//   batch_child batch FOLDER HOST DATABASE USER PASSWORD FIRST-ID BATCH ROWS [NAME]
//       the common database module connects and sends ROWS INSERTs into
//       [Items] as one batch (ids from FIRST-ID, [Batch] = BATCH, [Good] = 0,
//       [Name] = NAME followed by the batch number, "in flight" by default);
//       "go" on standard output just before the batch is sent, then
//       "committed" or "failed" when it returns
#include "DataCMN.h"
#include "ProgramSandbox.h"
#include "SysFuncGlobal.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("start")) {
        if (!UseProgramSandbox(args[2]))
            return 2;
        sfg_InitGlobals();
        return 0;
    }
    if (args.size() < 10 || args.size() > 11 || args[1] != QLatin1String("batch")) {
        std::fprintf(stderr, "usage: batch_child start FOLDER | batch FOLDER HOST DATABASE USER PASSWORD "
                             "FIRST-ID BATCH ROWS [NAME]\n");
        return 2;
    }
    sAppPath = QDir(args[2]).filePath(QStringLiteral("program")) + QLatin1Char('/');
    memSQL1 = new TextBuffer;
    memSQL2 = new TextBuffer;
    sDefConnector = sCommonConnector = QStringLiteral("SQLOLEDB.1");
    sCommonHost = args[3];
    sCommonDBName = args[4];
    sCommonUser = args[5];
    sCommonPswd = args[6];
    const int firstId = args[7].toInt(), batch = args[8].toInt(), rows = args[9].toInt();
    const QString name = args.value(10, QStringLiteral("in flight"));
    cData = new TcData;
    if (!cData->ConnectDB_Common())
        return 3;
    for (int i = 0; i < rows; ++i)
        sfg_AddSQL(QStringLiteral("INSERT INTO [Items] VALUES (%1, %2, 0, N'%3 %2')").arg(firstId + i).arg(batch).arg(name),
                   QString());
    std::printf("go\n");
    std::fflush(stdout);
    const bool committed = cData->cmn_ExecSQL();
    std::printf(committed ? "committed\n" : "failed\n");
    return 0;
}
