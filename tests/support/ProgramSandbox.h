#pragma once
// Test helper: puts what the program finds around itself into a folder of the
// test: the user's configuration folder (regional settings) and a program
// file of its own, carrying the build's version record, beside which
// start-up makes its working folders.
#include "platform/os/ProgramFile.h"
#include "platform/os/VersionRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

inline bool UseProgramSandbox(const QString &folder)
{
    qputenv("XDG_CONFIG_HOME", QDir(folder).filePath(QStringLiteral("config")).toUtf8());
    const QString program = QDir(folder).filePath(QStringLiteral("program/vlrSvrReg"));
    if (!QDir().mkpath(QFileInfo(program).absolutePath()))
        return false;
    QFile f(program);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QByteArray(64, '\0') + VersionRecordBytes(BuiltInVersion()) + QByteArray(64, '\0'));
    f.close();
    SetProgramFilePath(program);
    return true;
}
