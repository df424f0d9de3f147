// Start-up of the application-wide state: paths, machine identity, version,
// connector codes, buffers and tables, and the program's working folders.
#include "SysFuncGlobal.h"

#include "DataModule.h"

#include "platform/os/ProgramFile.h"
#include "SysMachine.h"

#include <QDir>
#include <QFileInfo>

namespace {

template <typename T>
void Renew(T *&object, T *fresh)
{
    delete object;
    object = fresh;
}

TextTable *NewTable(std::initializer_list<std::pair<const char *, int>> columns)
{
    auto *table = new TextTable(int(columns.size()), 2, 1, 0);
    int col = 0;
    for (const auto &[title, width] : columns) {
        table->Cell(col, 0) = QLatin1String(title);
        table->ColWidths[col] = width;
        ++col;
    }
    return table;
}

QString Chars(std::initializer_list<char16_t> codes)
{
    QString s;
    for (char16_t c : codes)
        s += QChar(c);
    return s;
}

} // namespace

void sfg_InitGlobals()
{
    // 1. Program folder and file name.
    const QFileInfo program(ProgramFilePath());
    sAppPath = ProgramFolder(program.filePath());
    sExeName = program.fileName();

    // 2. Machine identity and program version.
    sMachineMAC = GetMACAddress();
    sMachineSerial = GetVolumeSerial();
    sMachineName = GetPCName();
    sWinUser = GetWinUserName();
    sMachineIP = GetIPAddress();
    sPrgVersion = GetPrgVersion();

    // 3. Connector codes.
    sDefConnector = QStringLiteral("SQLOLEDB.1");
    sTillConnector = QStringLiteral("SQLOLEDB.1");
    sCommonConnector = QStringLiteral("SQLOLEDB.1");
    sLocalConnector = QStringLiteral("SQLOLEDB.1");

    // 4. Other start values.
    sSystemFormat = QStringLiteral("0");
    sLogMessage.clear();
    sSvrCat.clear();
    sMachineID = QStringLiteral("Default");

    // 5. Working-folder paths. The temporary folder is named "TEMP", the same
    // name as the folder created below, so that both agree on file systems
    // that tell case apart.
    sTempPath = sAppPath + QStringLiteral("TEMP/");
    sSQLPath = sAppPath + QStringLiteral("SQL/");
    sLogsPath = sAppPath + QStringLiteral("LOGS/");
    sPDFPath = sAppPath + QStringLiteral("PDF/");

    // 6. Receipt-printer control strings.
    sPrnBoldRevOn = Chars({0x1D, 0x42, 0x01, 0x1B, 0x45, 0x01});
    sPrnBoldOn = Chars({0x1B, 0x45, 0x01});
    sPrnBoldRevOff = Chars({0x1D, 0x42, 0x00, 0x1B, 0x45, 0x00});

    // 7.-9. Text buffers, lists and tables.
    Renew(cxmWork1, new TextBuffer);
    Renew(cxmWork2, new TextBuffer);
    Renew(memWork1, new TextBuffer);
    Renew(memSQL1, new TextBuffer);
    Renew(memSQL2, new TextBuffer);
    Renew(memWork2, new TextBuffer);
    Renew(slWork1, new StringList);
    Renew(slWork2, new StringList);
    Renew(slWork3, new StringList);
    Renew(grdFormList, NewTable({{"Form Title", 280}, {"Form Name", 100}, {"No. ", 90}}));
    Renew(grdCriteria1, NewTable({{"Selection Criteria", 280}, {"Value", 150}}));
    Renew(grdCriteria2, NewTable({{"Selection Criteria", 280}, {"Value", 150}}));
    Renew(grdCodeList, NewTable({{"Type", 100}, {"Code", 100}, {"Name", 350}}));

    // 10. Work strings.
    sWork.Fill(QString());

    // 11. Working folders, one level below the program folder; a folder that
    // cannot be created is skipped.
    for (const char *name : {"TEMP", "SQL", "LOGS", "PDF", "Upgrades", "Session"}) {
        const QString path = sAppPath + QLatin1String(name);
        if (!QFileInfo(path).isDir())
            QDir().mkdir(TrimText(path));
    }
    // A batch that a program which has ended had in flight becomes its
    // failed-batch file.
    KeepBatchesOfEndedPrograms();
}
