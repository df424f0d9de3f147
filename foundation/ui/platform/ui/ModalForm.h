#pragma once
// Shows a dialog modally and returns its result when it closes. An exception
// raised by a handler while the dialog is up leaves the modal loop and passes
// to the caller; the dialog is then hidden and may be freed at once.
//
// Only closing or hiding the dialog ends its showing. A window manager that
// minimises the dialog all the same does not end it: the dialog comes back as
// soon as another window of the program is activated, restored or shown.
class QDialog;

int ShowModal(QDialog *dialog);
