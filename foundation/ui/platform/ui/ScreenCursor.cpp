#include "platform/ui/ScreenCursor.h"

#include <QApplication>
#include <QCursor>
#include <QWindow>

namespace {
TCursor g_cursor = crDefault;
bool g_overridden = false;   // whether our override is on the application's stack

Qt::CursorShape shapeOf(TCursor cursor)
{
    switch (cursor) {
    case crHourGlass: return Qt::WaitCursor;
    case crSQLWait:   return Qt::BusyCursor;   // arrow with the wait sign
    case crHandPoint: return Qt::PointingHandCursor;
    case crDefault:   break;
    }
    return Qt::ArrowCursor;
}
} // namespace

void SetScreenCursor(TCursor cursor)
{
    g_cursor = cursor;
    if (cursor == crDefault) {
        if (g_overridden) {
            QApplication::restoreOverrideCursor();
            g_overridden = false;
        }
        return;
    }
    const QCursor shape(shapeOf(cursor));
    if (g_overridden) {
        QApplication::changeOverrideCursor(shape);
    } else {
        QApplication::setOverrideCursor(shape);
        g_overridden = true;
    }
}

TCursor ScreenCursor() { return g_cursor; }

void PrepareScreenCursor(TCursor cursor)
{
    if (cursor == crDefault)
        return;
    // A window of the platform that is never mapped; setting its cursor makes
    // the platform create the display's cursor, which outlives the window.
    QWindow window;
    window.create();
    window.setCursor(QCursor(shapeOf(cursor)));
}
