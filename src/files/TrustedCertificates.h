#pragma once
// Server certificates the operator chose to trust although the system does not: one
// line per server, "host:port FINGERPRINT" (SHA-256, upper-case hex pairs joined by
// ":"), in a file of the working folder. A pinned server is accepted silently only
// while it shows that exact certificate.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// What the operator is shown about a certificate before deciding.
struct PeerCertificate {
    QByteArray fingerprint; // SHA-256, "AB:CD:..."
    QString subject;
    QString issuer;
    QString validFrom;
    QString validUntil;
    QString problem; // why the system does not trust it
};

class TrustedCertificates
{
public:
    static constexpr const char *FileName = "trusted-certificates.txt";

    explicit TrustedCertificates(const QString &path) : m_path(path) { }

    // Reads the file; a missing file is an empty list. Returns an empty string or the
    // reason the file could not be read.
    QString load();
    // The same from the file's bytes.
    void read(const QByteArray &data);

    std::optional<QByteArray> fingerprintFor(const QString &hostPort) const;

    // Remembers the fingerprint for the server (replacing an older one) and rewrites
    // the file atomically. Returns an empty string or the reason.
    QString pin(const QString &hostPort, const QByteArray &fingerprint);
    // The file's lines with that pin made, as pin() writes them.
    QList<QByteArray> pinned(const QString &hostPort, const QByteArray &fingerprint) const;
    QList<QByteArray> lines() const { return m_lines; }

    QString path() const { return m_path; }

private:
    QString m_path;
    QList<QByteArray> m_lines; // kept whole, so lines this program does not know survive
};
