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

// Bytes as UTF-8 when they are valid UTF-8, otherwise as Windows-1252. A
// leading UTF-8 byte-order mark is dropped in either case.
QString DecodeUtf8OrWindows1252(const QByteArray &bytes);

// The bytes of a text file as Windows' profile functions take them:
// - a UTF-16LE (FF FE) or UTF-16BE (FE FF) byte-order mark: UTF-16 of that
//   order. A file that is not UTF-16 as a whole (an odd number of bytes, a
//   surrogate without its pair) is refused: Text is empty and Problem says why.
// - a UTF-8 byte-order mark (EF BB BF): UTF-8; when the rest is not valid
//   UTF-8 it is read as Windows-1252 and Problem says so.
// - no mark: UTF-8 when valid, otherwise Windows-1252 (no Problem: the
//   machine's ANSI code page is what such files are written in).
// The mark is never part of Text. `cut` says that the bytes may end inside a
// character (only the first part of the file was read): that last partial
// character is dropped, not taken for a fault.
struct TDecodedText {
    QString Text;
    bool Refused = false;
    QString Problem;   // empty when the file reads as it is marked
};
TDecodedText DecodeTextFile(const QByteArray &bytes, bool cut = false);
