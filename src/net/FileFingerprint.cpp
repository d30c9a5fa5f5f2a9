/*
 * Reads a file once, in blocks of up to 1 MiB, and feeds each block to a SHA-256 context over the
 * bytes as they are and, when there is a stamp, to a second one through a filter that drops the
 * stamp. The many-file form runs that read once per path on separate threads. The incremental hash
 * class and its one-call wrapper give raw digest bytes, while the file fingerprints are hex text.
 */
#include "net/FileFingerprint.h"

#include "net/RegularFile.h"

#include <QFile>

#include <future>
#include <memory>
#include <openssl/evp.h>

namespace {

using Digest = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Gives a null pointer when either the allocation or the initialisation fails, so callers have one
// thing to test.
Digest newDigest()
{
    Digest ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        ctx.reset();
    return ctx;
}

// Finalising spends the context: nothing can be added to it afterwards. A failure gives an empty
// array.
QByteArray finish(EVP_MD_CTX *ctx)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &length) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

// Hashes a stream with every copy of the stamp left out. A copy may straddle two
// reads, so the last stamp.size() - 1 bytes wait for the next read.
class Unstamped
{
public:
    Unstamped(EVP_MD_CTX *ctx, const QByteArray &stamp) : m_ctx(ctx), m_stamp(stamp) { }
    void add(const char *data, qint64 n)
    {
        // The stamp must not be empty: indexOf would then match without moving on, and keep would
        // become -1.
        m_pending.append(data, n);
        qsizetype from = 0;
        // With the stamp "abc" and "xxabcab" pending, the match at 2 hashes "xx" and moves from to
        // 5. The loop then ends with "ab" still unhashed.
        for (qsizetype at; (at = m_pending.indexOf(m_stamp, from)) >= 0; from = at + m_stamp.size())
            EVP_DigestUpdate(m_ctx, m_pending.constData() + from, std::size_t(at - from));
        // In that example keep is 2, so "ab" stays pending, and a next read starting with "c"
        // completes a copy that is dropped. The bound size - from keeps bytes of a stamp already
        // skipped from being held back and hashed later.
        const qsizetype keep = std::min<qsizetype>(m_pending.size() - from, m_stamp.size() - 1);
        EVP_DigestUpdate(m_ctx, m_pending.constData() + from, std::size_t(m_pending.size() - keep - from));
        m_pending.remove(0, m_pending.size() - keep);
    }
    // The tail is shorter than a stamp, so it cannot hold a whole copy. This must run before the
    // context is finalised, or those last bytes are missing from the digest.
    void end() { EVP_DigestUpdate(m_ctx, m_pending.constData(), std::size_t(m_pending.size())); }

private:
    EVP_MD_CTX *m_ctx;
    QByteArray m_stamp;
    QByteArray m_pending;
};

} // namespace

std::optional<SentFile> fingerprintFile(const QString &path, const QByteArray &stamp, const std::atomic<bool> *stop)
{
    QFile file;
    if (!openRegularFile(file, path).isEmpty())
        return std::nullopt; // the upload says why when it tries to send it
    // OpenSSL's SHA-256 uses the processor's SHA instructions: an unchanged site is
    // checked in a few milliseconds.
    const Digest whole = newDigest();
    const Digest undated = stamp.isEmpty() ? Digest(nullptr, EVP_MD_CTX_free) : newDigest();
    if (!whole || (!stamp.isEmpty() && !undated))
        return std::nullopt;
    std::optional<Unstamped> unstamped;
    if (undated)
        unstamped.emplace(undated.get(), stamp);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 size = 0;
    for (;;) {
        // Checked once per block, so a stop takes effect after the read under way, not in the
        // middle of it.
        if (stop && stop->load())
            return std::nullopt;
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        EVP_DigestUpdate(whole.get(), buffer.constData(), std::size_t(n));
        if (unstamped)
            unstamped->add(buffer.constData(), n);
        size += n;
    }
    SentFile out{size, finish(whole.get()), {}};
    if (unstamped) {
        unstamped->end();
        out.undated = finish(undated.get());
    }
    if (out.sha256.isEmpty())
        return std::nullopt;
    return out;
}

QList<std::optional<SentFile>> fingerprintFiles(const QStringList &paths, const QByteArray &stamp,
                                                const std::atomic<bool> *stop)
{
    // Each task has its own copies of the path and stamp, but stop is shared and must outlive them
    // all.
    std::vector<std::future<std::optional<SentFile>>> pending;
    for (const QString &path : paths)
        pending.push_back(std::async(std::launch::async, [path, stamp, stop] {
            return path.isEmpty() ? std::nullopt : fingerprintFile(path, stamp, stop);
        }));
    QList<std::optional<SentFile>> out;
    // Waits in list order, so result i belongs to path i whichever thread ends first.
    for (auto &p : pending)
        out.append(p.get());
    return out;
}

Sha256::Sha256() : m_ctx(EVP_MD_CTX_new())
{
    // On failure m_ctx stays null: add() then does nothing and digest() gives an empty array.
    if (m_ctx && EVP_DigestInit_ex(static_cast<EVP_MD_CTX *>(m_ctx), EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(m_ctx));
        m_ctx = nullptr;
    }
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(m_ctx));
}

void Sha256::add(const char *data, qsizetype size)
{
    if (m_ctx)
        EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(m_ctx), data, std::size_t(size));
}

QByteArray Sha256::digest()
{
    if (!m_ctx)
        return {};
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX *>(m_ctx), out, &length) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(out), int(length));
}

QByteArray sha256(const QByteArray &bytes)
{
    Sha256 hash;
    hash.add(bytes.constData(), bytes.size());
    return hash.digest();
}
