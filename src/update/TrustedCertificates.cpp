/*
 * Keeps a file of host and fingerprint pairs in memory as raw lines, which are parsed anew at each
 * lookup. pin rewrites the whole file from those lines, so they must hold the file's content
 * before it is called.
 */
#include "TrustedCertificates.h"

#include "data/LineFile.h"

#include <QFile>

namespace {

// "host:port FINGERPRINT" → the two fields; nullopt for a line of another form.
std::optional<std::pair<QByteArray, QByteArray>> parseLine(const QByteArray &line)
{
    // Simplifying first lets tabs or several spaces separate the two fields.
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() != 2 || fields[0].isEmpty() || fields[1].isEmpty())
        return std::nullopt;
    return std::make_pair(fields[0].toLower(), fields[1].toUpper());
}

} // namespace

QString TrustedCertificates::load()
{
    m_lines.clear();
    if (!QFile::exists(m_path))
        return {};
    const FileRead file = readDataFile(m_path);
    if (!file.ok)
        return file.error.text();
    read(file.data);
    return {};
}

void TrustedCertificates::read(const QByteArray &data)
{
    m_lines = splitLines(data);
    // Blank lines at the end go, so a newly pinned entry follows directly on the last one.
    while (!m_lines.isEmpty() && m_lines.last().trimmed().isEmpty())
        m_lines.removeLast();
}

std::optional<QByteArray> TrustedCertificates::fingerprintFor(const QString &hostPort) const
{
    const QByteArray key = hostPort.toLower().toUtf8();
    for (const QByteArray &line : m_lines) {
        const auto entry = parseLine(line);
        // With several entries for one host, the first wins.
        if (entry && entry->first == key)
            return entry->second;
    }
    return std::nullopt;
}

QList<QByteArray> TrustedCertificates::pinned(const QString &hostPort, const QByteArray &fingerprint) const
{
    const QByteArray key = hostPort.toLower().toUtf8();
    QList<QByteArray> lines;
    for (const QByteArray &line : m_lines) {
        const auto entry = parseLine(line);
        // Drops every entry of this host, duplicates included, while lines that do not parse are
        // carried over unchanged.
        if (!entry || entry->first != key)
            lines << line;
    }
    lines << key + ' ' + fingerprint.toUpper();
    return lines;
}

QString TrustedCertificates::pin(const QString &hostPort, const QByteArray &fingerprint)
{
    const QList<QByteArray> lines = pinned(hostPort, fingerprint);
    const QString error = writeFileAtomic(m_path, joinLines(lines)).text();
    // Memory follows only after the write succeeded, so a failed pin does not take effect for
    // lookups.
    if (error.isEmpty())
        m_lines = lines;
    return error;
}
