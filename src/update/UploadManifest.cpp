/*
 * Fingerprints files by size and SHA-256, and keeps a text list of the fingerprint last recorded
 * for each pair of location and name. load() fills m_lines from the file at m_path, find()
 * searches only that memory, and record() changes it and then rewrites the whole file from it. So
 * load() has to come before the first record(), or the lines already on disk are replaced by the
 * few in memory.
 */
#include "UploadManifest.h"

#include <QFile>
#include <QSaveFile>

#include <future>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>

std::optional<SentFile> fingerprintFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // OpenSSL's SHA-256 uses the processor's SHA instructions: an unchanged site is
    // checked in a few milliseconds.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    // One buffer of 1 MiB serves the whole file, so memory use does not grow with file size; it
    // can start uninitialized because only the n bytes just read are hashed.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 size = 0;
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        EVP_DigestUpdate(ctx.get(), buffer.constData(), std::size_t(n));
        size += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return std::nullopt;
    // The size is the count of bytes hashed, so it describes the same content as the digest. The
    // 32 digest bytes become 64 hex characters, the length load() insists on.
    return SentFile{size, QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex()};
}

// Hashes each path on its own thread. Futures are collected in the order of paths, so out[i]
// belongs to paths[i] whichever thread ends first; an empty path or unreadable file holds its
// place as nullopt.
QList<std::optional<SentFile>> fingerprintFiles(const QStringList &paths)
{
    std::vector<std::future<std::optional<SentFile>>> pending;
    for (const QString &path : paths)
        pending.push_back(std::async(std::launch::async, [path] {
            return path.isEmpty() ? std::nullopt : fingerprintFile(path);
        }));
    QList<std::optional<SentFile>> out;
    for (auto &p : pending)
        out.append(p.get());
    return out;
}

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
        // ok stays false unless there are exactly four fields, so one test below rejects both a
        // wrong field count and a bad number. The empty piece after the final line break is
        // dropped this way too.
        const qint64 size = fields.size() == 4 ? fields[2].toLongLong(&ok) : 0;
        if (!ok || fields[1].isEmpty() || fields[3].size() != 64)
            continue; // not a line of ours: the file is only a hint, so it is passed over
        // Lower case matches what toHex() produces, so digests can be compared as plain bytes.
        m_lines.append({QString::fromUtf8(fields[0]), fields[1], SentFile{size, fields[3].toLower()}});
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

// Every line matching the pair is updated, so duplicates read from disk cannot leave find() with
// an old fingerprint. Memory changes before the write: after an error it still holds the new
// entry.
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
        data += line.location.toUtf8() + '\t' + line.name + '\t' + QByteArray::number(line.file.size) + '\t' +
                line.file.sha256 + "\r\n";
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
