// The error reporter: shows a report in the "System Error" dialog.
#include "SysFuncGlobal.h"

#include "ReportHooks.h"

#include <QCoreApplication>

void sfg_ShowError(const QString &errorNo, const QString &message, const QString &prgName,
                   const QString &routine)
{
    sfg_ClearSlots(QString());

    QString shownMessage = message;
    // An errorNo such as "&42" looks up message 42. On a hit, sLastError replaces the caller's
    // text and the comment comes from the same row.
    if (errorNo.startsWith(QLatin1Char('&'))) {
        if (sfg_GetErrorMessage(StrToInt(errorNo.mid(1))))
            shownMessage = sLastError;
    }

    TErrorReport report;
    report.ErrorNo = errorNo;
    report.Message = QStringLiteral("\r") + shownMessage;
    report.Comment = QStringLiteral("\r") + sLastComment;
    report.Routine = routine;
    report.PrgName = prgName;
    report.Version = sPrgVersion;

    // The pending log text goes with this one report only and is then cleared.
    if (!IsBlank(sLogMessage)) {
        report.LogMsg = sLogMessage;
        sLogMessage.clear();
    }

    ShowErrorDialog(report);

    sLastError.clear();
    sLastComment.clear();
    QCoreApplication::processEvents();
}
