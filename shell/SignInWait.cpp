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
    FirstPaintWatch(QWidget *window, std::function<void()> work)
        : QObject(window), m_window(window), m_work(std::move(work))
    {
    }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType()
            && static_cast<QWidget *>(object)->window() == m_window) {
            qApp->removeEventFilter(this);
            // Queued twice: runs once this paint and the others of the same
            // update are done and flushed to the screen, and after whatever
            // else this paint queued.
            // The work is owned by the queued call: the dialog (and this
            // watch) may be gone by the time it runs.
            QTimer::singleShot(0, qApp, [work = std::move(m_work)]() mutable {
                QTimer::singleShot(0, qApp, [work = std::move(work)] {
                    if (work)
                        work();
                    LoadForConnect();
                });
            });
        }
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_work;
};

} // namespace

void WhileSignInWaits(QWidget *dialog, std::function<void()> work)
{
    qApp->installEventFilter(new FirstPaintWatch(dialog, std::move(work)));
}
