#pragma once
// The "System Error" dialog: shows a report (message, comment, error number,
// program and routine names, log message and program version) until the user
// closes it with the Close button or Enter.
#include "platform/ui/AdvOfficeStatusBar.h"
#include "platform/ui/AdvPanel.h"
#include "ui_CMN001.h"

#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QTextEdit>
#include <memory>

// The components of the form (CMN001.ui, the fixed component names) are
// public members through its uic class.
class TfrmCMN001 : public QDialog, public Ui::TfrmCMN001 {
    Q_OBJECT
public:
    explicit TfrmCMN001(QWidget *owner = nullptr);
    ~TfrmCMN001() override;

    // Filled by the reporter before the showing; copied into the controls
    // when the dialog is shown.
    QString xMessage;
    QString xComment;
    QString xPrgName;
    QString xRoutine;
    QString xErrorNo;
    QString xLogMsg;
    QString xVersion;

    // The window's outer height (frame included). It is kept and applied
    // again whenever the window manager gives the window a new frame.
    void SetOuterHeight(int height);
    int OuterHeight() const;
    // The height of the frame the window manager has given the window
    // (title bar and borders); 0 without one.
    int FrameHeight() const;

public slots:
    void FormShow();
    void btnCloseClick();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyOuterHeight();

    int m_outerHeight = -1;
    int m_appliedFrame = -1;  // the frame height the outer height was applied with
};
