#pragma once
// The dialogs through which the core's reports reach the user: the "System
// Error" dialog (TfrmCMN001) and the error message box. A program with
// windows installs them once at start, before the first report.
void InstallReportDialogs();
