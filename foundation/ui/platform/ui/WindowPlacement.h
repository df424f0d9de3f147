#pragma once
// Places top-level windows as the forms ask: centred on the screen with the
// frame that the window manager draws round them counted.
class QWidget;

// Centres the window on its screen's available area whenever it is shown,
// and once more when the window manager has framed it (the frame is known
// only after the window is mapped; its extents shift the window's own area).
// A window of fixed size is centred again whenever the program gives it a
// new size. The window keeps where the user puts it afterwards; a maximised
// or minimised window is not moved.
void KeepCentredOnScreen(QWidget *window);
