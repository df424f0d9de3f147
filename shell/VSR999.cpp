#include "VSR999.h"

#include "platform/ui/AdvControls.h"
#include "Application.h"
#include "platform/ui/AdvOfficeStatusBar.h"
#include "Credentials.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ImageList.h"
#include "DataSYS.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/WindowPlacement.h"
#include "SysFuncGlobal.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>

TfrmVSR999::TfrmVSR999(QWidget *owner) : QDialog(owner)
{
    InitShellResources();
    // The platform's default frame: sizeable, with the window menu and the
    // minimise and maximise buttons. Set before the controls exist: set
    // afterwards, the flags re-parent the window and restyle every control.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setupUi(this);
    setObjectName(QStringLiteral("frmVSR999"));
    setAttribute(Qt::WA_DeleteOnClose, false);  // freed by the routine that shows it
    setModal(true);
    KeepCentredOnScreen(this);
    imgMain->setPixmap(PngPicture(QStringLiteral(":/shell/login-background.png")));
    imgVelorin->setPixmap(PngPicture(QStringLiteral(":/shell/logo.png")));
    btnOK->setIcon(QIcon(PngPicture(QStringLiteral(":/shell/ok.png"))));
    btnCancel->setIcon(QIcon(PngPicture(QStringLiteral(":/shell/cancel.png"))));
    // The background picture keeps its design size, centred in the panel
    // however large the window is made.
    imgMain->setPixmap(imgMain->pixmap().scaled(imgMain->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    imgMain->setScaledContents(false);
    if (sData) {
        AdvPanel1->SetStyler(&sData->PanelStylerWhite);
        StatusBar1->SetStyler(&sData->StatusBarWhite);
    }
    // The status bar draws its panels in the forms' Tahoma 8 pt.
    StatusBar1->setFont(PlatformFont(QStringLiteral("Tahoma"), 8));
    ApplyFormFonts(this);
    // The labels size themselves to their text.
    Label1->adjustSize();
    Label2->adjustSize();

    AddStatusPanel(StatusBar1, 65, TPanelLook::Dark, QStringLiteral("VSR999"));
    AddStatusPanel(StatusBar1, 220, TPanelLook::Light, QStringLiteral("Velorin Server Registry"));
    AddStatusPanel(StatusBar1, 115, TPanelLook::Light, QString());  // the version, when shown

    connect(StatusBar1, &TAdvOfficeStatusBar::DrawPanel, this,
            [this](TAdvOfficeStatusBar *bar, TAdvOfficeStatusPanel *panel, const QRect &rect, QPainter *) {
                StatusBar1DrawPanel(bar, panel, rect);
            });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(btnOK); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(btnCancel); });
    connect(edUserCode, &TEdit::KeyPress, this, [this](QChar key) { edUserCodeKeyPress(edUserCode, key); });
    connect(edUserPswd, &TEdit::KeyPress, this, [this](QChar key) { edUserPswdKeyPress(edUserPswd, key); });
    connect(edUserPswd, &TEdit::Exit, this, [this] { edUserPswdExit(edUserPswd); });

    // The credentials are read anew for every sign-in, before the first OK
    // step. A store that cannot be trusted signs no one in; the user is told
    // why before the dialog shows.
    TCredentialStore::Reload();
    const QString problem = TCredentialStore::CurrentError();
    if (!problem.isEmpty())
        MessageDlg(QStringLiteral("The sign-in credentials cannot be used, so no one can sign in.\n\n") + problem,
                   TMsgDlgType::mtError, QMessageBox::Ok);
}

TfrmVSR999::~TfrmVSR999() = default;

void TfrmVSR999::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow(this);
}

void TfrmVSR999::keyPressEvent(QKeyEvent *event)
{
    // Neither button is the dialog's default or cancel button: Esc and Enter
    // do nothing here.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TfrmVSR999::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The status bar keeps the bottom at its height; the panel fills the area
    // above it, and its background picture the panel inside its bevel. The
    // other controls keep their places on the panel.
    const int barHeight = StatusBar1->height();
    const QSize area = event->size();
    StatusBar1->setGeometry(0, area.height() - barHeight, area.width(), barHeight);
    AdvPanel1->setGeometry(0, 0, area.width(), area.height() - barHeight);
    imgMain->setGeometry(2, 2, AdvPanel1->width() - 4, AdvPanel1->height() - 4);
}

void TfrmVSR999::FormShow(QObject *)
{
    xReturn = QStringLiteral("START");
    StatusBar1->Panel(2)->SetText(QStringLiteral("Version : ") + sPrgVersion);
    edUserCode->setFocus();
}

void TfrmVSR999::StatusBar1DrawPanel(TAdvOfficeStatusBar *, TAdvOfficeStatusPanel *Panel, const QRect &Rect)
{
    sfg_DrawStatusPanel(StatusBar1, Panel, Rect);
}

void TfrmVSR999::NextControl()
{
    // Forward to the next control that takes the focus, wrapping round.
    focusNextChild();
}

void TfrmVSR999::edUserCodeKeyPress(QObject *, QChar &Key)
{
    if (Key == QChar(13))
        NextControl();
}

void TfrmVSR999::edUserPswdKeyPress(QObject *, QChar &Key)
{
    if (Key == QChar(13))
        NextControl();
}

void TfrmVSR999::edUserPswdExit(QObject *)
{
    if (!IsBlank(edUserPswd->text()))
        btnOKClick(edUserPswd);
}

void TfrmVSR999::btnCancelClick(QObject *)
{
    close();
}

void TfrmVSR999::btnOKClick(QObject *)
{
    sfg_ClearStatusMsg(StatusBar1, 1);

    const TCredentialStore &credentials = TCredentialStore::Current();
    const QString code = edUserCode->text();
    if (!credentials.HasUser(code)) {
        sfg_ShowStatusMsg(QStringLiteral("Error"), QStringLiteral("User Code Invalid"), StatusBar1, 1);
        edUserCode->setFocus();
        return;
    }
    // The password is checked against the stored hash of the user's password.
    if (!credentials.VerifyPassword(code, edUserPswd->text())) {
        sfg_ShowStatusMsg(QStringLiteral("Error"), QStringLiteral("Password Invalid"), StatusBar1, 1);
        edUserPswd->setFocus();
        return;
    }
    sUserCode = code;
    sLoginUser = code;
    xReturn = QStringLiteral("OK");
    close();
}
