#include "files/LineFile.h"

#include "files/Descriptor.h"
#include "files/PlainFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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
FileError tooLargeError(const QString &path, qint64 maxBytes)
{
    return FileError::sentence(QStringLiteral("\"%1\" is too large (over %2 MB).")
                                   .arg(QFileInfo(path).fileName())
                                   .arg(maxBytes / (1024 * 1024)),
                               path, FileError::Action::Read);
}
} // namespace

FileRead readFileInPieces(const QString &path, qint64 maxBytes, const std::function<void(QByteArrayView)> &take,
                          Links links)
{
    FileRead r;
    PlainFile opened = openPlainFile(path, links);
    if (maxBytes >= 0 && S_ISREG(opened.status.st_mode) && opened.status.st_size > maxBytes) {
        r.error = tooLargeError(path, maxBytes);
        return r;
    }
    if (!opened.ok()) {
        r.error = opened.error;
        return r;
    }
    constexpr qsizetype BlockBytes = 1 << 20;
    Text block(BlockBytes, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t got = ::read(opened.file.fd, block.data(), std::size_t(block.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            r.error = FileError::fromErrno(errno, path, FileError::Action::Read);
            return r;
        }
        if (got == 0)
            break;
        total += got;
        // A file growing while it is read is never read past the limit.
        if (maxBytes >= 0 && total > maxBytes) {
            r.error = tooLargeError(path, maxBytes);
            return r;
        }
        take(QByteArrayView(block.constData(), got));
    }
    r.ok = true;
    return r;
}

// Straight system calls: a run reads two files per member, and an open, a status and
// a read cost half of what a QFileInfo and a QFile do. The reasons are QFile's words.
FileRead readWholeFile(const QString &path, qint64 maxBytes, Links links)
{
    FileRead r;
    PlainFile opened = openPlainFile(path, links);
    const Descriptor &file = opened.file;
    const struct stat &st = opened.status;
    const auto tooLarge = [&] {
        r.error = tooLargeError(path, maxBytes);
        r.data.clear();
        return r;
    };
    // Over the limit is said first, even of a file one may not read.
    if (maxBytes >= 0 && S_ISREG(st.st_mode) && st.st_size > maxBytes)
        return tooLarge();
    if (!opened.ok()) {
        r.error = opened.error;
        return r;
    }
    const auto cannotRead = [&](int error) {
        r.error = FileError::fromErrno(error, path, FileError::Action::Read);
        r.data.clear();
        return r;
    };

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
        // All the bytes the file had when it was opened: no read just to meet its end.
        if (size == st.st_size)
            break;
    }
    r.data.truncate(size);
    if (maxBytes >= 0 && r.data.size() > maxBytes)
        return tooLarge();
    r.ok = true;
    return r;
}

bool fileExists(const QString &path)
{
    // One status call: the time finder asks this several times per member.
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool pathExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}
