#pragma once
// Shows a dialog modally and returns its result when it closes. An exception
// raised by a handler while the dialog is up leaves the modal loop and passes
// to the caller; the dialog is then hidden and may be freed at once.
class QDialog;

int ShowModal(QDialog *dialog);
