#include "SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

SmallFileSystem::SmallFileSystem(qint64 bytes)
{
    if (!m_dir.isValid()) {
        m_whyNot = QStringLiteral("no temporary folder for the small file system");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs", 0, options.constData()) != 0) {
        m_whyNot = QStringLiteral("cannot mount a small tmpfs here (%1); the full-disk cases need root")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

SmallFileSystem::~SmallFileSystem()
{
    // Lazily, so that a file a failed test left open cannot keep the mount.
    if (m_mounted)
        ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
}

QString SmallFileSystem::file(const QString &relative) const
{
    return QDir(path()).filePath(relative);
}

void SmallFileSystem::fill()
{
    const int fd = ::open(QFile::encodeName(file(QString::fromLatin1(FillerName))).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // Big blocks first, then single bytes, so that not even a part of a page is left.
    static const char block[64 * 1024] = {};
    for (std::size_t size : {sizeof block, std::size_t(512), std::size_t(1)})
        while (::write(fd, block, size) > 0) { }
    ::close(fd);
}

void SmallFileSystem::makeRoom()
{
    QFile::remove(file(QString::fromLatin1(FillerName)));
}
