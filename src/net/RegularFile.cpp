/*
 * Opens a path for reading only if it is a regular file, and returns an empty string on success or
 * the reason for refusal. The type is checked on the open descriptor, so the file checked is the
 * file read, even if the path is replaced meanwhile.
 */
#include "net/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString openRegularFile(QFile &file, const QString &path)
{
    // Non-blocking for the open alone: a pipe opened for reading would wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            return QStringLiteral("it is a symbolic link, and links are not followed");
        return QString::fromLocal8Bit(std::strerror(error));
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        return folder ? QStringLiteral("it is a folder, not a file")
                      : QStringLiteral("it is not a regular file (a device or a pipe)");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // AutoCloseHandle passes the descriptor to file only when this succeeds; on failure it is
    // closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return {};
}
