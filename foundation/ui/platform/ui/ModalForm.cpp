#include "platform/ui/ModalForm.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace {
// Ends the modal loop when the dialog is hidden or destroyed by the program,
// however that happens. A hide that the window system reports (the window
// manager minimised the dialog) does not end it: the dialog is brought back
// when any other window of the program is activated, restored or shown.
class ModalLoopEnder : public QObject {
public:
    ModalLoopEnder(QDialog *dialog, QEventLoop *loop) : m_dialog(dialog), m_loop(loop)
    {
        dialog->installEventFilter(this);
        qApp->installEventFilter(this);
        connect(dialog, &QObject::destroyed, loop, &QEventLoop::quit);
    }
    ~ModalLoopEnder() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_dialog) {
            if (event->type() == QEvent::Hide && !event->spontaneous())
                m_loop->quit();
            // Minimised while another window of the program stays on the
            // screen: the dialog comes straight back in front of it.
            if (event->type() == QEvent::WindowStateChange && OtherWindowShown())
                restoreLater();
            return false;
        }
        switch (event->type()) {
        case QEvent::WindowActivate:
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::ApplicationActivate:
            if (m_dialog && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
                restoreLater();
            else if (event->type() == QEvent::ApplicationActivate)
                restoreLater();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Whether a window of the program other than the dialog is on the screen
    // (shown and not minimised).
    bool OtherWindowShown() const
    {
        const auto windows = QApplication::topLevelWidgets();
        for (const QWidget *w : windows)
            if (w != m_dialog && w->isVisible() && !(w->windowState() & Qt::WindowMinimized)
                && !w->windowFlags().testFlag(Qt::Popup) && w->windowType() != Qt::ToolTip)
                return true;
        return false;
    }

    // After the event that asked for it, so that the owner's own restore is
    // done when the dialog comes back in front of it.
    void restoreLater()
    {
        if (!m_dialog || !(m_dialog->windowState() & Qt::WindowMinimized))
            return;
        QTimer::singleShot(0, this, [this] {
            if (!m_dialog || !(m_dialog->windowState() & Qt::WindowMinimized))
                return;
            m_dialog->setWindowState(m_dialog->windowState() & ~Qt::WindowMinimized);
            m_dialog->show();
            m_dialog->raise();
            m_dialog->activateWindow();
        });
    }

    QPointer<QDialog> m_dialog;
    QEventLoop *m_loop;
};
} // namespace

int ShowModal(QDialog *dialog)
{
    QPointer<QDialog> guard = dialog;
    dialog->setResult(0);
    dialog->setWindowModality(Qt::ApplicationModal);

    // The loop is ours, not the dialog's, so nothing inside the dialog keeps
    // a pointer to it once it is gone (an exception unwinding through here).
    QEventLoop loop;
    ModalLoopEnder ender(dialog, &loop);
    struct HideOnExit {
        QPointer<QDialog> &dialog;
        ~HideOnExit()
        {
            if (dialog && dialog->isVisible())
                dialog->hide();
        }
    } hideOnExit{guard};

    dialog->show();
    if (guard && guard->isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (guard)
        guard->removeEventFilter(&ender);
    return guard ? guard->result() : 0;
}
