#pragma once
// The sign-in dialog: a user code and a password, checked against the
// configured sign-in credentials. The outcome is handed back in xReturn:
// "START" from its showing on, "OK" after a successful sign-in.
#include "platform/ui/AdvControls.h"
#include "platform/ui/AdvOfficeStatusBar.h"
#include "platform/ui/AdvPanel.h"
#include "ui_VSR999.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <memory>

class QRect;
class TAdvOfficeStatusPanel;

// The components of the form (VSR999.ui, the fixed component names) are
// public members through its uic class.
class TfrmVSR999 : public QDialog, public Ui::TfrmVSR999 {
    Q_OBJECT
public:
    explicit TfrmVSR999(QWidget *owner = nullptr);
    ~TfrmVSR999() override;

    QString xReturn;

    // Event handlers.
    void FormShow(QObject *Sender);
    void StatusBar1DrawPanel(TAdvOfficeStatusBar *StatusBar, TAdvOfficeStatusPanel *Panel, const QRect &Rect);
    void btnCancelClick(QObject *Sender);
    void edUserCodeKeyPress(QObject *Sender, QChar &Key);
    void edUserPswdKeyPress(QObject *Sender, QChar &Key);
    void edUserPswdExit(QObject *Sender);
    void btnOKClick(QObject *Sender);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void NextControl();
};
