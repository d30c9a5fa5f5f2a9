/*
 * Checks three subfolders of the working folder and builds one message naming those that are
 * symbolic links, or an empty string.
 */
#include "files/LinkedFolders.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <sys/stat.h>

QString linkedFoldersProblem(const QString &workingFolder)
{
    QStringList linked;
    for (const char *name : {"download", "upload", "templates"}) {
        const QString path = QDir(workingFolder).filePath(QString::fromLatin1(name));
        struct stat st { };
        // lstat looks at the link itself, where stat would report its target. A missing folder
        // fails the call and is no problem.
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode))
            linked << QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
    }
    if (linked.isEmpty())
        return {};
    // All three values go in by one arg call, so a "%2" inside a path is not replaced.
    return QStringLiteral("%1 %2 a symbolic link. The program writes and deletes files in %3 and never does so "
                          "through a link: make %3 a plain folder, then start again.")
        .arg(linked.join(QStringLiteral(", ")), linked.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
             linked.size() == 1 ? QStringLiteral("it") : QStringLiteral("each"));
}
