#pragma once
// The machine's ANSI code page, which Windows-1252 stands for on this system:
// text to its bytes and back, in one place.
#include <QByteArray>
#include <QString>

// The text in Windows-1252. A character that the code page lacks becomes "?",
// as the Windows conversion writes it.
QByteArray ToAnsiBytes(const QString &text);

// Bytes of Windows-1252 as text. Every byte gives one character; the five
// bytes that the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// keep their own code, as on Windows.
QString FromAnsiBytes(const QByteArray &bytes);

// Bytes as UTF-8 when they are valid UTF-8 (a leading byte-order mark is
// dropped), otherwise as Windows-1252.
QString DecodeUtf8OrWindows1252(const QByteArray &bytes);
