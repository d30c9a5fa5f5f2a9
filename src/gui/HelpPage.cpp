/*
 * Looks for the manual relative to the program's own folder, so the current directory does not
 * matter.
 */
#include "gui/HelpPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString installedManual()
{
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("../share/doc/quorvane-updater/manual.html"));
    return QFileInfo(path).isFile() ? QDir::cleanPath(path) : QString();
}
