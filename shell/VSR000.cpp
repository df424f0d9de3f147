#include "VSR000.h"

#include "platform/ui/AdvControls.h"
#include "Application.h"
#include "platform/ui/AdvOfficeStatusBar.h"
#include "Credentials.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ImageList.h"
#include "DataCMN.h"
#include "DataMST.h"
#include "DataSYS.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ModalForm.h"
#include "platform/ui/WindowPlacement.h"
#include "platform/os/RegionalSettings.h"
#include "SysFuncGlobal.h"
#include "platform/ui/SystemMenu.h"
#include "SignInWait.h"
#include "VSR999.h"

#include <QCloseEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QTabBar>
#include <QTextBlockFormat>
#include <QTextCursor>

#include <memory>

TfrmVSR000 *frmVSR000 = nullptr;

TfrmVSR000::TfrmVSR000(QWidget *parent) : QWidget(parent)
{
    InitShellResources();
    // The flags before the controls exist: set afterwards, they re-parent the
    // window and so go through every control again.
    setWindowFlags(Qt::Window);
    setupUi(this);
    setObjectName(QStringLiteral("frmVSR000"));
    Image1->setPixmap(PngPicture(QStringLiteral(":/shell/logo.png")));
    btnConnectCommon->setIcon(QIcon(PngPicture(QStringLiteral(":/shell/connect.png"))));
    KeepCentredOnScreen(this);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The status bar draws its panels in the forms' Tahoma 8 pt. The form
    // fonts and the shared styles come with the window's look (ApplyLook).
    StatusBar1->setFont(PlatformFont(QStringLiteral("Tahoma"), 8));

    // The pager and its tab are not tab stops: Tab and Enter go round the fields.
    pgMain->tabBar()->setFocusPolicy(Qt::NoFocus);

    // Title note, centred.
    QTextCursor all(memTitle->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignCenter);
    all.mergeBlockFormat(centred);

    // Status bar: the form code, message panel 1 and the version panel.
    AddStatusPanel(StatusBar1, 70, TPanelLook::Dark, QStringLiteral("VSR000"));
    AddStatusPanel(StatusBar1, 550, TPanelLook::Light,
                   QStringLiteral("Velorin Server Registry - server database connection settings"));
    AddStatusPanel(StatusBar1, 130, TPanelLook::Dark, QStringLiteral("Version : 99.99.99"));  // fixed text

    // The connection group's start state: user code and password hidden,
    // the connect button hidden, both labels hidden.
    edCommonUser->hide();
    edCommonPswd->hide();
    btnConnectCommon->hide();
    lblCommonConnect->hide();
    lblMaster->hide();

    addAction(acExit);
    addAction(acConnectCommon);
    addAction(acTabView);
    for (QAction *a : {acExit, acConnectCommon, acTabView})
        a->setShortcutContext(Qt::WindowShortcut);

    connect(StatusBar1, &TAdvOfficeStatusBar::DrawPanel, this,
            [this](TAdvOfficeStatusBar *bar, TAdvOfficeStatusPanel *panel, const QRect &rect, QPainter *) {
                StatusBar1DrawPanel(bar, panel, rect);
            });
    connect(dxExit, &QToolButton::clicked, this, [this] { dxExitClick(dxExit); });
    connect(acExit, &QAction::triggered, this, [this] { dxExitClick(acExit); });
    connect(acConnectCommon, &QAction::triggered, this, [this] { btnConnectCommonClick(acConnectCommon); });
    connect(btnConnectCommon, &QPushButton::clicked, this, [this] { btnConnectCommonClick(btnConnectCommon); });
    connect(acTabView, &QAction::triggered, this, [this] { acTabViewExecute(acTabView); });
    connect(edCommonDBName, &TEdit::Exit, this, [this] { edCommonDBNameExit(edCommonDBName); });

    // The window menu: opened from the title panel (and Alt+Space); every
    // chosen entry comes to SysMenuCommand.
    TSystemMenu *menu = GetSystemMenu(this, false);
    menu->OpenOnRightClick(pnlTitle);
    connect(menu, &TSystemMenu::Command, this, &TfrmVSR000::SysMenuCommand);

    FormCreate(this);
}

TfrmVSR000::~TfrmVSR000() = default;

// ---- Creation, showing and closing -------------------------------------------

void TfrmVSR000::FormCreate(QObject *)
{
    TSystemMenu *menu = GetSystemMenu(this, false);
    menu->AppendMenu(MF_SEPARATOR, 0, QString());
    menu->AppendMenu(MF_STRING, SC_SYSMODE, QStringLiteral("System Mode"));
    menu->AppendMenu(MF_SEPARATOR, 0, QString());
    menu->AppendMenu(MF_STRING, SC_SYSVIEW, QStringLiteral("System View"));
}

void TfrmVSR000::ApplyLook()
{
    if (m_lookApplied)
        return;
    m_lookApplied = true;
    // The window names the stylers and image lists of the shared styles
    // module, which the program creates after the window.
    if (sData) {
        pnlTitle->SetStyler(&sData->PanelStylerWhite);
        StatusBar1->SetStyler(&sData->StatusBarWhite);
        pgMain->SetStyler(&sData->PageStylerWhite);
        dxOptions->setIcon(sData->Images24x24.Icon(0));
        dxExit->setIcon(sData->KeyBoardBlue.Icon(8));
    }
    // The form fonts, after the stylers: the controls on a styled panel
    // follow the styler's font.
    ApplyFormFonts(this);
}

void TfrmVSR000::setVisible(bool visible)
{
    // The show handler runs once, while the window is being shown and before
    // it becomes visible; when it closes the window, the window never shows.
    if (visible && !m_showDone) {
        m_showDone = true;
        FormShow(this);
        if (m_closed)
            return;
    }
    if (visible)
        ApplyLook();
    QWidget::setVisible(visible);
}

void TfrmVSR000::FormShow(QObject *)
{
    // 1. The user's regional date and time formats (kept beyond this program).
    SetLocaleInfo(GetSystemDefaultLCID(), LOCALE_SDATE, QStringLiteral("/"));
    SetLocaleInfo(GetSystemDefaultLCID(), LOCALE_SSHORTDATE, QStringLiteral("yyyy/MM/dd"));
    SetLocaleInfo(GetSystemDefaultLCID(), LOCALE_STIMEFORMAT, QStringLiteral("HH:mm:ss"));

    // 2. The process's own date format.
    FormatSettings.DateSeparator = QLatin1Char('/');
    FormatSettings.ShortDateFormat = QStringLiteral("yyyy/mm/dd");

    // 3. The one page, its tab hidden.
    pgMain->setCurrentWidget(pgPage0);
    SetPageTabVisible(false);

    // 4. The application-wide state.
    sfg_InitGlobals();

    // 5. Sign-in; without it the program ends.
    if (!RunLogin()) {
        close();
        return;
    }

    // 6. The connect command waits for the settings or the user.
    btnConnectCommon->hide();
    acConnectCommon->setEnabled(false);

    // 7. The machine settings and the connection at start.
    if (!sfg_ReadMachineSettings())
        return;
    edCommonHost->setText(sCommonHost);
    edCommonUser->setText(sCommonUser);
    edCommonPswd->setText(sCommonPswd);
    edCommonDBName->setText(sCommonDBName);
    if (IsBlank(sCommonDBName))
        return;

    // The connection at start is the connect request itself.
    btnConnectCommonClick(this);
}

void TfrmVSR000::FormClose(QObject *, TCloseAction &Action)
{
    Action = TCloseAction::caFree;
}

void TfrmVSR000::closeEvent(QCloseEvent *event)
{
    TCloseAction action = TCloseAction::caHide;
    FormClose(this, action);
    // Free: the program's entry frees the window once the message loop ends.
    event->accept();
    if (!m_closed) {
        m_closed = true;
        emit Closed();
    }
}

void TfrmVSR000::StatusBar1DrawPanel(TAdvOfficeStatusBar *, TAdvOfficeStatusPanel *Panel, const QRect &Rect)
{
    sfg_DrawStatusPanel(StatusBar1, Panel, Rect);
}

void TfrmVSR000::dxExitClick(QObject *)
{
    if (MessageDlg(QStringLiteral("Exit the Velorin Server Registry utility?"), TMsgDlgType::mtConfirmation,
                   QMessageBox::Yes | QMessageBox::No, this)
        == QMessageBox::No)
        return;
    close();
}

// ---- Page tab ----------------------------------------------------------------------

bool TfrmVSR000::PageTabVisible() const
{
    return !pgMain->tabBar()->isHidden();
}

void TfrmVSR000::SetPageTabVisible(bool visible)
{
    pgMain->tabBar()->setVisible(visible);
}

void TfrmVSR000::acTabViewExecute(QObject *)
{
    SetPageTabVisible(!PageTabVisible());
}

// ---- Sign-in -------------------------------------------------------------------------

bool TfrmVSR000::RunLogin()
{
    // The dialog has no owner; it is freed right after its result is copied,
    // also when an exception ends its showing.
    // The window's look is not needed before the dialog shows: it is applied
    // while the dialog waits for the user, or here once the dialog is done,
    // before anything of the window is measured or shown.
    auto dialog = std::make_unique<TfrmVSR999>(nullptr);
    WhileSignInWaits(dialog.get(), [self = QPointer<TfrmVSR000>(this)] {
        if (self)
            self->ApplyLook();
    });
    ShowModal(dialog.get());
    const QString result = dialog->xReturn;
    dialog.reset();
    // Pictures read by PngPicture stay in the pixmap cache after the label
    // showing them is gone: the sign-in's background (a quarter of a
    // megabyte) would be kept for the whole run. Pictures still shown are
    // held by their widgets and drawn the same.
    QPixmapCache::clear();
    if (result != QLatin1String("OK"))
        return false;
    ApplyLook();
    return true;
}

// ---- Connection group ------------------------------------------------------------------

void TfrmVSR000::ShowConnectCommand()
{
    btnConnectCommon->show();
    acConnectCommon->setEnabled(true);
}

void TfrmVSR000::btnConnectCommonClick(QObject *)
{
    // The steps dispatch waiting input while they run (status messages, the
    // cursor, the error dialog), so a second F9 or click can arrive in the
    // middle of a request. Such a request is refused: one request at a time.
    if (m_connecting)
        return;
    m_connecting = true;
    const auto done = qScopeGuard([this] { m_connecting = false; });
    if (ConnectCommon() && ConnectMaster())
        ShowConnectCommand();
}

bool TfrmVSR000::CommonDetailsEntered()
{
    sfg_ClearStatusMsg(StatusBar1, 1);
    if (IsBlank(edCommonHost->text()) || IsBlank(edCommonDBName->text())) {
        sfg_ShowStatusMsg(QStringLiteral("Error"), QStringLiteral("Common Database Details not Entered"), StatusBar1, 1);
        return false;
    }
    return true;
}

void TfrmVSR000::TakeCommonFields(const QString &dbName)
{
    sCommonHost = edCommonHost->text();
    sCommonDBName = dbName;
    sCommonUser = edCommonUser->text();
    sCommonPswd = edCommonPswd->text();
}

bool TfrmVSR000::ConnectCommon()
{
    if (!CommonDetailsEntered())
        return false;
    TakeCommonFields(edCommonDBName->text());
    sfg_SetCursor(QStringLiteral("SQL"));
    const bool ok = cData->ConnectDB_Common();
    if (ok) {
        lblCommonConnect->setText(QStringLiteral(">> Connected to : ") + edCommonDBName->text());
        lblCommonConnect->adjustSize();
        lblCommonConnect->show();
    }
    sfg_SetCursor(QStringLiteral("RESET"));
    return ok;
}

bool TfrmVSR000::ConnectMaster()
{
    if (!CommonDetailsEntered())
        return false;
    TakeCommonFields(QStringLiteral("master"));
    sfg_SetCursor(QStringLiteral("SQL"));
    const bool ok = mData->ConnectDB_MST(sDefConnector, sCommonHost, sCommonDBName, sCommonUser, sCommonPswd);
    if (ok)
        lblMaster->show();
    sfg_SetCursor(QStringLiteral("RESET"));
    return ok;
}

void TfrmVSR000::edCommonDBNameExit(QObject *)
{
    if (!edCommonHost->text().isEmpty() && !edCommonUser->text().isEmpty() && !edCommonDBName->text().isEmpty())
        ShowConnectCommand();
}

// ---- Window-menu view modes ----------------------------------------------------------

void TfrmVSR000::SysMenuCommand(unsigned CmdType)
{
    // No configured administrator means nobody: an empty user code never matches.
    const QString admin = TCredentialStore::Current().AdminUser();
    if (admin.isEmpty()) {
        DefaultSysCommand(this, CmdType);
        return;
    }
    if (CmdType == SC_SYSMODE && sLoginUser == admin)
        SetViewMode(QStringLiteral("SYS"));
    if (CmdType == SC_SYSVIEW && sLoginUser == admin)
        SetViewMode(QStringLiteral("VIEW"));
    DefaultSysCommand(this, CmdType);
}

bool TfrmVSR000::SetViewMode(const QString &Mode)
{
    const QChar mask(QLatin1Char('#'));
    if (Mode == QLatin1String("SYS")) {
        edCommonUser->SetPasswordChar(mask);
        edCommonPswd->SetPasswordChar(mask);
        const bool show = edCommonUser->isHidden();
        edCommonUser->setVisible(show);
        edCommonPswd->setVisible(show);
    } else if (Mode == QLatin1String("VIEW")) {
        const QChar next = edCommonUser->PasswordChar() == mask ? QChar() : mask;
        edCommonUser->SetPasswordChar(next);
        edCommonPswd->SetPasswordChar(next);
    }
    return true;
}
