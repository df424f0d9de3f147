// The Qt side of bench_odbc_qt: a QApplication that lives until the process
// ends, set up before the floor's ODBC calls, as in the utility.
#include "odbc_floor.h"

#include <QApplication>

void floor_qt_init(int argc, char **argv)
{
    static int count = argc;
    static QApplication *app = new QApplication(count, argv);
    Q_UNUSED(app);
}
