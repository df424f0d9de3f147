#pragma once
// Work that the sign-in's wait for the user hides.
#include <functional>

class QWidget;

// Once the first paint of the dialog is done, runs `work`, then loads the
// ODBC driver manager and makes the database-wait cursor of the connect steps
// ready (queued calls, so that the paint itself is not slowed), so that the
// connects that follow the sign-in (at start, and F9 later) do not load them
// on their timed road. When the dialog is gone before its first paint,
// nothing runs here: the caller does `work` itself when it needs it done (it
// must be safe to ask twice), the first connect loads the driver manager
// itself, and the first showing of the cursor makes it.
void WhileSignInWaits(QWidget *dialog, std::function<void()> work);
