/*
 * Keeps the manifest as a list of lines in memory, looked up by location and name together. load()
 * fills the list from the file, find() and note() work on the list alone, and save() writes it out
 * whole. So load() has to come before the first save(), or the entries already in the file are
 * lost.
 */
#include "files/UploadManifest.h"

#include "files/FileWrite.h"
#include "files/LineFile.h"

#include <QFile>
#include <sys/stat.h>

QString UploadManifest::load()
{
    m_lines.clear();
    if (!pathExists(m_path))
        return {};
    const FileRead read = readWholeFile(m_path, MaxBytes);
    if (!read.ok)
        return read.error.text();
    const QByteArray &data = read.data;
    for (QByteArray raw : data.split('\n')) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QList<QByteArray> fields = raw.split('\t');
        bool ok = false;
        // A line has four fields, or five when the last is 64 characters long; otherwise ok stays
        // false and the line is skipped, as is the empty piece after the last line end.
        const bool undated = fields.size() == 5 && fields[4].size() == 64;
        const qint64 size = fields.size() == 4 || undated ? fields[2].toLongLong(&ok) : 0;
        if (!ok || fields[1].isEmpty() || fields[3].size() != 64)
            continue; // not a line of ours: the file is only a hint, so it is passed over
        // The hashes are lowered so that comparing them as bytes does not depend on the file's
        // letter case.
        m_lines.append({QString::fromUtf8(fields[0]), fields[1],
                        SentFile{size, fields[3].toLower(), undated ? fields[4].toLower() : QByteArray()}});
    }
    return {};
}

std::optional<SentFile> UploadManifest::find(const QString &location, const QByteArray &name) const
{
    for (const Line &line : m_lines)
        if (line.location == location && line.name == name)
            return line.file;
    return std::nullopt;
}

void UploadManifest::note(const QString &location, const QByteArray &name, const SentFile &file)
{
    bool replaced = false;
    // There is no early exit: if the file held the same location and name twice, both entries get
    // the new value.
    for (Line &line : m_lines)
        if (line.location == location && line.name == name) {
            line.file = file;
            replaced = true;
        }
    if (!replaced)
        m_lines.append({location, name, file});
}

QString UploadManifest::save() const
{
    QByteArray data;
    for (const Line &line : m_lines)
        data += line.location.toUtf8() + '\t' + line.name + '\t' + QByteArray::number(line.file.size) + '\t'
                + line.file.sha256 + (line.file.undated.isEmpty() ? QByteArray() : '\t' + line.file.undated) + "\r\n";
    // A file too large to read is the keeper's to look at, not to be replaced unseen.
    struct stat st { };
    // A missing file makes lstat() fail and is simply written; one of exactly 16777216 bytes is
    // still replaced.
    if (::lstat(QFile::encodeName(m_path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > MaxBytes)
        return QStringLiteral("\"%1\" is too large (over %2 MB), so it is neither read nor replaced.")
            .arg(QString::fromLatin1(FileName))
            .arg(MaxBytes / (1024 * 1024));
    return writeFileAtomic(m_path, data).text();
}
