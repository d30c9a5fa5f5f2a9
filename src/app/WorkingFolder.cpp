#include "WorkingFolder.h"

#include <QDir>
#include <QFileInfo>

FolderChoice chooseWorkingFolder(const QStringList &arguments)
{
    if (arguments.size() <= 1)
        return {QDir::currentPath(), {}};
    if (arguments.size() > 2)
        return {{}, QStringLiteral("Give at most one working folder.\nUsage: quorvane-updater [FOLDER]")};
    const QFileInfo info(arguments.at(1));
    if (!info.exists())
        return {{}, QStringLiteral("The working folder \"%1\" does not exist.").arg(arguments.at(1))};
    if (!info.isDir())
        return {{}, QStringLiteral("\"%1\" is not a folder. Give the working folder, or start the "
                                   "program inside it.").arg(arguments.at(1))};
    return {info.absoluteFilePath(), {}};
}
