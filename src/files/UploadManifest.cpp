#include "files/UploadManifest.h"

#include <QFile>
#include <QSaveFile>

#include <unistd.h>

QString UploadManifest::load()
{
    m_lines.clear();
    QFile file(m_path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    for (QByteArray raw : data.split('\n')) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QList<QByteArray> fields = raw.split('\t');
        bool ok = false;
        const bool undated = fields.size() == 5 && fields[4].size() == 64;
        const qint64 size = fields.size() == 4 || undated ? fields[2].toLongLong(&ok) : 0;
        if (!ok || fields[1].isEmpty() || fields[3].size() != 64)
            continue; // not a line of ours: the file is only a hint, so it is passed over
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

QString UploadManifest::record(const QString &location, const QByteArray &name, const SentFile &file)
{
    bool replaced = false;
    for (Line &line : m_lines)
        if (line.location == location && line.name == name) {
            line.file = file;
            replaced = true;
        }
    if (!replaced)
        m_lines.append({location, name, file});

    QByteArray data;
    for (const Line &line : m_lines)
        data += line.location.toUtf8() + '\t' + line.name + '\t' + QByteArray::number(line.file.size) + '\t'
                + line.file.sha256 + (line.file.undated.isEmpty() ? QByteArray() : '\t' + line.file.undated) + "\r\n";
    // The buffer is flushed and checked before the commit (commit alone would rename a
    // short file into place on a full disk), and the bytes reach the disk before the
    // name does.
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    if (out.write(data) != data.size() || !out.flush() || ::fsync(out.handle()) != 0) {
        const QString why = out.errorString();
        out.cancelWriting();
        return why.isEmpty() ? QStringLiteral("The file could not be written.") : why;
    }
    if (!out.commit())
        return out.errorString();
    return {};
}
