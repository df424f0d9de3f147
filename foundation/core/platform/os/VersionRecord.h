#pragma once
// The version record of a program file. The build writes the program's
// version numbers into the program file as a tagged record (28 bytes: a
// 16-byte tag, the major, minor, release and build numbers as 16-bit little-
// endian numbers, and a 32-bit check); ReadFileVersion finds it in a file.
#include <QByteArray>
#include <QString>

struct TFileVersion {
    quint16 Major = 0;
    quint16 Minor = 0;
    quint16 Release = 0;
    quint16 Build = 0;
};

// Reads the version record of the file. False when the file cannot be read
// or holds no valid record.
bool ReadFileVersion(const QString &fileName, TFileVersion &version);

// The bytes of a version record with these numbers, as they stand in a
// program file.
QByteArray VersionRecordBytes(const TFileVersion &version);

// The version numbers that this build writes into its program file.
TFileVersion BuiltInVersion();
