#include "LineFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

QByteArrayView LineCursor::next()
{
    const qsizetype n = m_data.size();
    const qsizetype start = m_pos;
    const char *d = m_data.data();
    // memchr is far quicker than a byte loop on megabyte lines.
    const void *cr = start < n ? std::memchr(d + start, '\r', size_t(n - start)) : nullptr;
    if (!cr) {
        m_pos = n;
        return m_data.sliced(start);
    }
    const qsizetype at = static_cast<const char *>(cr) - d;
    m_pos = at + 1;
    if (m_pos < n && d[m_pos] == '\n')
        ++m_pos;
    return m_data.sliced(start, at - start);
}

qsizetype countLines(QByteArrayView data)
{
    LineCursor c(data);
    qsizetype count = 0;
    while (!c.atEnd()) {
        c.next();
        ++count;
    }
    return count;
}

QList<Text> splitLines(const Text &data)
{
    QList<Text> lines;
    LineCursor c(data);
    while (!c.atEnd())
        lines.append(c.next().toByteArray());
    return lines;
}

Text copyLineForLine(QByteArrayView data, qsizetype emptyLine)
{
    Text out;
    out.reserve(data.size() + 2);
    LineCursor c(data);
    for (qsizetype i = 0; !c.atEnd(); ++i) {
        const QByteArrayView line = c.next();
        appendLine(out, i == emptyLine ? QByteArrayView() : line);
    }
    return out;
}

Text joinLines(const QList<Text> &lines)
{
    qsizetype size = 0;
    for (const Text &l : lines)
        size += l.size() + 2;
    Text out;
    out.reserve(size);
    for (const Text &l : lines)
        appendLine(out, l);
    return out;
}

namespace {
// Closes the descriptor when the read is over, whichever way it ends.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

// Straight system calls: a run reads two files per member, and an open, a status and
// a read cost half of what a QFileInfo and a QFile do. The reasons are QFile's words.
FileRead readWholeFile(const QString &path, qint64 maxBytes)
{
    FileRead r;
    const auto name = [&path] { return QFileInfo(path).fileName(); };
    const QByteArray encoded = QFile::encodeName(path);
    // Non-blocking, so that opening a pipe does not wait for a writer.
    const Descriptor file{::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    const int openError = errno;
    struct stat st{};
    const bool known = file.fd >= 0 ? ::fstat(file.fd, &st) == 0 : ::stat(encoded.constData(), &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
        r.error = QStringLiteral("\"%1\" is a folder, not a file.").arg(name());
        return r;
    }
    // A pipe or a device could block the read for ever or never end.
    if (known && !S_ISREG(st.st_mode)) {
        r.error = QStringLiteral("\"%1\" is not a plain file.").arg(name());
        return r;
    }
    const auto tooLarge = [&] {
        r.error = QStringLiteral("\"%1\" is too large (over %2 MB).").arg(name()).arg(maxBytes / (1024 * 1024));
        r.data.clear();
        return r;
    };
    if (known && maxBytes >= 0 && st.st_size > maxBytes)
        return tooLarge();
    const auto cannotRead = [&](int error) {
        r.error = QStringLiteral("Cannot read \"%1\": %2").arg(name(), qt_error_string(error));
        r.data.clear();
        return r;
    };
    if (file.fd < 0)
        return cannotRead(openError);

    // A file growing while it is read is never read past the limit.
    const qint64 limit = maxBytes >= 0 ? maxBytes + 1 : std::numeric_limits<qsizetype>::max();
    r.data.resize(qsizetype(std::min<qint64>(limit, qint64(st.st_size) + 1)));
    qsizetype size = 0;
    for (;;) {
        if (size == r.data.size()) {
            if (size >= limit)
                break;
            r.data.resize(qsizetype(std::min<qint64>(limit, qint64(size) * 2 + 4096)));
        }
        const ssize_t got = ::read(file.fd, r.data.data() + size, std::size_t(r.data.size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return cannotRead(errno);
        if (got == 0)
            break;
        size += got;
    }
    r.data.truncate(size);
    if (maxBytes >= 0 && r.data.size() > maxBytes)
        return tooLarge();
    r.ok = true;
    return r;
}

QString replaceFile(const QString &path, const Text &data)
{
    if (QFileInfo(path).isDir())
        return QStringLiteral("it is a folder");
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString();
    if (f.write(data) != data.size()) {
        const QString why = f.errorString();
        f.cancelWriting();
        return why;
    }
    if (!f.commit())
        return f.errorString();
    return {};
}

QString writeFileAtomic(const QString &path, const Text &data)
{
    const QString why = replaceFile(path, data);
    if (why.isEmpty())
        return {};
    return QStringLiteral("Cannot write \"%1\": %2").arg(QFileInfo(path).fileName(), why);
}

namespace {
// replaceFile without the sync: the same checks, links followed and permissions kept
// as QSaveFile does, so a file looks the same whichever way it was written.
QString replaceFileUnsynced(const QString &path, const Text &data)
{
    QFileInfo target(path);
    if (target.isDir())
        return QStringLiteral("it is a folder");
    QString finalPath = path;
    if (target.isSymLink()) {
        int depth = 128;
        while (--depth && target.isSymLink())
            target.setFile(target.symLinkTarget());
        if (depth > 0)
            finalPath = target.filePath();
    }
    const bool exists = target.exists();
    if (exists && !target.isWritable())
        return QStringLiteral("Existing file %1 is not writable").arg(finalPath);

    QFile temp;
    for (int attempt = 0;; ++attempt) {
        temp.setFileName(finalPath + QLatin1Char('.')
                         + QString::number(QRandomGenerator::global()->generate() % 0x1000000, 36));
        // Private until the old file's permissions are copied over.
        const bool opened = exists ? temp.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                               QFile::ReadOwner | QFile::WriteOwner)
                                   : temp.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        if (opened)
            break;
        if (!temp.exists() || attempt == 16)
            return temp.errorString();
    }
    const auto fail = [&temp](const QString &why) {
        temp.close();
        temp.remove();
        return why;
    };
    if (exists && !temp.setPermissions(target.permissions()))
        return fail(temp.errorString());
    if (temp.write(data) != data.size() || !temp.flush())
        return fail(temp.errorString());
    temp.close();
    if (temp.error() != QFileDevice::NoError)
        return fail(temp.errorString());
    // rename() replaces the old file in one step.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(finalPath).constData()) != 0)
        return fail(qt_error_string(errno));
    return {};
}
} // namespace

QString writeFileReplace(const QString &path, const Text &data)
{
    const QString why = replaceFileUnsynced(path, data);
    if (why.isEmpty())
        return {};
    return QStringLiteral("Cannot write \"%1\": %2").arg(QFileInfo(path).fileName(), why);
}

QString appendToFile(const QString &path, const Text &data)
{
    const QString name = QFileInfo(path).fileName();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return QStringLiteral("Cannot write \"%1\": %2").arg(name, f.errorString());
    if (f.write(data) != data.size() || !f.flush())
        return QStringLiteral("Cannot write \"%1\": %2").arg(name, f.errorString());
    f.close();
    if (f.error() != QFileDevice::NoError)
        return QStringLiteral("Cannot write \"%1\": %2").arg(name, f.errorString());
    return {};
}

bool fileExists(const QString &path)
{
    // One status call: the time finder asks this several times per member.
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool pathExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}
