#include "LineFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

FileRead readWholeFile(const QString &path, qint64 maxBytes)
{
    FileRead r;
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (info.isDir()) {
        r.error = QStringLiteral("\"%1\" is a folder, not a file.").arg(name);
        return r;
    }
    // A pipe or a device could block the read for ever or never end.
    if (info.exists() && !info.isFile()) {
        r.error = QStringLiteral("\"%1\" is not a plain file.").arg(name);
        return r;
    }
    const auto tooLarge = [&] {
        r.error = QStringLiteral("\"%1\" is too large (over %2 MB).").arg(name).arg(maxBytes / (1024 * 1024));
        r.data.clear();
        return r;
    };
    if (maxBytes >= 0 && info.size() > maxBytes)
        return tooLarge();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        r.error = QStringLiteral("Cannot read \"%1\": %2").arg(name, f.errorString());
        return r;
    }
    if (maxBytes < 0) {
        r.data = f.readAll();
    } else {
        // In pieces, so that a file growing while it is read never goes past the limit.
        r.data.reserve(info.size());
        for (;;) {
            const QByteArray piece = f.read(1024 * 1024);
            if (piece.isEmpty())
                break;
            r.data += piece;
            if (r.data.size() > maxBytes)
                return tooLarge();
        }
    }
    if (f.error() != QFileDevice::NoError) {
        r.error = QStringLiteral("Cannot read \"%1\": %2").arg(name, f.errorString());
        r.data.clear();
        return r;
    }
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
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool pathExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}
