#pragma once
// The main window of the utility: title panel, status bar, the page "Main
// Settings" with the server database connection group, the navigation bar
// with "Exit", and the actions Esc (exit), F9 (connect) and Ctrl+F12 (page
// tab). Its show handler does the start-up work: the regional and process date
// formats, the application-wide state, the sign-in, the machine settings and
// the connection at start.
#include "platform/ui/AdvControls.h"
#include "platform/ui/AdvOfficePager.h"
#include "platform/ui/AdvOfficeStatusBar.h"
#include "platform/ui/AdvPanel.h"
#include "ui_VSR000.h"

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>
#include <memory>

class QRect;
class TAdvOfficeStatusPanel;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// The components of the form (VSR000.ui, the fixed component names) are
// public members through its uic class.
class TfrmVSR000 : public QWidget, public Ui::TfrmVSR000 {
    Q_OBJECT
public:
    // The window-menu commands that the window appends.
    static constexpr unsigned SC_SYSMODE = 1025;  // "System Mode"
    static constexpr unsigned SC_SYSVIEW = 1026;  // "System View"

    explicit TfrmVSR000(QWidget *parent = nullptr);
    ~TfrmVSR000() override;

    // Event handlers.
    void FormCreate(QObject *Sender);
    void FormShow(QObject *Sender);
    void FormClose(QObject *Sender, TCloseAction &Action);
    void StatusBar1DrawPanel(TAdvOfficeStatusBar *StatusBar, TAdvOfficeStatusPanel *Panel, const QRect &Rect);
    void dxExitClick(QObject *Sender);
    void acTabViewExecute(QObject *Sender);
    void btnConnectCommonClick(QObject *Sender);
    void edCommonDBNameExit(QObject *Sender);
    // The window-menu command handler: every chosen entry, standard ones included.
    void SysMenuCommand(unsigned CmdType);

    // Whether the tab of the page "Main Settings" is shown.
    bool PageTabVisible() const;
    // Whether the window has been closed (closing the main window ends the program).
    bool IsClosed() const { return m_closed; }

    void setVisible(bool visible) override;

signals:
    // The window has closed: the message loop ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent *event) override;

    bool RunLogin();
    bool ConnectCommon();
    bool ConnectMaster();
    bool SetViewMode(const QString &Mode);

private:
    void SetPageTabVisible(bool visible);
    // The window's look: the shared styles (stylers, pictures) and the form
    // fonts. Applied once, before anything of the window is measured or
    // shown; it is the same whenever it runs.
    void ApplyLook();
    // Clears message panel 1 and checks that host and database name are not
    // blank; shows the error message when they are.
    bool CommonDetailsEntered();
    // The host, user code and password fields into the common connection's
    // globals, with this database name.
    void TakeCommonFields(const QString &dbName);
    void ShowConnectCommand();

    bool m_showDone = false;
    bool m_lookApplied = false;
    bool m_closed = false;
    bool m_connecting = false;

};

// The main window, set when the program creates it.
extern TfrmVSR000 *frmVSR000;
