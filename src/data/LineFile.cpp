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
// Closes the descriptor when the read is over, whichever way it ends.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Closes now, for the close's own error (a full disk may show only there).
    bool close() { return ::close(std::exchange(fd, -1)) == 0; }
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
// Writes the whole text to the descriptor; the reason when it cannot.
QString writeAll(int fd, const Text &data)
{
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t put = ::write(fd, data.constData() + done, std::size_t(data.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return qt_error_string(put < 0 ? errno : ENOSPC);
        done += put;
    }
    return {};
}

// A new file made nameless in its folder and given its name only once it is whole:
// one change to the folder instead of three. False when the system cannot do it;
// then the caller goes the way of a named temporary file.
bool writeNameless(const QByteArray &target, const Text &data, QString &why)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const Descriptor file{::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)};
    if (file.fd < 0)
        return false;
    if (why = writeAll(file.fd, data); !why.isEmpty())
        return true;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.fd);
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0;
}

// replaceFile without the sync: the same checks, links followed and permissions kept
// as QSaveFile does, so a file looks the same whichever way it was written. In plain
// system calls: a run writes a backup for every member.
QString replaceFileUnsynced(const QString &path, const Text &data)
{
    QString finalPath = path;
    QByteArray target = QFile::encodeName(path);
    struct stat st{};
    bool exists = ::lstat(target.constData(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        QFileInfo info(path);
        if (info.isDir())
            return QStringLiteral("it is a folder");
        int depth = 128;
        while (--depth && info.isSymLink())
            info.setFile(info.symLinkTarget());
        if (depth > 0)
            finalPath = info.filePath();
        target = QFile::encodeName(finalPath);
        exists = info.exists() && ::stat(target.constData(), &st) == 0;
    }
    if (exists && S_ISDIR(st.st_mode))
        return QStringLiteral("it is a folder");
    if (exists && ::access(target.constData(), W_OK) != 0)
        return QStringLiteral("Existing file %1 is not writable").arg(finalPath);

    QString why;
    if (!exists && writeNameless(target, data, why))
        return why;

    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = target + '.' + QByteArray::number(QRandomGenerator::global()->generate() % 0x1000000, 36);
        // Private until the old file's permissions are copied over.
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 16))
            return qt_error_string(errno);
    }
    Descriptor file{fd};
    if (exists) {
        // The old file's permissions as QSaveFile copies them: what the writer may do
        // with the old file, it may do with the new one as its owner.
        mode_t mode = (st.st_mode & 0777) | S_IWUSR;
        if (::access(target.constData(), R_OK) == 0)
            mode |= S_IRUSR;
        if (::access(target.constData(), X_OK) == 0)
            mode |= S_IXUSR;
        if (::fchmod(fd, mode) != 0)
            why = qt_error_string(errno);
    }
    if (why.isEmpty())
        why = writeAll(fd, data);
    if (!file.close() && why.isEmpty())
        why = qt_error_string(errno);
    // rename() replaces the old file in one step.
    if (why.isEmpty() && ::rename(temp.constData(), target.constData()) != 0)
        why = qt_error_string(errno);
    if (!why.isEmpty())
        ::unlink(temp.constData());
    return why;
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

QString AppendFile::append(const Text &data)
{
    const auto failed = [this] {
        const QString why = m_file.errorString();
        m_file.close();
        return QStringLiteral("Cannot write \"%1\": %2").arg(QFileInfo(m_file.fileName()).fileName(), why);
    };
    if (!m_file.isOpen() && !m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        return failed();
    // Flushed at once: each line is on its way to the disk before the run goes on.
    if (m_file.write(data) != data.size() || !m_file.flush())
        return failed();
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
