#pragma once
// Reading a line from the program's terminal or standard input.
#include <QString>

// Whether standard input is a terminal.
bool StdinIsTerminal();

// Shows the prompt on standard error and reads one line from standard input
// without echoing it when that is a terminal. The line ends at a line feed
// (a carriage return before it is dropped); reading stops after 1025 bytes
// without one. Returns false at end of input. A signal that ends the program
// while the echo is off (Ctrl+C, SIGTERM, SIGHUP, Ctrl+\) first turns the
// echo back on.
bool ReadHiddenLine(const QString &prompt, QString *line);
