#pragma once
// Records every report the code under test makes, for the "System Error"
// dialog and the error message box alike, through the core's report handlers
// (ReportHooks.h): nothing is shown, and the handlers in place before come
// back when it ends. It also notes whether the failed-batch file existed when
// the report was made. How the UI library shows the reports is tested in
// tests/ui.
#include "ReportHooks.h"
#include "platform/text/TextUtil.h"

#include <QFileInfo>
#include <QList>

struct ShownReport {
    QString Kind;       // "dialog" or "box"
    QString ErrorNo;
    QString Message;    // the dialog's: a CR before the caller's message; the box's: as shown, CR as a line feed
    QString PrgName;
    QString Routine;
    QString Comment;    // a CR before the pending comment
    bool FileExisted = false;
};

class ReportCapture {
public:
    explicit ReportCapture(QString watchedFile = QString())
        : m_file(std::move(watchedFile)), m_before(ReportHandlers())
    {
        Current() = this;
        SetReportHandlers({&TakeDialog, &TakeBox});
    }
    ~ReportCapture()
    {
        SetReportHandlers(m_before);
        Current() = nullptr;
    }
    ReportCapture(const ReportCapture &) = delete;
    ReportCapture &operator=(const ReportCapture &) = delete;

    QList<ShownReport> Reports;

private:
    static ReportCapture *&Current()
    {
        static ReportCapture *capture = nullptr;
        return capture;
    }

    ShownReport &Add(const QString &kind)
    {
        ShownReport r;
        r.Kind = kind;
        r.FileExisted = !m_file.isEmpty() && QFileInfo::exists(m_file);
        Reports.append(r);
        return Reports.last();
    }

    static void TakeDialog(const TErrorReport &report)
    {
        ShownReport &r = Current()->Add(QStringLiteral("dialog"));
        r.ErrorNo = report.ErrorNo;
        r.Message = report.Message;
        r.PrgName = report.PrgName;
        r.Routine = report.Routine;
        r.Comment = report.Comment;
    }

    static void TakeBox(const QString &text)
    {
        ShownReport &r = Current()->Add(QStringLiteral("box"));
        r.Message = WithLineBreaks(text);
        r.ErrorNo = QStringLiteral("error");   // the error box is the only box the core shows
    }

    QString m_file;
    TReportHandlers m_before;
};
