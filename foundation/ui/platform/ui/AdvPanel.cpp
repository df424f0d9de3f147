/*
 * Paints a frame from a panel styler: the whole rect gets a top-to-bottom gradient when ColorTo is
 * valid, otherwise a plain fill, then an optional one-pixel border, then the outer and the inner
 * bevel, each BevelWidth rings deep and each ring one pixel further in. apply() keeps the contents
 * margins equal to BevelSpace, so children sit inside what paintEvent draws, and copies the
 * styler's font and text colour. With no styler only the panel's own colour is filled and the
 * margins are zero.
 */
#include "platform/ui/AdvPanel.h"

#include "platform/ui/Fonts.h"

#include <QLinearGradient>
#include <QPainter>

namespace {
// Draws one ring, one pixel wide, on r's edges: raised puts the light colour on top and left,
// lowered swaps the colours, and bvNone draws nothing.
void drawBevel(QPainter &p, const QRect &r, TBevel bevel)
{
    if (bevel == TBevel::bvNone)
        return;
    const QColor light(255, 255, 255);
    const QColor dark(160, 160, 160);
    const QColor &topLeft = bevel == TBevel::bvRaised ? light : dark;
    const QColor &bottomRight = bevel == TBevel::bvRaised ? dark : light;
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}
} // namespace

TAdvPanel::TAdvPanel(QWidget *parent) : QFrame(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFrameShape(QFrame::NoFrame);
    apply();
}

void TAdvPanel::SetStyler(const TAdvPanelStyler *styler)
{
    m_styler = styler;
    apply();
    update();
}

void TAdvPanel::SetColor(const QColor &color)
{
    m_color = color;
    update();
}

QColor TAdvPanel::Color() const { return m_styler ? m_styler->Color : m_color; }

// Counts the pixels paintEvent steps inward on each side. An outer raised bevel, an inner lowered
// bevel, BevelWidth 2 and a valid border give 2 + 2 + 1 = 5.
int TAdvPanel::BevelSpace() const
{
    if (!m_styler)
        return 0;
    int space = 0;
    if (m_styler->BevelOuter != TBevel::bvNone)
        space += m_styler->BevelWidth;
    if (m_styler->BevelInner != TBevel::bvNone)
        space += m_styler->BevelWidth;
    if (m_styler->BorderColor.isValid())
        space += 1;
    return space;
}

void TAdvPanel::apply()
{
    const int space = BevelSpace();
    setContentsMargins(space, space, space, space);
    if (!m_styler)
        return;
    setFont(FormFont(m_styler->Font));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, m_styler->FontColor);
    pal.setColor(QPalette::Text, m_styler->FontColor);
    setPalette(pal);
}

void TAdvPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QRect r = rect();
    if (m_styler && m_styler->ColorTo.isValid()) {
        QLinearGradient gradient(r.topLeft(), r.bottomLeft());
        gradient.setColorAt(0.0, m_styler->Color);
        gradient.setColorAt(1.0, m_styler->ColorTo);
        p.fillRect(r, gradient);
    } else {
        p.fillRect(r, Color());
    }
    if (!m_styler)
        return;
    // Shrinks the right and bottom by one so the outline that drawRect draws with a one-pixel pen
    // stays on the widget's pixels.
    QRect edge = r.adjusted(0, 0, -1, -1);
    if (m_styler->BorderColor.isValid()) {
        p.setPen(m_styler->BorderColor);
        p.drawRect(edge);
        edge.adjust(1, 1, -1, -1);
    }
    // A bvNone bevel leaves edge where it is, which matches BevelSpace adding nothing for it.
    for (int i = 0; i < m_styler->BevelWidth; ++i) {
        drawBevel(p, edge, m_styler->BevelOuter);
        if (m_styler->BevelOuter != TBevel::bvNone)
            edge.adjust(1, 1, -1, -1);
    }
    for (int i = 0; i < m_styler->BevelWidth; ++i) {
        drawBevel(p, edge, m_styler->BevelInner);
        if (m_styler->BevelInner != TBevel::bvNone)
            edge.adjust(1, 1, -1, -1);
    }
}
