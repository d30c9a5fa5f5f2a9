#include "files/FileWrite.h"

#include "files/Descriptor.h"
#include "files/PlainFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr auto Write = FileError::Action::Write;
const QLatin1String TemporaryMark("saving-");

// Writes the whole text; 0 or the errno of the failure.
int writeAll(int fd, const char *data, qsizetype size)
{
    for (qsizetype done = 0; done < size;) {
        const ssize_t put = ::write(fd, data + done, std::size_t(size - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return errno;
        if (put == 0)
            return ENOSPC;
        done += put;
    }
    return 0;
}

int writeAll(int fd, const Text &data)
{
    return writeAll(fd, data.constData(), data.size());
}

// What goes into a new file: 0 or the errno of the failure.
using FileBody = std::function<int(int fd)>;

int syncFile(int fd)
{
    return ::fsync(fd) == 0 ? 0 : errno;
}

QByteArray folderOf(const QByteArray &target)
{
    const qsizetype slash = target.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
}

// Syncs the folder, so that a new or renamed entry survives a crash; 0 or the errno.
// A file system that cannot sync a folder (EINVAL) keeps its entries its own way.
int syncFolder(const QByteArray &folder)
{
    const Descriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0)
        return errno;
    if (::fsync(dir.fd) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

QByteArray randomEnding()
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QByteArray out(6, '0');
    for (char &c : out)
        c = digits[QRandomGenerator::global()->bounded(36)];
    return out;
}

// A new file made nameless in its folder and given its name only once it is whole:
// no temporary name is ever seen, even after a crash. False when the system cannot
// do it (or the name was taken meanwhile); then the caller goes the named way.
bool writeNameless(const QByteArray &target, const FileBody &body, bool durable, int &error)
{
    const QByteArray folder = folderOf(target);
    Descriptor file(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (file.fd < 0)
        return false;
    error = body(file.fd);
    if (!error && durable)
        error = syncFile(file.fd);
    if (error)
        return true;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) != 0)
        return false;
    if (!file.close())
        error = errno;
    if (!error && durable)
        error = syncFolder(folder);
    return true;
}

// The entry a replace puts its file in, as it stands now: refused when it is a folder,
// a link that must not be written through, or a file the writer may not write.
struct Target {
    QByteArray name;
    struct stat st { };
    bool named = false;  // a file, a folder or a link has the name
    bool exists = false; // a file whose permissions the new one takes
};

FileError lookAtTarget(const QString &path, bool refuseLinks, Target &t)
{
    t.name = QFile::encodeName(path);
    t.named = ::lstat(t.name.constData(), &t.st) == 0;
    t.exists = t.named;
    if (t.exists && S_ISLNK(t.st.st_mode)) {
        // A data file that is a link could put the program's text into any file of
        // the machine: it is refused, as the readers refuse it.
        if (refuseLinks)
            return linkRefused(path, Write);
        t.exists = false; // the rename below replaces the link itself
    }
    if (t.exists && S_ISDIR(t.st.st_mode))
        return FileError::because(QStringLiteral("it is a folder"), path, Write);
    if (t.exists && ::access(t.name.constData(), W_OK) != 0)
        return FileError::because(QStringLiteral("Existing file %1 is not writable").arg(path), path, Write);
    return {};
}

// A temporary file beside the target, private when it is to take an old file's
// permissions; -1 with errno set when none can be made.
int openTemporary(const QByteArray &target, bool exists, QByteArray &temp)
{
    for (int attempt = 0;; ++attempt) {
        temp = target + '.' + TemporaryMark.data() + randomEnding();
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd >= 0 || errno != EEXIST || attempt == 16)
            return fd;
    }
}

// What the writer may do with the old file, it may do with the new one as its owner.
int takePermissions(int fd, const Target &t)
{
    if (!t.exists)
        return 0;
    mode_t mode = (t.st.st_mode & 0777) | S_IWUSR;
    if (::access(t.name.constData(), R_OK) == 0)
        mode |= S_IRUSR;
    if (::access(t.name.constData(), X_OK) == 0)
        mode |= S_IXUSR;
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

// The written temporary file closed and renamed over the target in one step; on a
// failure it is removed. 0 or the errno.
int putInPlace(Descriptor &file, const QByteArray &temp, const QByteArray &target, int error)
{
    if (!file.close() && !error)
        error = errno;
    if (!error && ::rename(temp.constData(), target.constData()) != 0)
        error = errno;
    if (error)
        ::unlink(temp.constData());
    return error;
}

FileError replaceFile(const QString &path, const FileBody &body, bool durable, bool refuseLinks)
{
    Target t;
    if (FileError refused = lookAtTarget(path, refuseLinks, t); refused.failed())
        return refused;

    int error = 0;
    if (!t.named && writeNameless(t.name, body, durable, error))
        return error ? FileError::fromErrno(error, path, Write) : FileError();

    QByteArray temp;
    Descriptor file(openTemporary(t.name, t.exists, temp));
    if (file.fd < 0)
        return FileError::fromErrno(errno, path, Write);
    error = takePermissions(file.fd, t);
    if (!error)
        error = body(file.fd);
    if (!error && durable)
        error = syncFile(file.fd);
    if ((error = putInPlace(file, temp, t.name, error)))
        return FileError::fromErrno(error, path, Write);
    if (durable)
        if (const int e = syncFolder(folderOf(t.name)))
            return FileError::fromErrno(e, path, Write);
    return {};
}

// Opens for appending, creating the file when missing; created says whether it did.
// Non-blocking, so that a pipe of that name cannot hold the program.
int openForAppend(const QString &path, bool &created)
{
    const QByteArray name = QFile::encodeName(path);
    created = false;
    int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_CREAT | O_EXCL,
                    0666);
        created = fd >= 0;
    }
    return fd;
}

FileError appendOpenError(int error, const QString &path)
{
    struct stat st { };
    if (error == ELOOP && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return linkRefused(path, Write);
    return FileError::fromErrno(error, path, Write);
}

// One append to an open file; undone to the old length when it fails.
FileError appendTo(int fd, const QString &path, const Text &data, bool durable)
{
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return FileError::fromErrno(errno, path, Write);
    if (!S_ISREG(st.st_mode))
        return FileError::because(QStringLiteral("it is not a plain file"), path, Write);
    int error = writeAll(fd, data);
    if (!error && durable)
        error = syncFile(fd);
    if (error) {
        // Half a group at the end would make the whole file faulty at the next start.
        // Should the undo itself fail, the reason shown is still the first one.
        (void)::ftruncate(fd, st.st_size);
        return FileError::fromErrno(error, path, Write);
    }
    return {};
}

} // namespace

FileError writeFileAtomic(const QString &path, const Text &data)
{
    return replaceFile(
        path, [&data](int fd) { return writeAll(fd, data); }, true, true);
}

FileError writeFileReplace(const QString &path, const Text &data)
{
    return replaceFile(
        path, [&data](int fd) { return writeAll(fd, data); }, false, false);
}

FileError writeFileReplaceStreamed(const QString &path, const std::function<int(const ByteSink &)> &produce)
{
    return replaceFile(
        path,
        [&produce](int fd) {
            return produce([fd](const char *data, qsizetype size) { return writeAll(fd, data, size); });
        },
        false, false);
}

PreparedFile PreparedFile::write(const QString &path, const std::function<int(const ByteSink &)> &produce)
{
    PreparedFile p;
    p.m_path = path;
    const QByteArray target = QFile::encodeName(path);
    struct stat st { };
    const bool exists = ::lstat(target.constData(), &st) == 0 && S_ISREG(st.st_mode);
    p.m_file = Descriptor(openTemporary(target, exists, p.m_temp));
    if (p.m_file.fd < 0) {
        p.m_temp.clear();
        return p;
    }
    const int fd = p.m_file.fd;
    if (produce([fd](const char *data, qsizetype size) { return writeAll(fd, data, size); }) != 0)
        p.drop();
    return p;
}

PreparedFile::PreparedFile(PreparedFile &&other) noexcept
    : m_path(std::move(other.m_path)), m_temp(std::exchange(other.m_temp, {})), m_file(std::move(other.m_file))
{ }

PreparedFile &PreparedFile::operator=(PreparedFile &&other) noexcept
{
    if (this != &other) {
        drop();
        m_path = std::move(other.m_path);
        m_temp = std::exchange(other.m_temp, {});
        m_file = std::move(other.m_file);
    }
    return *this;
}

PreparedFile::~PreparedFile()
{
    drop();
}

void PreparedFile::drop()
{
    m_file = Descriptor();
    if (!m_temp.isEmpty())
        ::unlink(std::exchange(m_temp, {}).constData());
}

FileError PreparedFile::commit()
{
    if (!ok())
        return FileError::because(QStringLiteral("it was not written"), m_path, Write);
    Target t;
    FileError refused = lookAtTarget(m_path, false, t);
    int error = refused.ok() ? takePermissions(m_file.fd, t) : 0;
    if (refused.failed()) {
        drop();
        return refused;
    }
    error = putInPlace(m_file, m_temp, t.name, error);
    m_temp.clear(); // renamed, or removed with the failure
    return error ? FileError::fromErrno(error, m_path, Write) : FileError();
}

FileError appendToFile(const QString &path, const Text &data)
{
    bool created = false;
    Descriptor file(openForAppend(path, created));
    if (file.fd < 0)
        return appendOpenError(errno, path);
    FileError error = appendTo(file.fd, path, data, true);
    if (!file.close() && error.ok())
        error = FileError::fromErrno(errno, path, Write);
    if (created && error.failed())
        ::unlink(QFile::encodeName(path).constData());
    else if (created)
        if (const int e = syncFolder(folderOf(QFile::encodeName(path))))
            error = FileError::fromErrno(e, path, Write);
    return error;
}

AppendFile::~AppendFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileError AppendFile::append(const Text &data)
{
    bool created = false;
    if (m_fd < 0 && (m_fd = openForAppend(m_path, created)) < 0)
        return appendOpenError(errno, m_path);
    const FileError error = appendTo(m_fd, m_path, data, false);
    if (error.failed()) {
        ::close(std::exchange(m_fd, -1));
        if (created)
            ::unlink(QFile::encodeName(m_path).constData());
    }
    return error;
}

QString temporaryNameFor(const QString &fileName)
{
    return fileName + QLatin1Char('.') + TemporaryMark + QString::fromLatin1(randomEnding());
}

namespace {
bool isLetterOrDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// This program's own ending: "saving-" and six lower-case letters and digits.
bool ownTemporaryEnding(std::string_view ending)
{
    if (ending.size() != size_t(TemporaryMark.size() + 6)
        || ending.substr(0, TemporaryMark.size()) != TemporaryMark.data())
        return false;
    for (char c : ending.substr(TemporaryMark.size()))
        if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z'))
            return false;
    return true;
}

// Whether the ending after the last dot is one an earlier save gave its temporary file.
bool temporaryEnding(std::string_view ending, bool programOwnsFolder)
{
    if (ending.empty() || ending.size() > 6)
        return false;
    bool upper = false, lower = false, digit = false;
    for (char c : ending) {
        if (!isLetterOrDigit(c))
            return false;
        upper |= c >= 'A' && c <= 'Z';
        lower |= c >= 'a' && c <= 'z';
        digit |= c >= '0' && c <= '9';
    }
    // Earlier saves ended the name in six random letters and digits. Only endings
    // that mix upper case, lower case and digits count, so that a keeper's own
    // "roster.txt.backup" or "roster.txt.old123" is never taken for one.
    return programOwnsFolder || (ending.size() == 6 && upper && lower && digit);
}
} // namespace

QStringList removeStaleTemporaryFiles(const QString &folder, const QStringList &savedNames, bool programOwnsFolder)
{
    QStringList removed;
    std::vector<QRegularExpression> saved;
    for (const QString &name : savedNames)
        saved.emplace_back(QRegularExpression::wildcardToRegularExpression(name));
    const auto isSaved = [&saved](const QString &name) {
        return std::any_of(saved.begin(), saved.end(),
                           [&name](const QRegularExpression &r) { return r.match(name).hasMatch(); });
    };
    // Straight through the folder's entries, unsorted: download/ may hold two files
    // per member, and this runs at every start and reload.
    // A folder that is a link is not the program's to clean up.
    const QByteArray encoded = QFile::encodeName(folder);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return removed;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // A leftover is the saved file's name (which has a dot of its own) and an ending.
        const std::size_t dot = name.rfind('.');
        if (dot == std::string_view::npos || name.substr(0, dot).find('.') == std::string_view::npos)
            continue;
        // The program's own mark is left by a save of whatever file, new kinds included.
        if (!ownTemporaryEnding(name.substr(dot + 1))
            && (!temporaryEnding(name.substr(dot + 1), programOwnsFolder)
                || !isSaved(QFile::decodeName(QByteArray(name.data(), qsizetype(dot))))))
            continue;
        // Only plain files: a link or folder of such a name is not a save's leftover.
        struct stat st { };
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            removed << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    return removed;
}
