#pragma once
// Where the running program's file and drive C: are on this machine.
#include <QString>

// Full path of the running program file. Tests may put another path in its
// place with SetProgramFilePath; an empty path restores the real one.
QString ProgramFilePath();
void SetProgramFilePath(const QString &path);

// The folder that stands for the root of drive C: (without a trailing "/").
// Fixed at build time; tests may replace it.
QString DriveCRoot();
void SetDriveCRoot(const QString &folder);
