#include "AdvControls.h"

#include "platform/ui/Fonts.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QValidator>

namespace {

// Turns typed letters into capitals.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

// ---- TEdit -------------------------------------------------------------------

TEdit::TEdit(QWidget *parent) : QLineEdit(parent)
{
    UpdateStyle();
}

void TEdit::SetUpperCase(bool upper)
{
    m_upper = upper;
    setValidator(upper ? new UpperCaseValidator(this) : nullptr);
    if (upper)
        setText(text().toUpper());
}

void TEdit::SetPasswordChar(QChar c)
{
    m_passwordChar = c;
    setEchoMode(c.isNull() ? QLineEdit::Normal : QLineEdit::Password);
    UpdateStyle();
}

void TEdit::UpdateStyle()
{
    QString style;
    if (!m_passwordChar.isNull())
        style += QStringLiteral("TEdit { lineedit-password-character: %1; }").arg(m_passwordChar.unicode());
    style += ExtraStyle();
    setStyleSheet(style);
}

bool TEdit::event(QEvent *event)
{
    const bool handled = QLineEdit::event(event);
    // The mask character comes from the edit's style sheet, which a style
    // sheet style reads only once the edit is polished: a mask set on an
    // edit not yet shown takes effect when it is.
    if (event->type() == QEvent::Polish && !m_passwordChar.isNull()) {
        QEvent restyled(QEvent::StyleChange);
        QLineEdit::changeEvent(&restyled);
    }
    return handled;
}

void TEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Only a move of the focus to another control of the window is an exit;
    // the window losing the activation or a popup opening is not.
    const Qt::FocusReason r = event->reason();
    if (r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason && r != Qt::MenuBarFocusReason)
        emit Exit();
}

void TEdit::keyPressEvent(QKeyEvent *event)
{
    const QString t = event->text();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit KeyPress(QChar(13));
    else if (t.size() == 1)
        emit KeyPress(t.at(0));
    QLineEdit::keyPressEvent(event);
}

// ---- TAdvEdit ------------------------------------------------------------------

TAdvEdit::TAdvEdit(QWidget *parent) : TEdit(parent)
{
}

QString TAdvEdit::LabelCaption() const
{
    return m_label ? m_label->text() : QString();
}

void TAdvEdit::SetLabelCaption(const QString &caption)
{
    if (!m_label) {
        m_label = new QLabel(parentWidget());
        m_label->setObjectName(objectName() + QStringLiteral("Label"));
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The label keeps its place beside the edit when it shows and when
        // its font changes.
        m_label->installEventFilter(this);
        if (isHidden())
            m_label->hide();
    }
    m_label->setText(caption);
    PlaceLabel();
}

void TAdvEdit::SetFocusColor(const QColor &c)
{
    m_focusColor = c;
    UpdateStyle();
}

QString TAdvEdit::ExtraStyle() const
{
    if (!m_focusColor.isValid())
        return QString();
    return QStringLiteral("TAdvEdit:focus { background-color: %1; }").arg(m_focusColor.name());
}

void TAdvEdit::setVisible(bool visible)
{
    TEdit::setVisible(visible);
    if (m_label)
        m_label->setVisible(visible);
}

bool TAdvEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label && (event->type() == QEvent::FontChange || event->type() == QEvent::Show))
        PlaceLabel();
    return TEdit::eventFilter(watched, event);
}

void TAdvEdit::PlaceLabel()
{
    // A label that is not on the screen is placed when it shows: its size
    // follows its font, which the window may still change before it shows.
    if (!m_label || !m_label->isVisible())
        return;
    m_label->adjustSize();
    const QSize s = m_label->size();
    m_label->move(x() - 8 - s.width(), y() + (height() - s.height()) / 2);
}

void TAdvEdit::keyPressEvent(QKeyEvent *event)
{
    if (m_returnIsTab && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        emit KeyPress(QChar(13));
        focusNextChild();
        return;
    }
    TEdit::keyPressEvent(event);
}

void TAdvEdit::moveEvent(QMoveEvent *event)
{
    TEdit::moveEvent(event);
    PlaceLabel();
}

void TAdvEdit::resizeEvent(QResizeEvent *event)
{
    TEdit::resizeEvent(event);
    PlaceLabel();
}

// ---- TAdvGlowButton --------------------------------------------------------------

TAdvGlowButton::TAdvGlowButton(QWidget *parent) : QPushButton(parent)
{
    setAutoDefault(false);
    setDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral(
        "TAdvGlowButton { border: 1px solid rgb(58, 94, 164); border-radius: 0px; padding: 2px 6px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:0.5 #ffffff,"
        " stop:0.51 #d9d9d9, stop:1 #ffffff); }"
        "TAdvGlowButton:hover, TAdvGlowButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 #e8f3fe, stop:0.5 #d4e8fd, stop:0.51 #b9dafc, stop:1 #e2f0fe); }"
        "TAdvGlowButton:focus { border: 2px solid rgb(58, 94, 164); }"));
}

void TAdvGlowButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
