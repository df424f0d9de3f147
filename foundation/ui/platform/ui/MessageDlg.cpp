#include "platform/ui/MessageDlg.h"

#include "platform/text/TextUtil.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ModalForm.h"
#include "platform/ui/WindowPlacement.h"

#include <QAbstractButton>
#include <QApplication>

QMessageBox::StandardButton MessageDlg(const QString &text, TMsgDlgType type,
                                       QMessageBox::StandardButtons buttons, QWidget *parent)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    switch (type) {
    case TMsgDlgType::mtWarning:      icon = QMessageBox::Warning;     caption = QStringLiteral("Warning"); break;
    case TMsgDlgType::mtError:        icon = QMessageBox::Critical;    caption = QStringLiteral("Error"); break;
    case TMsgDlgType::mtInformation:  icon = QMessageBox::Information; caption = QStringLiteral("Information"); break;
    case TMsgDlgType::mtConfirmation: icon = QMessageBox::Question;    caption = QStringLiteral("Confirm"); break;
    }
    QMessageBox box(icon, caption, WithLineBreaks(text), buttons, parent);
    // A message window: a caption, the window menu and the close button,
    // neither minimise nor maximise; centred on the screen.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                       | Qt::WindowCloseButtonHint);
    KeepCentredOnScreen(&box);
    // The platform's message font, whatever fonts the machine has besides.
    box.setFont(PlatformFont(QStringLiteral("Segoe UI"), 9));
    ApplyFormFonts(&box);
    // Only a pressed button (a click, its key, Esc for the box's escape
    // button) is an answer; closing the window from its frame (the close
    // button, Alt+F4) answers nothing.
    QAbstractButton *pressed = nullptr;
    QObject::connect(&box, &QMessageBox::buttonClicked, &box, [&pressed](QAbstractButton *b) { pressed = b; });
    ShowModal(&box);
    return pressed ? box.standardButton(pressed) : QMessageBox::NoButton;
}
