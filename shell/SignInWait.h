#pragma once
// Work that the sign-in's wait for the user hides.
#include <functional>

class QWidget;

// Once the first paint of the dialog is done, runs `work` and then loads the
// ODBC driver manager (queued calls, so that the paint itself is not slowed),
// so that the connect that follows the sign-in does not load it on its timed
// road. When the dialog is gone before its first paint, nothing runs here:
// the caller does `work` itself when it needs it done (it must be safe to ask
// twice), and the first connect loads the driver manager itself.
void WhileSignInWaits(QWidget *dialog, std::function<void()> work);
