#pragma once
// Work that the sign-in's wait for the user hides.
class QWidget;

// Once the first paint of the dialog is done, loads the ODBC driver manager
// (a queued call, so that the paint itself is not slowed), so that the
// connect that follows the sign-in does not load it on its timed road. When
// the dialog is gone before its first paint, nothing is loaded here and the
// first connect loads the driver manager itself.
void LoadWhileSignInWaits(QWidget *dialog);
