#pragma once
// A status bar with indexed panels. Each panel has a width, its own text, an
// alignment, a light or dark look, a Style (plain: the bar draws the panel's
// own text; owner-draw: the bar raises DrawPanel and the handler paints) and a
// Button flag. The bar is painted with the look of a status-bar styler; without
// one it has the look of the "StatusBarWhite" styler.
#include "platform/Exception.h"

#include <QColor>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QWidget>

class TAdvOfficeStatusBar;

// Raised when a panel index names no panel of the bar.
class EListError : public Exception {
public:
    using Exception::Exception;
};

enum class TPanelStyle { psHTML, psOwnerDraw };
enum class TPanelLook { Light, Dark };

// The look of one kind of panel: a 1-pixel border, a vertical gradient from
// Color (top) to ColorTo (bottom) and the text colour and weight.
struct TStatusPanelAppearance {
    QColor BorderColor;
    QColor Color;
    QColor ColorTo;
    QColor TextColor;
    bool TextBold = true;
};

// Appearance preset of a status bar.
struct TAdvOfficeStatusBarStyler {
    QColor BorderColor;                 // the frame around the bar
    TStatusPanelAppearance PanelAppearanceLight;
    TStatusPanelAppearance PanelAppearanceDark;
    QColor SeparatorColor;              // the line between two panels
};

// The look of the "StatusBarWhite" styler; a bar without a styler uses it.
const TAdvOfficeStatusBarStyler &StatusBarWhiteLook();

class TAdvOfficeStatusPanel {
public:
    explicit TAdvOfficeStatusPanel(TAdvOfficeStatusBar *bar) : m_bar(bar) {}

    int Index() const;

    int Width() const { return m_width; }
    void SetWidth(int width);
    QString Text() const { return m_text; }
    void SetText(const QString &text);
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment alignment);
    TPanelLook Look() const { return m_look; }
    void SetLook(TPanelLook look);
    bool Button() const { return m_button; }
    void SetButton(bool button);

    // Changing the style repaints the panel; setting the style it already has
    // changes nothing and repaints nothing. The repaint is queued: it happens
    // at the next processing of the waiting messages.
    TPanelStyle Style() const { return m_style; }
    void SetStyle(TPanelStyle style);

private:
    void changed();
    // Stores a value that the panel shows and repaints the panel; the value
    // it already holds changes nothing.
    template <typename T>
    void SetShown(T &field, const T &value);

    TAdvOfficeStatusBar *m_bar;
    int m_width = 50;
    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    TPanelLook m_look = TPanelLook::Light;
    bool m_button = false;
    TPanelStyle m_style = TPanelStyle::psHTML;
};

class TAdvOfficeStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TAdvOfficeStatusBar(QWidget *parent = nullptr);
    ~TAdvOfficeStatusBar() override;

    TAdvOfficeStatusPanel *AddPanel();
    int PanelCount() const { return int(m_panels.size()); }
    // The panel with this index; raises EListError when there is none.
    TAdvOfficeStatusPanel *Panel(int index) const;
    int IndexOf(const TAdvOfficeStatusPanel *panel) const;
    // The rectangle of a panel inside the bar (the one DrawPanel hands over);
    // raises EListError when there is no such panel.
    QRect PanelRect(int index) const;

    // The styler whose look the bar paints; null means "StatusBarWhite". The
    // styler must outlive the bar (the shared styles module keeps them).
    void SetStyler(const TAdvOfficeStatusBarStyler *styler);
    const TAdvOfficeStatusBarStyler &Styler() const;

    // The bar's canvas while it paints (the painter handed to DrawPanel);
    // null outside a paint. Before each owner-drawn panel the canvas holds
    // the colours of the panel's look: the brush in the look's top colour, the
    // pen (the font colour) in its text colour, and the bar's font.
    QPainter *Canvas() const { return m_canvas; }

    // Queues a repaint of one panel.
    void RepaintPanel(int index);
    // How many times a change of a panel's style has asked for a repaint.
    int StyleRepaintCount() const { return m_styleRepaints; }
    // How many times the bar has raised DrawPanel.
    int DrawPanelCount() const { return m_drawPanelCount; }

signals:
    // Raised while the bar paints, for each panel in the owner-draw style
    // (only when a handler is connected). The painter is the bar's canvas,
    // clipped to the panel and already holding the panel's colours.
    void DrawPanel(TAdvOfficeStatusBar *bar, TAdvOfficeStatusPanel *panel,
                   const QRect &rect, QPainter *canvas);

protected:
    void paintEvent(QPaintEvent *event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    friend class TAdvOfficeStatusPanel;
    void paintBar(QPainter &p, const QRegion &region);
    void paintPanelBackground(QPainter &p, const QRect &r, const TStatusPanelAppearance &look) const;

    QList<TAdvOfficeStatusPanel *> m_panels;
    const TAdvOfficeStatusBarStyler *m_styler = nullptr;
    int m_styleRepaints = 0;
    int m_drawPanelCount = 0;
    QPainter *m_canvas = nullptr;
    bool m_inPaint = false;
    bool m_paintAgain = false;
};

// The canvas's TextRect: writes a text with its top-left corner at (x, y),
// clipped to the rectangle, in the canvas's pen colour on its brush colour.
void CanvasTextRect(QPainter *canvas, const QRect &rect, int x, int y, const QString &text);

// Adds a panel of this width and look with the text centred, as the forms lay
// out their bars.
void AddStatusPanel(TAdvOfficeStatusBar *bar, int width, TPanelLook look, const QString &text);
