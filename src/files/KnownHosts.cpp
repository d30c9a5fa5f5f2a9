/*
 * Adds one host key line (name, type and key, parted by blanks) to the end of a file, first making
 * the folder and file when missing.
 */
#include "files/KnownHosts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

QString defaultSshFolder()
{
    return QDir(QDir::homePath()).filePath(QStringLiteral(".ssh"));
}

QString rememberHostKey(const QString &path, const QByteArray &name, const QByteArray &type,
                        const QByteArray &base64Key)
{
    const QFileInfo info(path);
    if (!info.dir().exists()) {
        if (!QDir().mkpath(info.dir().absolutePath()))
            return QStringLiteral("Cannot make the folder %1.").arg(info.dir().absolutePath());
        QFile::setPermissions(info.dir().absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QFile file(path);
    // Asked before the open, which creates a missing file; only a new file gets its permissions
    // set.
    const bool fresh = !file.exists();
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return file.errorString();
    if (fresh)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // A last line without its end would run into ours.
    QByteArray line;
    if (file.size() > 0) {
        // The seek serves only the read: in Append mode the write still goes to the end.
        file.seek(file.size() - 1);
        if (file.read(1) != "\n")
            line += '\n';
    }
    line += name + ' ' + type + ' ' + base64Key + '\n';
    // flush hands Qt's buffer to the system, and only then can fsync put it on the disk.
    if (file.write(line) != line.size() || !file.flush() || ::fsync(file.handle()) != 0)
        return file.errorString().isEmpty() ? QStringLiteral("The file could not be written.") : file.errorString();
    return {};
}
