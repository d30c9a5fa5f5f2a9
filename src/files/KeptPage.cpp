#include "files/KeptPage.h"
#include "files/PlainFile.h"

#include "files/FileWrite.h"
#include "files/LineFile.h"

#include <QFile>

namespace {

constexpr QByteArrayView Magic = "kept page 1";
// The head is a few short lines: the address, an ETag and a date, each capped.
constexpr qint64 MaxHeadBytes = 8 * 1024;

bool holdsLineEnd(QByteArrayView field)
{
    return field.contains('\r') || field.contains('\n');
}

// Reads the head from data; sets bodyAt to where the page's bytes begin.
std::optional<KeptPage> parseHead(const QByteArray &data, qsizetype *bodyAt)
{
    KeptPage page;
    qsizetype at = 0;
    QByteArray fields[5];
    for (QByteArray &field : fields) {
        const qsizetype end = data.indexOf("\r\n", at);
        if (end < 0)
            return std::nullopt;
        field = data.mid(at, end - at);
        at = end + 2;
    }
    if (fields[0] != Magic || !fields[4].isEmpty() || fields[1].isEmpty())
        return std::nullopt;
    page.address = fields[1];
    page.etag = fields[2];
    page.lastModified = fields[3];
    *bodyAt = at;
    return page;
}

} // namespace

QString keptPageFileName(const Text &safeName)
{
    return toDisplay(safeName) + QStringLiteral(".page");
}

std::optional<KeptPage> readKeptPageHead(const QString &path)
{
    // Its validators go to the member's server: never those of a file a link points at.
    PlainFile plain = openPlainFile(path);
    QFile file;
    if (!plain.ok() || !file.open(plain.file.release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return std::nullopt;
    qsizetype bodyAt = 0;
    return parseHead(file.read(MaxHeadBytes), &bodyAt);
}

std::optional<KeptPage> readKeptPage(const QString &path, qint64 maxBodyBytes)
{
    FileRead read = readWholeFile(path, maxBodyBytes + MaxHeadBytes);
    if (!read.ok)
        return std::nullopt;
    qsizetype bodyAt = 0;
    std::optional<KeptPage> page = parseHead(read.data.left(MaxHeadBytes), &bodyAt);
    if (!page || read.data.size() - bodyAt > maxBodyBytes)
        return std::nullopt;
    read.data.remove(0, bodyAt); // in place: a page is not copied
    page->body = std::move(read.data);
    return page;
}

FileError writeKeptPage(const QString &path, const KeptPage &page)
{
    const Text head =
        Magic.toByteArray() + "\r\n" + page.address + "\r\n" + page.etag + "\r\n" + page.lastModified + "\r\n\r\n";
    if (page.address.isEmpty() || holdsLineEnd(page.address) || holdsLineEnd(page.etag)
        || holdsLineEnd(page.lastModified) || head.size() > MaxHeadBytes)
        return FileError::because(QStringLiteral("its address or validators cannot be kept"), path,
                                  FileError::Action::Write);
    // A copy for the next run: replaced whole, without a sync (a crash loses it, and
    // the page is fetched whole again).
    return writeFileReplace(path, head + page.body);
}
