/*
 * Builds the paths of the program's files from one folder. The folder is made absolute on
 * construction, so a later change of the process's current directory does not move the paths. The
 * methods named after a file or subfolder go through file(), which joins text and does not touch
 * the disk: a returned path may lead to nothing yet.
 */
#pragma once
// The working folder and the names of the files in it.
#include <QDir>
#include <QString>

class Workspace
{
public:
    explicit Workspace(const QString &folder) : m_dir(QDir(folder).absolutePath()) { }

    QString folder() const { return m_dir.path(); }
    // QDir::filePath() returns an absolute argument unchanged, without the folder before it.
    QString file(const QString &relative) const { return m_dir.filePath(relative); }

    QString roster() const { return file(QStringLiteral("roster.txt")); }
    QString settings() const { return file(QStringLiteral("settings.dat")); }
    QString invalidChars() const { return file(QStringLiteral("invalidchrs.dat")); }
    QString times() const { return file(QStringLiteral("times.dat")); }
    QString stats() const { return file(QStringLiteral("stats.dat")); }
    QString errors() const { return file(QStringLiteral("errors.txt")); }
    QString faultyRoster() const { return file(QStringLiteral("faultyroster.txt")); }
    QString faultySettings() const { return file(QStringLiteral("faultysettings.txt")); }
    QString faultyTimes() const { return file(QStringLiteral("faultytimes.txt")); }
    QString download(const QString &name) const { return file(QStringLiteral("download/") + name); }
    QString upload(const QString &name) const { return file(QStringLiteral("upload/") + name); }
    QString templateFile(const QString &name) const { return file(QStringLiteral("templates/") + name); }

private:
    QDir m_dir;
};
