/*
 * Routes the core's reports to the user. InstallReportDialogs registers two handlers through
 * SetReportHandlers: one fills a TfrmCMN001 form from a report and shows it modally, and the other
 * shows a text in an error message box.
 */
#include "ReportDialogs.h"

#include "CMN001.h"
#include "ReportHooks.h"
#include "platform/text/TextUtil.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ModalForm.h"

#include <memory>

namespace {
void ShowSystemErrorDialog(const TErrorReport &report)
{
    // Freed however the showing ends.
    auto dialog = std::make_unique<TfrmCMN001>(nullptr);
    dialog->xErrorNo = report.ErrorNo;
    dialog->xMessage = report.Message;
    dialog->xComment = report.Comment;
    dialog->xRoutine = report.Routine;
    dialog->xPrgName = report.PrgName;
    dialog->xVersion = report.Version;
    dialog->xLogMsg = report.LogMsg;

    // A report without a comment hides the comments panel and shrinks the form to an outer height
    // of 320 pixels.
    if (IsBlank(report.Comment)) {
        dialog->pnlComments->hide();
        dialog->SetOuterHeight(320);
    }

    ShowModal(dialog.get());
}

void ShowErrorMessageBox(const QString &text)
{
    MessageDlg(text, TMsgDlgType::mtError, QMessageBox::Ok);
}
} // namespace

void InstallReportDialogs()
{
    SetReportHandlers({&ShowSystemErrorDialog, &ShowErrorMessageBox});
}
