#pragma once
// Records every report the code under test shows, the "System Error" dialog
// and the error message box alike (the UI library's dialogs, which it
// installs), and closes it. It also notes whether the
// failed-batch file existed while the report was on screen.
#include "CMN001.h"
#include "ModalWatcher.h"
#include "ReportDialogs.h"

#include <QFileInfo>
#include <QMessageBox>

struct ShownReport {
    QString Kind;       // "dialog" or "box"
    QString ErrorNo;
    QString Message;    // as the dialog holds it: a CR before the caller's message
    QString PrgName;
    QString Routine;
    QString Comment;    // a CR before the pending comment
    bool FileExisted = false;
};

class ReportCapture {
public:
    explicit ReportCapture(QString watchedFile = QString())
        : m_file(std::move(watchedFile)),
          m_watcher([this](QWidget *w) { Take(w); })
    {
        InstallReportDialogs();
    }

    QList<ShownReport> Reports;

private:
    void Take(QWidget *w)
    {
        ShownReport r;
        r.FileExisted = !m_file.isEmpty() && QFileInfo::exists(m_file);
        if (auto *dlg = qobject_cast<TfrmCMN001 *>(w)) {
            r.Kind = QStringLiteral("dialog");
            r.ErrorNo = dlg->xErrorNo;
            r.Message = dlg->xMessage;
            r.PrgName = dlg->xPrgName;
            r.Routine = dlg->xRoutine;
            r.Comment = dlg->xComment;
        } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
            r.Kind = QStringLiteral("box");
            r.Message = box->text();
            r.ErrorNo = box->icon() == QMessageBox::Critical ? QStringLiteral("error") : QStringLiteral("other");
        } else {
            r.Kind = QStringLiteral("other");
        }
        Reports.append(r);
        w->close();
    }

    QString m_file;
    ModalWatcher m_watcher;
};
