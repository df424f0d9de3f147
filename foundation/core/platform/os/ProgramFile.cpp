/*
 * Holds two paths that tests can replace, the program file and the drive C: root, in file-scope
 * strings, and maps a program file to its program folder.
 */
#include "platform/os/ProgramFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString g_programFile;
// The build sets DRIVE_C_ROOT_DEFAULT; an empty path given to SetDriveCRoot restores it.
QString g_driveC = QStringLiteral(DRIVE_C_ROOT_DEFAULT);
}

QString ProgramFilePath()
{
    if (!g_programFile.isEmpty())
        return g_programFile;
    return QCoreApplication::applicationFilePath();
}

void SetProgramFilePath(const QString &path) { g_programFile = path; }

QString ProgramFolder(const QString &programFile)
{
    const QFileInfo program(programFile);
    QString folder = program.absolutePath();
    const QDir bin(folder);
    // For example /usr/bin/tool gives /usr/var/tool/ when that folder exists. completeBaseName
    // drops only the last suffix.
    if (bin.dirName() == QLatin1String("bin")) {
        const QString installed = QDir::cleanPath(
            folder + QStringLiteral("/../var/") + program.completeBaseName());
        if (QFileInfo(installed).isDir())
            folder = installed;
    }
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString DriveCRoot()
{
    QString root = g_driveC;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

void SetDriveCRoot(const QString &folder)
{
    g_driveC = folder.isEmpty() ? QStringLiteral(DRIVE_C_ROOT_DEFAULT) : folder;
}
