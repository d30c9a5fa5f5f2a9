/*
 * Makes the folders and data files a working folder lacks and keeps those already there, so it can
 * run again on a folder in use. Steps run only while the error text is empty: the first failure
 * skips the rest and is returned, and what was made before it stays.
 */
#include "WorkingFolderSetup.h"

#include "LineFile.h"
#include "Workspace.h"
#include "pages/DefaultTemplates.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString makeFolder(const QString &path, QStringList *created)
{
    if (QFileInfo(path).isDir())
        return {};
    // mkpath makes missing parents too, but only the path itself goes into the created list.
    if (!QDir().mkpath(path))
        return QStringLiteral("Cannot create the folder \"%1\".").arg(QDir::toNativeSeparators(path));
    if (created)
        *created << path;
    return {};
}

QString makeFile(const QString &path, const Text &content, QStringList *created)
{
    // Anything of that name counts, even an empty file or a folder.
    if (QFileInfo::exists(path))
        return {};
    const QString error = writeFileAtomic(path, content);
    if (error.isEmpty() && created)
        *created << path;
    return error;
}
} // namespace

QString initWorkingFolder(const QString &folder, QStringList *created)
{
    const Workspace ws(folder);
    QString error = makeFolder(ws.folder(), created);
    for (const QString &sub : {QStringLiteral("templates"), QStringLiteral("download"), QStringLiteral("upload")}) {
        if (error.isEmpty())
            error = makeFolder(ws.file(sub), created);
    }
    // An empty settings file reads as settings never saved, not as a faulty one.
    for (const QString &path : {ws.roster(), ws.settings(), ws.invalidChars(), ws.times()}) {
        if (error.isEmpty())
            error = makeFile(path, Text(), created);
    }
    // Five lines, one for each entry of Stats.
    if (error.isEmpty())
        error = makeFile(ws.stats(), Text("N/A\r\nN/A\r\nN/A\r\nN/A\r\nN/A\r\n"), created);
    if (error.isEmpty())
        error = restoreDefaultTemplates(ws, defaultTemplateNames(), created);
    return error;
}
