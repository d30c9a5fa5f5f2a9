#pragma once
// Whom an FTP session trusts. TLS: a certificate that the system's store vouches for
// and that names the server, or exactly the one the operator trusted for this server.
// SSH: a host key that known_hosts holds, or the one accepted for this run; a changed
// key is refused outright. Anything else ends the handshake before the log-in, and
// what the server showed is kept, so the run can ask the operator about it.
#include "net/FtpJob.h"

#include <QByteArray>
#include <QString>
#include <optional>

class FtpTrust
{
public:
    explicit FtpTrust(const FtpEndpoint &endpoint) : m_endpoint(endpoint) { }

    // For the next command: the fingerprint trusted for this server and the host key
    // accepted for this run, if any. Forgets what the last connection showed.
    void expect(const std::optional<QByteArray> &pinned, const std::optional<QByteArray> &acceptedHostKey);
    void reset();
    // Installs the checks on a curl handle: the TLS handshake's, or with ssh the host
    // key's. False when curl cannot take them (nothing may then connect unchecked).
    bool attach(void *curl, bool ssh);

    // What the last connection showed.
    const std::optional<PeerCertificate> &rejected() const { return m_rejected; }
    const std::optional<HostKey> &seenHostKey() const { return m_seenHostKey; }
    bool hostKeyUnknown() const { return m_hostKeyUnknown; }
    bool hostKeyChanged() const { return m_hostKeyChanged; }
    // Why the last connection was not trusted, in the operator's words; empty when it was.
    QString refusal(const QString &knownHosts) const;

    // Called from curl when a TLS connection is set up: installs the checks below.
    bool prepareTls(void *sslContext);
    // Called from the TLS handshake (OpenSSL's verify callback).
    bool acceptPeer(bool systemTrusts, void *storeContext);
    // Called from curl with the SSH server's key; returns a curl_khstat.
    int checkHostKey(const QByteArray &blob, int match);

private:
    FtpEndpoint m_endpoint;
    std::optional<QByteArray> m_pinned;
    std::optional<PeerCertificate> m_rejected;
    std::optional<QByteArray> m_acceptedHostKey;
    std::optional<HostKey> m_seenHostKey; // the SSH server's key, as last seen
    bool m_hostKeyUnknown = false;
    bool m_hostKeyChanged = false;
};
