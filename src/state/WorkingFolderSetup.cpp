/*
 * Makes the folders and starting files of a working folder, outer folder first because the rest
 * lies in it. One error string runs through the steps, and each later step is taken only while it
 * is empty, so the first failure ends the work. What was made before a failure stays; existing
 * paths are skipped, so a repeated call carries on from there. A dry run takes the same path
 * without writing.
 */
#include "state/WorkingFolderSetup.h"

#include "files/FileWrite.h"
#include "files/LineFile.h"
#include "files/LinkedFolders.h"
#include "files/SettingsFile.h"
#include "files/Workspace.h"
#include "pages/DefaultTemplates.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString makeFolder(const QString &path, QStringList *created, bool dryRun)
{
    // A plain file of this name does not count as the folder; mkpath() then fails and setup stops
    // with its error.
    if (QFileInfo(path).isDir())
        return {};
    if (!dryRun && !QDir().mkpath(path))
        return QStringLiteral("Cannot create the folder \"%1\".").arg(QDir::toNativeSeparators(path));
    if (created)
        *created << path;
    return {};
}

QString makeFile(const QString &path, const Text &content, QStringList *created, bool dryRun)
{
    // Existence alone decides: a file that is empty or was edited is left as it is.
    if (QFileInfo::exists(path))
        return {};
    const QString error = dryRun ? QString() : writeFileAtomic(path, content).text();
    if (error.isEmpty() && created)
        *created << path;
    return error;
}
} // namespace

Settings newFolderSettings()
{
    Settings s;
    s.PtMax = 6;      // "100"
    s.Penalty = 7;    // "1 hour"
    s.TableAlign = 1; // "Center"
    // A page missing from this list keeps the default of Settings, so a new page has to be added
    // here to start out chosen.
    for (int Settings::*page :
         {&Settings::Tavro, &Settings::Tavro2, &Settings::Stage, &Settings::Diff, &Settings::Leaders, &Settings::Roster,
          &Settings::Points, &Settings::Pic, &Settings::History})
        s.*page = 1;
    return s;
}

QString initWorkingFolder(const QString &folder, QStringList *created, bool dryRun)
{
    const Workspace ws(folder);
    // Checked before anything is made, so a refused folder is left untouched, and a dry run
    // reports the same reason.
    if (QString linked = linkedFoldersProblem(ws.folder()); !linked.isEmpty())
        return linked;
    QString error = makeFolder(ws.folder(), created, dryRun);
    for (const QString &sub : {QStringLiteral("templates"), QStringLiteral("download"), QStringLiteral("upload")}) {
        if (error.isEmpty())
            error = makeFolder(ws.file(sub), created, dryRun);
    }
    for (const QString &path : {ws.roster(), ws.invalidChars(), ws.times()}) {
        if (error.isEmpty())
            error = makeFile(path, Text(), created, dryRun);
    }
    if (error.isEmpty())
        error = makeFile(ws.settings(), formatSettings(newFolderSettings()), created, dryRun);
    if (error.isEmpty())
        error = makeFile(ws.stats(), Text("N/A\r\nN/A\r\nN/A\r\nN/A\r\nN/A\r\n"), created, dryRun);
    if (error.isEmpty() && dryRun) {
        for (const QString &name : defaultTemplateNames())
            if (!QFileInfo::exists(ws.templateFile(name)) && created)
                *created << ws.templateFile(name);
    } else if (error.isEmpty()) {
        error = restoreDefaultTemplates(ws, defaultTemplateNames(), created);
    }
    return error;
}
