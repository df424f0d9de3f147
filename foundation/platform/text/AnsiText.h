#pragma once
// The machine's ANSI code page, which Windows-1252 stands for on this system.
#include <QByteArray>
#include <QString>

// The text in Windows-1252. A character that the code page lacks becomes "?",
// as the Windows conversion writes it.
QByteArray ToAnsiBytes(const QString &text);
