/*
 * Compares the templates that the site's pages name with the files in the working folder, and
 * copies the built-in ones out of the Qt resources where a file is absent. Check and restore use
 * the same existence test on the same path, so whatever the check passes over the restore also
 * leaves alone.
 */
#include "DefaultTemplates.h"

#include "PageBuilder.h"
#include "data/LineFile.h"
#include "data/Workspace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {
const QString ResourceFolder = QStringLiteral(":/templates");
} // namespace

QStringList requiredTemplates()
{
    QStringList names;
    for (const PageSpec &page : SitePages())
        if (!names.contains(page.templateName))
            names << page.templateName;
    return names;
}

QStringList missingTemplates(const Workspace &ws)
{
    QStringList missing;
    for (const QString &name : requiredTemplates())
        if (!QFileInfo::exists(ws.templateFile(name)))
            missing << name;
    return missing;
}

QStringList defaultTemplateNames()
{
    QStringList names;
    QDirIterator it(ResourceFolder);
    while (it.hasNext()) {
        it.next();
        names << it.fileName();
    }
    // Sorted so that callers do not depend on the order in which the iterator yields the files.
    names.sort();
    return names;
}

QString restoreDefaultTemplates(const Workspace &ws, const QStringList &names, QStringList *created)
{
    const QString folder = ws.file(QStringLiteral("templates"));
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return QStringLiteral("Cannot create the folder \"%1\".").arg(QDir::toNativeSeparators(folder));
    // The first failure ends the loop. Files written before it stay and are already in created,
    // and a second call skips them.
    for (const QString &name : names) {
        const QString target = ws.templateFile(name);
        if (QFileInfo::exists(target))
            continue;
        QFile source(ResourceFolder + QLatin1Char('/') + name);
        if (!source.open(QIODevice::ReadOnly))
            return QStringLiteral("There is no default template \"%1\".").arg(name);
        if (const QString error = writeFileAtomic(target, source.readAll()).text(); !error.isEmpty())
            return error;
        if (created)
            *created << target;
    }
    return {};
}
