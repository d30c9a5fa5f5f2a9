/*
 * Wraps a QLockFile in one folder: acquire() makes a single attempt and sorts the outcome into a
 * state, keeping the reason for a failure, and holder() reads who has the lock.
 */
#include "files/FolderLock.h"

#include <QDir>
#include <cerrno>
#include <cstring>

FolderLock::FolderLock(const QString &folder) : m_lock(QDir(folder).filePath(fileName()))
{
    // Held for hours by an open window: only a holder that is gone makes it stale.
    m_lock.setStaleLockTime(0);
}

FolderLock::State FolderLock::acquire()
{
    if (m_lock.isLocked())
        return State::Held;
    // Cleared so that an old error is not taken for this attempt's reason.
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
