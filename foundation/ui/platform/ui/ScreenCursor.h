#pragma once
// The application-wide screen cursor. While it is not crDefault it replaces
// the cursor of every window of the program (an application override cursor);
// crDefault gives each window its own cursor again.

enum TCursor : int {
    crDefault = 0,
    crHourGlass = -11,  // the system's wait cursor
    crSQLWait = -17,    // the database-wait cursor, a wait cursor of its own
    crHandPoint = -21,  // the pointing hand
};

void SetScreenCursor(TCursor cursor);
TCursor ScreenCursor();

// Makes the cursor ready for a later SetScreenCursor without showing it: the
// display's cursor is made once (for a themed cursor, its images read and
// sent to the display) on a window that is never shown, and the platform
// keeps it for the life of the program. Nothing a user sees changes, and the
// screen cursor keeps its value.
void PrepareScreenCursor(TCursor cursor);
