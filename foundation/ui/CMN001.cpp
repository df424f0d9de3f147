#include "CMN001.h"

#include "DataSYS.h"
#include "platform/text/TextUtil.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QAction>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QWindow>

namespace {

// The message memo lays out only the lines in view, so that a message of
// many thousand lines (every record of a large failed batch) shows at once.
// Its lines take the alignment of the document's text option.
void SetMemoText(QPlainTextEdit *memo, const QString &text, Qt::Alignment alignment)
{
    QTextOption option = memo->document()->defaultTextOption();
    option.setAlignment(alignment);
    memo->document()->setDefaultTextOption(option);
    memo->setPlainText(WithLineBreaks(text));
    memo->moveCursor(QTextCursor::Start);
}

void SetMemoText(QTextEdit *memo, const QString &text, Qt::Alignment alignment)
{
    memo->setPlainText(WithLineBreaks(text));
    QTextCursor cursor(memo->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(alignment);
    cursor.mergeBlockFormat(format);
    memo->moveCursor(QTextCursor::Start);
}

} // namespace

TfrmCMN001::TfrmCMN001(QWidget *owner) : QDialog(owner)
{
    InitFoundationResources();
    // A window without border icons: no system menu, no minimise or maximise
    // box (the window managers read both from the Motif hints that these
    // flags give; one that keeps its maximise for a window of fixed size
    // drops it). Set before the controls exist: set afterwards, the flags
    // re-parent the window and restyle every control. Centred on the screen
    // with its frame.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose, false);
    KeepCentredOnScreen(this);

    // The fonts are given in the faces this machine shows (FormFont): a
    // control given a Windows face would look it up at once, before the walk
    // below maps it, and search fontconfig's fallbacks for a face it lacks.
    const auto tahoma = [](int points, bool bold = false) {
        return FormFont(PlatformFont(QStringLiteral("Tahoma"), points, bold));
    };
    const auto tahomaPx = [](int height, bool bold = false) {
        return FormFont(PlatformFontPx(QStringLiteral("Tahoma"), height, bold));
    };
    const QFont plain = tahoma(8);
    setFont(plain);
    Image1->setPixmap(PngPicture(QStringLiteral(":/images/system_error.png")));

    if (sData)
        AdvPanel1->SetStyler(&sData->PanelStylerSilver);
    else
        AdvPanel1->SetColor(QColor(248, 250, 252));
    AdvPanel4->SetColor(QColor(58, 94, 164));

    edMessage->setFont(tahomaPx(-15, true));
    memComment->setFont(tahomaPx(-15));
    cxLabel1->setFont(tahomaPx(-13, true));
    for (QLabel *label : {lblCaptionErrorNo, lblCaptionPrgName, lblCaptionRoutine, lblCaptionLogMsg})
        label->setFont(plain);
    const QFont bold = tahoma(8, true);
    for (QLabel *label : {lblErrorNo, lblPrgName, lblRoutine, lblLogMsg}) {
        label->setFont(bold);
        label->setTextFormat(Qt::PlainText);
    }

    btnClose->setFont(FormFont(PlatformFont(QStringLiteral("Segoe UI"), 9)));
    if (sData)
        btnClose->setIcon(sData->MainImages.Icon(91));
    btnClose->setIconSize(QSize(16, 16));
    connect(btnClose, &QPushButton::clicked, this, &TfrmCMN001::btnCloseClick);

    // Status bar: the form's code, the version and the title, centred.
    StatusBar1->setFont(plain);
    if (sData)
        StatusBar1->SetStyler(&sData->StatusBarWhite);
    AddStatusPanel(StatusBar1, 80, TPanelLook::Dark, QStringLiteral("CMN001"));
    AddStatusPanel(StatusBar1, 150, TPanelLook::Light, QStringLiteral("Version : "));
    AddStatusPanel(StatusBar1, 100, TPanelLook::Dark, QStringLiteral("System Error"));

    // Every control in the form's fonts, mapped to the faces this machine has.
    ApplyFormFonts(this);

    // Enter closes the dialog from any of its controls.
    acClose->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    acClose->setShortcutContext(Qt::WindowShortcut);
    addAction(acClose);
    connect(acClose, &QAction::triggered, this, &TfrmCMN001::btnCloseClick);

    setFixedSize(559, 411);
}

TfrmCMN001::~TfrmCMN001() = default;

void TfrmCMN001::SetOuterHeight(int height)
{
    m_outerHeight = height;
    applyOuterHeight();
}

int TfrmCMN001::OuterHeight() const { return frameGeometry().height(); }

int TfrmCMN001::FrameHeight() const
{
    const QWindow *window = windowHandle();
    if (!window)
        return 0;
    const QMargins frame = window->frameMargins();
    return frame.top() + frame.bottom();
}

void TfrmCMN001::applyOuterHeight()
{
    if (m_outerHeight < 0)
        return;
    m_appliedFrame = FrameHeight();
    setFixedSize(width(), m_outerHeight - m_appliedFrame);
}

void TfrmCMN001::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        applyOuterHeight();
        FormShow();
    }
}

bool TfrmCMN001::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    // A window manager gives the window its frame after the window has been
    // shown: once the frame is known (or has changed), the outer height is
    // made what it should be (the window is centred again with its new
    // size). A window without a frame has it right from the start.
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
    case QEvent::UpdateRequest:
        if (isVisible() && m_outerHeight >= 0 && FrameHeight() != m_appliedFrame)
            applyOuterHeight();
        break;
    default:
        break;
    }
    return handled;
}

void TfrmCMN001::keyPressEvent(QKeyEvent *event)
{
    // The dialog has no Cancel button: Esc does not close it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmCMN001::FormShow()
{
    StatusBar1->Panel(1)->SetText(QStringLiteral("Version : ") + xVersion);
    SetMemoText(edMessage, xMessage, Qt::AlignHCenter);
    SetMemoText(memComment, xComment, Qt::AlignLeft);
    lblErrorNo->setText(xErrorNo);
    lblPrgName->setText(xPrgName);
    lblRoutine->setText(xRoutine);
    lblLogMsg->setText(xLogMsg);
}

void TfrmCMN001::btnCloseClick() { close(); }
