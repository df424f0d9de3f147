#include "platform/os/ProgramFile.h"

#include <QCoreApplication>

namespace {
QString g_programFile;
QString g_driveC = QStringLiteral(DRIVE_C_ROOT_DEFAULT);
}

QString ProgramFilePath()
{
    if (!g_programFile.isEmpty())
        return g_programFile;
    return QCoreApplication::applicationFilePath();
}

void SetProgramFilePath(const QString &path) { g_programFile = path; }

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
