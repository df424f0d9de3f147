/*
 * Implements the status bar and its panels. The bar owns the panels and deletes them in its
 * destructor. Each panel reports its own changes back to the bar: a new width updates the bar's
 * geometry and repaints the whole bar, while the other shown values queue a repaint of only the
 * panel's rectangle. That rectangle is found by summing the widths and separators of the panels
 * before it. paintEvent draws into an off-screen image through paintBar, which paints the frame
 * and each panel's gradient, then either the panel's text or, for owner-draw panels, a DrawPanel
 * emission with m_canvas pointing at the image's painter.
 */
#include "platform/ui/AdvOfficeStatusBar.h"

#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QMetaMethod>
#include <QPaintEvent>
#include <QPainter>
#include <QScopeGuard>

namespace {
constexpr int kFrame = 1;      // the bar's frame, on every side
constexpr int kSeparator = 1;  // the line between two panels
constexpr int kTextMargin = 4; // space between a panel's edge and its own text
} // namespace

const TAdvOfficeStatusBarStyler &StatusBarWhiteLook()
{
    // Built once, on the first call, by the lambda; every bar without a styler gets a reference to
    // this one object.
    static const TAdvOfficeStatusBarStyler look = [] {
        TAdvOfficeStatusBarStyler s;
        s.BorderColor = QColor(128, 128, 128);                 // clGray
        // The fields go in declaration order: border, top colour, bottom colour, text colour,
        // bold.
        s.PanelAppearanceLight = {QColor(192, 192, 192),       // clSilver
                                  QColor(219, 219, 219), QColor(247, 247, 247),
                                  QColor(0, 0, 0), true};
        s.PanelAppearanceDark = {QColor(192, 192, 192),
                                 QColor(230, 234, 238), QColor(147, 154, 163),
                                 QColor(0, 0, 0), true};
        s.SeparatorColor = QColor(128, 128, 64);
        return s;
    }();
    return look;
}

// ---- panel --------------------------------------------------------------

int TAdvOfficeStatusPanel::Index() const { return m_bar->IndexOf(this); }

// Repaints the whole bar, because a change of width moves every panel to its right.
void TAdvOfficeStatusPanel::changed() { m_bar->update(); }

void TAdvOfficeStatusPanel::SetWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    // sizeHint sums the panel widths, so the layout must be asked to measure the bar again.
    m_bar->updateGeometry();
    changed();
}

void TAdvOfficeStatusPanel::SetText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // An owner-drawn panel never shows this text, so only a plain panel is repainted; the text is
    // stored either way.
    if (m_style == TPanelStyle::psHTML)
        m_bar->RepaintPanel(Index());
}

template <typename T>
void TAdvOfficeStatusPanel::SetShown(T &field, const T &value)
{
    if (value == field)
        return;
    field = value;
    m_bar->RepaintPanel(Index());
}

void TAdvOfficeStatusPanel::SetAlignment(Qt::Alignment alignment) { SetShown(m_alignment, alignment); }

void TAdvOfficeStatusPanel::SetLook(TPanelLook look) { SetShown(m_look, look); }

void TAdvOfficeStatusPanel::SetButton(bool button) { SetShown(m_button, button); }

void TAdvOfficeStatusPanel::SetStyle(TPanelStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    // Counted even when Index() is -1 for a panel not in the bar; RepaintPanel then does nothing.
    ++m_bar->m_styleRepaints;
    m_bar->RepaintPanel(Index());
}

// ---- bar ----------------------------------------------------------------

TAdvOfficeStatusBar::TAdvOfficeStatusBar(QWidget *parent) : QWidget(parent)
{
    // paintEvent covers the whole widget, so Qt can skip erasing it first; the fixed height of 21
    // matches both size hints.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(21);
}

// Panels are plain objects, not QObject children, so nothing else deletes them.
TAdvOfficeStatusBar::~TAdvOfficeStatusBar() { qDeleteAll(m_panels); }

TAdvOfficeStatusPanel *TAdvOfficeStatusBar::AddPanel()
{
    auto *panel = new TAdvOfficeStatusPanel(this);
    m_panels.append(panel);
    updateGeometry();
    update();
    return panel;
}

void AddStatusPanel(TAdvOfficeStatusBar *bar, int width, TPanelLook look, const QString &text)
{
    TAdvOfficeStatusPanel *panel = bar->AddPanel();
    panel->SetWidth(width);
    panel->SetLook(look);
    panel->SetAlignment(Qt::AlignCenter);
    panel->SetText(text);
}

TAdvOfficeStatusPanel *TAdvOfficeStatusBar::Panel(int index) const
{
    // For example, index 3 on a bar with three panels raises "List index out of bounds (3)".
    if (index < 0 || index >= m_panels.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_panels.at(index);
}

int TAdvOfficeStatusBar::IndexOf(const TAdvOfficeStatusPanel *panel) const
{
    for (int i = 0; i < m_panels.size(); ++i)
        if (m_panels.at(i) == panel)
            return i;
    return -1;
}

QRect TAdvOfficeStatusBar::PanelRect(int index) const
{
    Panel(index); // raises for an index that names no panel
    int x = kFrame;
    for (int i = 0; i < index; ++i)
        x += m_panels.at(i)->Width() + kSeparator;
    return QRect(x, kFrame, m_panels.at(index)->Width(), height() - 2 * kFrame);
}

void TAdvOfficeStatusBar::SetStyler(const TAdvOfficeStatusBarStyler *styler)
{
    m_styler = styler;
    update();
}

const TAdvOfficeStatusBarStyler &TAdvOfficeStatusBar::Styler() const
{
    return m_styler ? *m_styler : StatusBarWhiteLook();
}

void TAdvOfficeStatusBar::RepaintPanel(int index)
{
    // Unlike PanelRect, a bad index is ignored here, so a panel that IndexOf cannot find (-1)
    // repaints nothing instead of raising.
    if (index < 0 || index >= m_panels.size())
        return;
    update(PanelRect(index));
}

QSize TAdvOfficeStatusBar::sizeHint() const
{
    // Two frame pixels plus each panel and its separator: three panels of 50 give 2 + 3 × 51 =
    // 155.
    int w = 2 * kFrame;
    for (const TAdvOfficeStatusPanel *panel : m_panels)
        w += panel->Width() + kSeparator;
    return QSize(w, 21);
}

// A zero minimum width lets layouts squeeze the bar; paintBar stops at the first panel that starts
// past the right edge.
QSize TAdvOfficeStatusBar::minimumSizeHint() const { return QSize(0, 21); }

void TAdvOfficeStatusBar::paintPanelBackground(QPainter &p, const QRect &r,
                                               const TStatusPanelAppearance &look) const
{
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0.0, look.Color);
    gradient.setColorAt(1.0, look.ColorTo);
    p.fillRect(r, gradient);
    p.setPen(look.BorderColor);
    p.setBrush(Qt::NoBrush);
    // Shrinking by one pixel keeps drawRect's 1-pixel outline inside r.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

void TAdvOfficeStatusBar::paintEvent(QPaintEvent *event)
{
    // The bar paints into an image of its own and shows it when done: the
    // owner-draw handler may process waiting messages in the middle of the
    // paint, and other widgets of the window may then paint, which they can
    // do only while no painter is open on the window.
    if (m_inPaint) {
        // A paint asked for while the bar is still painting (from the waiting
        // messages that a handler processed): done again once this one ends.
        m_paintAgain = true;
        return;
    }
    m_inPaint = true;
    m_paintAgain = false;
    // Clears m_inPaint if paintBar raises, for example when a DrawPanel handler throws.
    auto endPaint = qScopeGuard([this] { m_inPaint = false; });
    const qreal dpr = devicePixelRatioF();
    // The image is sized in device pixels: a 200 × 21 bar at a ratio of 1.5 gives 300 × 32, with
    // 31.5 rounded up.
    QImage buffer((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    buffer.setDevicePixelRatio(dpr);
    {
        QPainter p(&buffer);
        // The image is only painted inside the invalid region, and the screen painter below is
        // clipped to the same region.
        p.setClipRegion(event->region());
        paintBar(p, event->region());
    }
    endPaint.dismiss();
    m_inPaint = false;
    QPainter screen(this);
    screen.setClipRegion(event->region());
    screen.drawImage(0, 0, buffer);
    // A repaint that was deferred during the nested paint becomes a full update of the bar.
    if (m_paintAgain) {
        m_paintAgain = false;
        update();
    }
}

void TAdvOfficeStatusBar::paintBar(QPainter &p, const QRegion &region)
{
    const TAdvOfficeStatusBarStyler &styler = Styler();

    // The bar itself: the light look behind the panels, framed.
    const QRect all = rect();
    paintPanelBackground(p, all, styler.PanelAppearanceLight);
    p.setPen(styler.BorderColor);
    p.drawRect(all.adjusted(0, 0, -1, -1));

    static const QMetaMethod drawPanelSignal = QMetaMethod::fromSignal(&TAdvOfficeStatusBar::DrawPanel);
    // Without a connected handler, owner-draw panels show only their background.
    const bool ownerDraw = isSignalConnected(drawPanelSignal);

    // Panels may be added or removed by a handler that runs during the paint,
    // so the list is read afresh for each panel.
    for (int i = 0; i < m_panels.size(); ++i) {
        TAdvOfficeStatusPanel *panel = m_panels.at(i);
        const QRect r = PanelRect(i);
        // Panels lie left to right, so every panel after this one starts even further right.
        if (r.left() >= width())
            break;
        const TStatusPanelAppearance &look =
            panel->Look() == TPanelLook::Dark ? styler.PanelAppearanceDark : styler.PanelAppearanceLight;

        // Panels outside the region are skipped, but their separator is still drawn.
        if (region.intersects(r)) {
            p.save();
            p.setClipRect(r, Qt::IntersectClip);
            paintPanelBackground(p, r, look);
            QFont font = this->font();
            font.setBold(look.TextBold);
            p.setFont(font);
            if (panel->Style() == TPanelStyle::psOwnerDraw) {
                if (ownerDraw) {
                    // Handlers such as CanvasTextRect fill behind their text with the brush
                    // colour.
                    p.setBrush(look.Color);
                    p.setPen(look.TextColor);
                    QPainter *outer = m_canvas;
                    m_canvas = &p;
                    // Puts back the previous canvas when the emission returns or a handler raises.
                    auto restoreCanvas = qScopeGuard([this, outer] { m_canvas = outer; });
                    ++m_drawPanelCount;
                    emit DrawPanel(this, panel, r, &p);
                }
            } else {
                p.setPen(look.TextColor);
                p.drawText(r.adjusted(kTextMargin, 0, -kTextMargin, 0), int(panel->Alignment()),
                           panel->Text());
            }
            p.restore();
        }

        // The separator after the panel.
        const int sx = r.right() + 1;
        // Skips a separator that would land on the right frame: on a 120-pixel bar, a separator at
        // x = 119 is not drawn.
        if (sx < width() - kFrame) {
            p.setPen(styler.SeparatorColor);
            p.drawLine(sx, r.top(), sx, r.bottom());
        }
    }
}

void CanvasTextRect(QPainter *canvas, const QRect &rect, int x, int y, const QString &text)
{
    canvas->save();
    canvas->setClipRect(rect, Qt::IntersectClip);
    const QFontMetrics fm(canvas->font());
    // The rectangle spans only the text's advance and line height, so the brush fills just behind
    // the text and not the whole panel.
    const QRect textRect(x, y, fm.horizontalAdvance(text), fm.height());
    canvas->fillRect(textRect, canvas->brush().color());
    canvas->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    canvas->restore();
}
