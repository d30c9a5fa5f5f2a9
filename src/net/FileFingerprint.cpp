/*
 * Reads local files and works out their byte count and SHA-256 digest in one pass, giving both
 * together or nothing at all. A list of paths becomes one asynchronous task per path, and the
 * caller waits until the last has answered.
 */
#include "net/FileFingerprint.h"

#include <QFile>

#include <future>
#include <memory>
#include <openssl/evp.h>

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
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 size = 0;
    for (;;) {
        // Each read takes at most 1 MiB, so memory use does not grow with the file.
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        EVP_DigestUpdate(ctx.get(), buffer.constData(), std::size_t(n));
        // Counting the bytes hashed keeps size and digest about the same data.
        size += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return std::nullopt;
    return SentFile{size, QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex()};
}

QList<std::optional<SentFile>> fingerprintFiles(const QStringList &paths)
{
    std::vector<std::future<std::optional<SentFile>>> pending;
    for (const QString &path : paths)
        pending.push_back(
            std::async(std::launch::async, [path] { return path.isEmpty() ? std::nullopt : fingerprintFile(path); }));
    QList<std::optional<SentFile>> out;
    // Waiting in list order keeps each result at its path's index, whichever task ends first.
    for (auto &p : pending)
        out.append(p.get());
    return out;
}
