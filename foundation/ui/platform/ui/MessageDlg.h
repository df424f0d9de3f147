#pragma once
// Modal message boxes of the platform: an error box with one OK button and a
// question box with Yes and No.
#include <QMessageBox>
#include <QString>

class QWidget;

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// Shows a modal message box and returns the button that closed it
// (QMessageBox::NoButton when it was closed otherwise: from its frame, by
// Alt+F4). The box is centred on the screen and has no minimise or maximise.
QMessageBox::StandardButton MessageDlg(const QString &text, TMsgDlgType type,
                                       QMessageBox::StandardButtons buttons,
                                       QWidget *parent = nullptr);
