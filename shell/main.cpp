// vlrSvrReg: the program entry. It sets up the application object, creates
// the main window and then the six data modules, and runs the message loop
// until the main window closes.
#include "Application.h"
#include "VSR000.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The main window is a top-level window of its own and so owns its
    // task-bar entry; its caption names the utility. Closing it, and nothing
    // else, ends the message loop.
    SetUpApplication();

    // The main window first (its create handler runs now), then the data
    // modules in their order. The application object owns the data modules.
    CreateApplicationForms(&app);

    QObject::connect(frmVSR000, &TfrmVSR000::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    frmVSR000->show();  // the show handler does the start-up work
    const int rc = frmVSR000->IsClosed() ? 0 : app.exec();

    FreeApplicationForms();
    return rc;
}
