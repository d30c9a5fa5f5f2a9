#include "files/FolderLock.h"

#include "files/Descriptor.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// A lock file is a few short lines; anything longer is not one.
constexpr qsizetype MaxLockBytes = 4096;

QByteArray readAt(int fd)
{
    QByteArray data(MaxLockBytes, '\0');
    const ssize_t got = ::pread(fd, data.data(), std::size_t(data.size()), 0);
    data.truncate(got > 0 ? qsizetype(got) : 0);
    return data;
}

bool processRunning(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Why the lock file's text names no live holder on this host, or empty when it may
// name one (a live process, or one of another host that cannot be asked).
QString staleReason(const QByteArray &data)
{
    if (data.isEmpty())
        return QStringLiteral("it was empty");
    const QList<QByteArray> lines = data.split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).toLongLong(&ok);
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return QStringLiteral("it names no process");
    const QString host = QString::fromUtf8(lines.value(2));
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return {};
    if (!processRunning(pid))
        return QStringLiteral("process %1 is no longer running").arg(pid);
    return {};
}
} // namespace

FolderLock::FolderLock(const QString &folder) : m_path(QDir(folder).filePath(fileName())), m_lock(m_path)
{
    // Held for hours by an open window: only a holder that is gone makes it stale.
    m_lock.setStaleLockTime(0);
}

FolderLock::State FolderLock::acquire()
{
    if (m_lock.isLocked())
        return State::Held;
    m_takenOver.clear();
    const QByteArray name = QFile::encodeName(m_path);
    // A live holder keeps a lock on the file's descriptor for as long as it runs:
    // whoever can take that lock may judge the file's text. Neither a link nor
    // anything but a plain file of that name is a lock of ours.
    QString reason;
    struct stat entry { };
    if (::lstat(name.constData(), &entry) == 0 && !S_ISDIR(entry.st_mode)) {
        const Descriptor file(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st { };
        if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            reason = QStringLiteral("it could not be read");
        } else if (::flock(file.fd, LOCK_EX | LOCK_NB) == 0) {
            reason = staleReason(readAt(file.fd));
            // A copy that has just made the file writes its text a moment later.
            if (!reason.isEmpty() && st.st_size == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                reason = staleReason(readAt(file.fd));
            }
            struct stat now { };
            if (::lstat(name.constData(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev)
                reason.clear(); // replaced meanwhile: the new file is judged below
        }
        if (!reason.isEmpty() && ::unlink(name.constData()) == 0)
            m_takenOver = QStringLiteral("The lock file \"%1\" was stale (%2) and has been taken over.")
                              .arg(QDir::toNativeSeparators(m_path), reason);
    }
    errno = 0;
    if (m_lock.tryLock(0))
        return State::Held;
    const int err = errno;
    switch (m_lock.error()) {
        case QLockFile::LockFailedError: return State::Busy;
        case QLockFile::PermissionError:
            m_error = QString::fromLocal8Bit(std::strerror(err != 0 ? err : EACCES));
            return State::Failed;
        case QLockFile::NoError:
        case QLockFile::UnknownError: break;
    }
    m_error =
        err != 0 ? QString::fromLocal8Bit(std::strerror(err)) : QStringLiteral("The lock file could not be written.");
    return State::Failed;
}

FolderLock::Holder FolderLock::holder() const
{
    Holder h;
    QString host;
    // On failure a fresh Holder goes back: process id 0, no program name.
    if (!m_lock.getLockInfo(&h.pid, &host, &h.program))
        return {};
    return h;
}
