#pragma once
// The "System Error" dialog: shows a report (message, comment, error number,
// program and routine names, log message and program version) until the user
// closes it with the Close button or Enter.
#include "platform/ui/AdvOfficeStatusBar.h"
#include "platform/ui/AdvPanel.h"

#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTextEdit>
#include <memory>

namespace Ui {
class TfrmCMN001;
}

class TfrmCMN001 : public QDialog {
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

    // The components of the form.
    QLabel *Image1 = nullptr;
    TAdvOfficeStatusBar *StatusBar1 = nullptr;
    TAdvPanel *AdvPanel4 = nullptr;
    QPushButton *btnClose = nullptr;
    TAdvPanel *AdvPanel1 = nullptr;
    QTextEdit *edMessage = nullptr;
    QFrame *pnlCodes = nullptr;
    QLabel *lblErrorNo = nullptr;
    QLabel *lblPrgName = nullptr;
    QLabel *lblRoutine = nullptr;
    QLabel *lblLogMsg = nullptr;
    QFrame *pnlComments = nullptr;
    QLabel *cxLabel1 = nullptr;
    QTextEdit *memComment = nullptr;
    QAction *acClose = nullptr;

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
    void placeWindow();

    std::unique_ptr<Ui::TfrmCMN001> ui;
    int m_outerHeight = -1;
    int m_appliedFrame = -1;  // the frame height the outer height was applied with
};
