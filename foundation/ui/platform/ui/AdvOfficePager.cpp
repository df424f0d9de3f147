#include "platform/ui/AdvOfficePager.h"

#include "platform/ui/Fonts.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QTabBar>

namespace {

QString CssColor(const QColor &c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

TAdvOfficePager::TAdvOfficePager(QWidget *parent) : QTabWidget(parent)
{
    tabBar()->installEventFilter(this);
    apply();
}

void TAdvOfficePager::SetStyler(const TAdvOfficePagerOfficeStyler *styler)
{
    m_styler = styler;
    apply();
    update();
}

void TAdvOfficePager::SetTabHeight(int height)
{
    m_tabHeight = height;
    apply();
}

void TAdvOfficePager::apply()
{
    const QColor border = m_styler ? m_styler->BorderColor : QColor(192, 192, 192);
    const QColor text = m_styler ? m_styler->TabTextColor : QColor(0, 0, 0);
    const QColor tab = m_styler ? m_styler->TabColor : QColor(255, 255, 255);
    const QColor tabTo = m_styler ? m_styler->TabColorTo : tab;
    const QColor selected = m_styler ? m_styler->TabSelectedColor : QColor(255, 255, 255);
    // The tab's height includes its top and bottom border.
    setStyleSheet(QStringLiteral(
        "TAdvOfficePager::pane { border: 1px solid %1; background: transparent; top: -1px; }"
        "TAdvOfficePager > QTabBar::tab { height: %2px; padding: 0 10px; color: %3; border: 1px solid %1;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %4, stop:1 %5); }"
        "TAdvOfficePager > QTabBar::tab:selected { background: %6; border-bottom-color: %6; }")
                      .arg(CssColor(border))
                      .arg(m_tabHeight - 2)
                      .arg(CssColor(text), CssColor(tab), CssColor(tabTo), CssColor(selected)));
    applyTabFont();
}

// The tabs take the styler's font once they show. A hidden tab bar is still
// measured (the pager's size hint counts its tabs), and measuring its text in
// the tab font would load that face only for the measure: the main window
// keeps its tabs hidden unless the user shows them.
void TAdvOfficePager::applyTabFont()
{
    if (m_styler && !tabBar()->isHidden())
        tabBar()->setFont(FormFont(m_styler->TabFont));
}

bool TAdvOfficePager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tabBar() && event->type() == QEvent::ShowToParent)
        applyTabFont();
    return QTabWidget::eventFilter(watched, event);
}

TAdvOfficePage::TAdvOfficePage(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TAdvOfficePager *TAdvOfficePage::Pager() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *pager = qobject_cast<TAdvOfficePager *>(w))
            return pager;
    return nullptr;
}

void TAdvOfficePage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const TAdvOfficePager *pager = Pager();
    const TAdvOfficePagerOfficeStyler *styler = pager ? pager->Styler() : nullptr;
    if (!styler) {
        p.fillRect(rect(), Qt::white);
        return;
    }
    // From the top row in the first colour to the bottom row in the second.
    QLinearGradient gradient(0, 0, 0, qMax(0, height() - 1));
    gradient.setColorAt(0.0, styler->PageColor);
    gradient.setColorAt(1.0, styler->PageColorTo);
    p.fillRect(rect(), gradient);
}
