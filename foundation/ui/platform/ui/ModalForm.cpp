#include "platform/ui/ModalForm.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>

namespace {
// Ends the modal loop when the dialog is hidden or destroyed, however that happens.
class ModalLoopEnder : public QObject {
public:
    ModalLoopEnder(QDialog *dialog, QEventLoop *loop) : m_loop(loop)
    {
        dialog->installEventFilter(this);
        connect(dialog, &QObject::destroyed, loop, &QEventLoop::quit);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            m_loop->quit();
        return false;
    }

private:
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
