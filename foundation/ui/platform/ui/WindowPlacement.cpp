#include "platform/ui/WindowPlacement.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

QMargins FrameMargins(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

bool FixedSize(const QWidget *window)
{
    return window->minimumSize() == window->maximumSize();
}

class ScreenCentring : public QObject {
public:
    explicit ScreenCentring(QWidget *window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            if (!event->spontaneous()) {
                m_framed = false;
                m_checks = 0;
                m_settling.start();
                centre();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
        case QEvent::UpdateRequest:
            // The frame's arrival (or a new frame) centres the window again;
            // so does a new size until the window is framed, and always for a
            // window of fixed size, which only the program resizes.
            // While the window settles in (the window manager maps, frames
            // and places it in the first moments), a window found elsewhere
            // is put back in the middle.
            if (m_window->isVisible() && FrameMargins(m_window) != m_applied)
                m_settling.start();  // framed (anew): it settles from here
            if (m_window->isVisible()
                && (FrameMargins(m_window) != m_applied
                    || (m_window->size() != m_size && (!m_framed || FixedSize(m_window)))
                    || (m_settling.isValid() && m_settling.elapsed() < kSettleMs && !centred())))
                centre();
            break;
        default:
            break;
        }
        return false;
    }

private:
    static constexpr qint64 kSettleMs = 1500;
    static constexpr int kChecks = 5;

    QRect target() const
    {
        QRect outer = m_window->geometry().marginsAdded(FrameMargins(m_window));
        if (QScreen *screen = m_window->screen())
            outer.moveCenter(screen->availableGeometry().center());
        return outer;
    }

    bool centred() const
    {
        return m_window->geometry().marginsAdded(FrameMargins(m_window)).topLeft() == target().topLeft();
    }

    void centre()
    {
        if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
            return;
        if (!m_window->screen())
            return;
        m_applied = FrameMargins(m_window);
        m_framed = !m_applied.isNull();
        m_size = m_window->size();
        // A window's position is that of its frame.
        m_window->move(target().topLeft());
        // A window manager may still place the window after taking the move
        // (or drop a move made while it framed the window): looked at again
        // shortly, a few times, while the window settles in.
        if (m_checks < kChecks) {
            ++m_checks;
            QTimer::singleShot(200, this, [this] {
                if (m_window->isVisible() && m_settling.isValid() && m_settling.elapsed() < kSettleMs + 200 * kChecks
                    && !centred())
                    centre();
            });
        }
    }

    QWidget *m_window;
    QMargins m_applied;
    QSize m_size;
    QElapsedTimer m_settling;
    int m_checks = 0;
    bool m_framed = false;
};

} // namespace

void KeepCentredOnScreen(QWidget *window)
{
    new ScreenCentring(window);
}
