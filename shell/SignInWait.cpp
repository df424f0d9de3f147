#include "SignInWait.h"

#include "platform/db/OdbcLibrary.h"
#include "platform/ui/ScreenCursor.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// What a connect needs that its first run would otherwise load on its way:
// the driver manager, and the database-wait cursor it shows.
void LoadForConnect()
{
    Odbc();
    PrepareScreenCursor(crSQLWait);
}

// Watches the paints of the application for the first one of a window; a
// window covered by its children gets no paint event of its own.
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(QWidget *window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType()
            && static_cast<QWidget *>(object)->window() == m_window) {
            qApp->removeEventFilter(this);
            // Queued twice: runs once this paint and the others of the same
            // update are done and flushed to the screen, and after whatever
            // else this paint queued.
            QTimer::singleShot(0, qApp, [] { QTimer::singleShot(0, qApp, [] { LoadForConnect(); }); });
        }
        return false;
    }

private:
    QWidget *m_window;
};

} // namespace

void LoadWhileSignInWaits(QWidget *dialog)
{
    qApp->installEventFilter(new FirstPaintWatch(dialog));
}
