#pragma once
// The size and SHA-256 of the files to send, to compare with what the manifest says
// the server holds.
#include "files/UploadManifest.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

// The size and SHA-256 of a local file; nullopt when it cannot be read. With a stamp
// (the run's date-and-time text), also the SHA-256 of the bytes with every copy of the
// stamp left out, in the same read.
// Once stop (may be null) is set, the read ends and gives nullopt.
std::optional<SentFile> fingerprintFile(const QString &path, const QByteArray &stamp = {},
                                        const std::atomic<bool> *stop = nullptr);
// The same for several files at once, each on its own thread, in the order given (an
// empty path gives nullopt).
QList<std::optional<SentFile>> fingerprintFiles(const QStringList &paths, const QByteArray &stamp = {},
                                                const std::atomic<bool> *stop = nullptr);

// SHA-256 by the same OpenSSL, for bytes that come in pieces (a file as it is sent).
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;
    void add(const char *data, qsizetype size);
    // The digest of what was added (raw bytes); the hash is spent after it.
    QByteArray digest();

private:
    void *m_ctx;
};
// The SHA-256 digest of bytes (raw).
QByteArray sha256(const QByteArray &bytes);
