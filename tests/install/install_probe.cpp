// Runs, for an installed program file, what the program does with its
// working folders: start-up's working-folder step, then a batch that cannot
// begin (its connection is closed), which the batch operation keeps in its
// failed-batch file. Prints the program folder and the failed-batch file.
//   install_probe PROGRAM-FILE
#include "DataModule.h"
#include "SysFuncGlobal.h"
#include "platform/Exception.h"
#include "platform/os/ProgramFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: install_probe PROGRAM-FILE\n");
        return 2;
    }
    SetProgramFilePath(QString::fromLocal8Bit(argv[1]));
    sfg_InitGlobals();

    QObject owner;
    BatchMember member;
    member.Connection = NewConnection(&owner, "InstallProbe", QStringLiteral("SQLOLEDB.1"));
    member.UpdateQuery = NewUpdateQuery(&owner, "updInstallProbe", member.Connection);
    member.Buffer = BatchBuffer(1);
    member.Buffer->Add(u"INSERT INTO [Probe] ([Id]) VALUES (1) ;");
    member.FailedBatchFile = QStringLiteral("SQLError-InstallProbe.TXT");
    try {
        RunBatch(member);
        std::fprintf(stderr, "the batch on a closed connection did not fail\n");
        return 1;
    } catch (const Exception &) {
    }
    const QString file = sAppPath + QStringLiteral("SQL/") + member.FailedBatchFile;
    std::printf("program folder: %s\nfailed batch: %s\n", qPrintable(sAppPath), qPrintable(file));
    return QFileInfo(file).isFile() ? 0 : 1;
}
