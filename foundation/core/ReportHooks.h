#pragma once
// How the core's failure reports reach the user. The core decides what a
// report says; the UI library shows it, in the "System Error" dialog or in an
// error message box, once it has installed its dialogs (InstallReportDialogs,
// ReportDialogs.h). Until then, and in programs without the UI library, each
// report is written to the standard error stream.
#include <QString>

// What the "System Error" dialog shows, as sfg_ShowError prepares it.
struct TErrorReport {
    QString ErrorNo;
    QString Message;   // a CR before the message
    QString Comment;   // a CR before the pending comment
    QString Routine;
    QString PrgName;
    QString Version;
    QString LogMsg;
};

struct TReportHandlers {
    // Shows the report modally; returns once it has been closed.
    void (*ErrorDialog)(const TErrorReport &report);
    // Shows an error message box with one OK button; returns once it has been closed.
    void (*ErrorBox)(const QString &text);
};

// Replaces the handlers (set once at start; tests put their own in).
void SetReportHandlers(const TReportHandlers &handlers);
const TReportHandlers &ReportHandlers();

// The two kinds of report, through the handlers in place.
void ShowErrorDialog(const TErrorReport &report);
void ShowErrorBox(const QString &text);
