#include "files/PlainFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>

namespace {
constexpr auto Read = FileError::Action::Read;

PlainFile refused(const QString &path, const QString &sentence)
{
    PlainFile p;
    p.error = FileError::sentence(sentence.arg(QFileInfo(path).fileName()), path, Read);
    return p;
}

// The sentence for what is not a plain file, or empty when it is one.
QString notPlain(const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("\"%1\" is a folder, not a file.");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("\"%1\" is not a plain file.");
    return {};
}
} // namespace

FileError linkRefused(const QString &path, FileError::Action action)
{
    return FileError::sentence(QStringLiteral("\"%1\" is a symbolic link; links are never followed, so it is not %2.")
                                   .arg(QFileInfo(path).fileName(), action == FileError::Action::Read
                                                                        ? QStringLiteral("read")
                                                                        : QStringLiteral("written")),
                               path, action);
}

PlainFile openPlainFile(const QString &path, Links links)
{
    const QByteArray name = QFile::encodeName(path);
    const bool follow = links == Links::Follow;
    struct stat before { };
    const int looked = follow ? ::stat(name.constData(), &before) : ::lstat(name.constData(), &before);
    if (looked == 0 && S_ISLNK(before.st_mode)) {
        PlainFile p;
        p.error = linkRefused(path, Read);
        return p;
    }
    if (looked == 0)
        if (const QString why = notPlain(before); !why.isEmpty())
            return refused(path, why);

    PlainFile p;
    if (looked == 0)
        p.status = before;
    // Non-blocking, so that a pipe put there after the look above cannot hold the open.
    p.file = Descriptor(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW)));
    if (p.file.fd < 0) {
        const int error = errno;
        struct stat now { };
        if (error == ELOOP && ::lstat(name.constData(), &now) == 0 && S_ISLNK(now.st_mode)) {
            p.error = linkRefused(path, Read);
            return p;
        }
        p.error = FileError::fromErrno(error, path, Read);
        return p;
    }
    if (::fstat(p.file.fd, &p.status) != 0) {
        const int error = errno;
        p.file = Descriptor();
        p.error = FileError::fromErrno(error, path, Read);
        return p;
    }
    if (const QString why = notPlain(p.status); !why.isEmpty())
        return refused(path, why);
    // O_NONBLOCK stays: a plain file's reads ignore it, and clearing it would cost two
    // more system calls for each of the run's many files.
    return p;
}
