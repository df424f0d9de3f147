/*
 * Keeps the one handler pair that every failure report passes through. The pair starts as two
 * writers to Qt's warning stream, and SetReportHandlers can replace it at any time. After that,
 * ShowErrorDialog and ShowErrorBox call whichever pair is installed.
 */
#include "ReportHooks.h"

#include "platform/text/TextUtil.h"

#include <QDebug>

namespace {
// A report written as one paragraph a line.
QString Lines(const QString &text)
{
    return WithLineBreaks(text).trimmed();
}

void WriteErrorDialog(const TErrorReport &report)
{
    // Fills %1 to %6 from six fields. The outer trimmed drops the trailing newline that an empty
    // comment would leave.
    qWarning().noquote() << QStringLiteral("System Error %1 (%2, %3, version %4):\n%5\n%6")
                                .arg(report.ErrorNo, report.PrgName, report.Routine, report.Version,
                                     Lines(report.Message), Lines(report.Comment))
                                .trimmed();
}

void WriteErrorBox(const QString &text)
{
    qWarning().noquote() << QStringLiteral("Error: ") + Lines(text);
}

TReportHandlers handlers{&WriteErrorDialog, &WriteErrorBox};
} // namespace

void SetReportHandlers(const TReportHandlers &replacement) { handlers = replacement; }

const TReportHandlers &ReportHandlers() { return handlers; }

void ShowErrorDialog(const TErrorReport &report) { handlers.ErrorDialog(report); }

void ShowErrorBox(const QString &text) { handlers.ErrorBox(text); }
