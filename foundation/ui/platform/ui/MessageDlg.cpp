#include "platform/ui/MessageDlg.h"

#include "platform/text/TextUtil.h"
#include "platform/ui/Fonts.h"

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
    box.setWindowModality(Qt::ApplicationModal);
    // The platform's message font, whatever fonts the machine has besides.
    box.setFont(PlatformFont(QStringLiteral("Segoe UI"), 9));
    ApplyFormFonts(&box);
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    return clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
}
