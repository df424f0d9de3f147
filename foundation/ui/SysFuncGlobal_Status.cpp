// Typed messages in the status-bar panels of the forms, and the screen cursor.
#include "SysFuncGlobal.h"

#include "platform/ui/AdvOfficeStatusBar.h"
#include "DataSYS.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ScreenCursor.h"

#include <QCoreApplication>
#include <QPainter>

namespace {

// The index of message panel n: one further to the right when the panel with
// index 1 carries a button. Reading panel 1 raises for a bar without it.
int MessagePanelIndex(TAdvOfficeStatusBar *bar, int n)
{
    return bar->Panel(1)->Button() ? n + 1 : n;
}

struct MessageKind {
    const char *name;
    QColor background;
    QColor text;
    int icon;
};

const MessageKind kMessageKinds[] = {
    {"Msg", QColor(213, 255, 213), QColor(0, 0, 0), 29},
    {"Info", QColor(255, 243, 159), QColor(0, 0, 0), 28},
    {"Error", QColor(255, 0, 0), QColor(255, 255, 255), 72},
    {"Warn", QColor(255, 255, 0), QColor(0, 0, 0), 50},
    {"Alert", QColor(255, 166, 166), QColor(0, 0, 0), 101},
};

constexpr int kDefaultIcon = 49;

} // namespace

void sfg_ShowStatusMsg(const QString &kind, const QString &text, TAdvOfficeStatusBar *bar, int n)
{
    const int i = MessagePanelIndex(bar, n);
    bar->Panel(i)->SetStyle(TPanelStyle::psHTML);
    if (n >= 1 && n <= 6) {
        sStatusText[n] = text;
        sStatusKind[n] = kind;
    }
    // Always a change after the line above, so the panel repaints.
    bar->Panel(i)->SetStyle(TPanelStyle::psOwnerDraw);
    QCoreApplication::processEvents();
}

void sfg_ClearStatusMsg(TAdvOfficeStatusBar *bar, int n)
{
    const int i = MessagePanelIndex(bar, n);
    bar->Panel(i)->SetStyle(TPanelStyle::psHTML);
}

void sfg_DrawStatusPanel(TAdvOfficeStatusBar *bar, TAdvOfficeStatusPanel *panel, const QRect &rect)
{
    QPainter *canvas = bar->Canvas();
    if (!canvas)
        return; // only the bar's own paint hands a canvas over
    QFont font = canvas->font();
    font.setPixelSize(FormPixels(8));  // 8 points, as the forms were drawn
    canvas->setFont(font);

    const int first = bar->Panel(1)->Button() ? 2 : 1;
    int icon = kDefaultIcon;
    const int k = panel->Index() - first;
    if (k >= 0 && k <= 5) {
        const QString &kind = sStatusKind[k + 1];
        for (const MessageKind &known : kMessageKinds) {
            if (kind == QLatin1String(known.name)) {
                canvas->setBrush(known.background);
                canvas->setPen(known.text);
                icon = known.icon;
            }
        }
        canvas->fillRect(rect, canvas->brush().color());
        CanvasTextRect(canvas, rect, rect.left() + 30, rect.top() + 2, sStatusText[k + 1]);
    }
    // The icon sits in the margin left of the text. Without the shared styles
    // module there are no icons to draw.
    if (sData)
        sData->MainImages.Draw(canvas, rect.left() + 6, rect.top() + 2, icon, true);
    QCoreApplication::processEvents();
}

void sfg_SetCursor(const QString &name)
{
    const QString upper = UpperCaseAscii(name);
    if (upper == QLatin1String("RESET"))
        SetScreenCursor(crDefault);
    if (upper == QLatin1String("BUSY"))
        SetScreenCursor(crHourGlass);
    if (upper == QLatin1String("HAND"))
        SetScreenCursor(crHandPoint);
    if (upper == QLatin1String("SQL"))
        SetScreenCursor(crSQLWait);
    QCoreApplication::processEvents();
}
