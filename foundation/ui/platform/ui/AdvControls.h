#pragma once
// Stand-ins for the edit, edit-with-side-label and glow-button controls of the
// forms.
#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

class QLabel;

// An edit: OnExit (Exit) when the focus moves to another control of the
// window, OnKeyPress (KeyPress) before the edit handles a typed character, an
// optional upper-case character case and a mask character.
class TEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(bool UpperCase READ UpperCase WRITE SetUpperCase)
    Q_PROPERTY(QString PasswordChar READ PasswordCharText WRITE SetPasswordCharText)
public:
    explicit TEdit(QWidget *parent = nullptr);

    bool UpperCase() const { return m_upper; }
    void SetUpperCase(bool upper);

    // The mask character; a null character shows the text as it is.
    QChar PasswordChar() const { return m_passwordChar; }
    void SetPasswordChar(QChar c);
    QString PasswordCharText() const { return m_passwordChar.isNull() ? QString() : QString(m_passwordChar); }
    void SetPasswordCharText(const QString &c) { SetPasswordChar(c.isEmpty() ? QChar() : c.at(0)); }

signals:
    void Exit();
    void KeyPress(QChar key);

protected:
    bool event(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void UpdateStyle();
    virtual QString ExtraStyle() const { return QString(); }

private:
    bool m_upper = false;
    QChar m_passwordChar;
};

// An edit with a side label at its left (vertically centred, 8 pixels from
// the edit) that hides and shows with it; Enter can act as Tab; the edit
// takes its own colour while it has the focus.
class TAdvEdit : public TEdit {
    Q_OBJECT
    Q_PROPERTY(QString LabelCaption READ LabelCaption WRITE SetLabelCaption)
    Q_PROPERTY(bool ReturnIsTab READ ReturnIsTab WRITE SetReturnIsTab)
    Q_PROPERTY(QColor FocusColor READ FocusColor WRITE SetFocusColor)
public:
    explicit TAdvEdit(QWidget *parent = nullptr);

    QString LabelCaption() const;
    void SetLabelCaption(const QString &caption);
    QLabel *EditLabel() const { return m_label; }
    bool ReturnIsTab() const { return m_returnIsTab; }
    void SetReturnIsTab(bool on) { m_returnIsTab = on; }
    QColor FocusColor() const { return m_focusColor; }
    void SetFocusColor(const QColor &c);

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    QString ExtraStyle() const override;

private:
    void PlaceLabel();
    QPointer<QLabel> m_label;
    bool m_returnIsTab = false;
    QColor m_focusColor;
};

// A glow button: white face with a silver-to-white lower half and a blue
// border, light blue under the mouse or while pressed, square corners. A
// focused button is pressed by Enter or Space; it is never a default button.
class TAdvGlowButton : public QPushButton {
    Q_OBJECT
public:
    explicit TAdvGlowButton(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
