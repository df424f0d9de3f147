#pragma once
// Where the running program's file and drive C: are on this machine.
#include <QString>

// Full path of the running program file. Tests may put another path in its
// place with SetProgramFilePath; an empty path restores the real one.
QString ProgramFilePath();
void SetProgramFilePath(const QString &path);

// The program folder of a program file, ending in "/": the folder that holds
// its working folders (TEMP, SQL, LOGS, PDF, Upgrades, Session). A program
// installed below a prefix (PREFIX/bin/NAME) whose installation made its
// program folder (PREFIX/var/NAME) keeps them there, writable by the
// suite's users; any other program file (a build, a test's sandbox) keeps
// them in its own folder.
QString ProgramFolder(const QString &programFile);

// The folder that stands for the root of drive C: (without a trailing "/").
// Fixed at build time; tests may replace it.
QString DriveCRoot();
void SetDriveCRoot(const QString &folder);
