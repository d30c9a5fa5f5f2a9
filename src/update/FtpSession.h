#pragma once
// The libcurl side of the FTP client: one easy handle, so that all the files of a run
// go over one connection. Used on the client's worker thread only; run() blocks.
//
// TLS: a certificate is accepted when the system's store vouches for it and names
// the server, or when its fingerprint is the one the operator trusted for this
// server. Any other certificate ends the handshake before the log-in, and run()
// hands it back so the operator can be asked.
#include "TrustedCertificates.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

struct FtpEndpoint {
    enum class Security { Plain, ExplicitTls, ImplicitTls };
    Security security = Security::Plain;
    QString host;    // as written in a URL: an IPv6 address in brackets
    int port = 21;

    QString hostPort() const { return host + QLatin1Char(':') + QString::number(port); }
};

struct FtpJob {
    enum class Kind { ChangeDirectory, Put };
    Kind kind = Kind::Put;
    QByteArray path;        // percent-encoded, after the server: "dir/" or "dir/name"
    QString directory;      // the remote directory, for messages
    QString localFile;      // Put: the file to send
    QString localName;      // Put: its name for messages, "upload/x"
    QString remoteName;     // Put: the name on the server
    std::optional<QByteArray> pinned; // the fingerprint trusted for this server
};

// How far a failed command's fault reaches.
enum class FtpFault {
    None,
    Connection, // no command can succeed until it is mended: server, log-in, certificate, directory
    File,       // this file alone; the connection stays usable for the next
};

struct FtpJobResult {
    bool ok = false;
    QString description;
    FtpFault fault = FtpFault::None;
    bool retryable = true;     // false when a retry cannot change the outcome
    bool loginRefused = false; // the server refused the user name or password
    std::optional<PeerCertificate> untrusted; // the handshake stopped at this certificate
};

class FtpSession
{
public:
    // With netrcFallback, an empty password is looked up in the user's ~/.netrc.
    FtpSession(const FtpEndpoint &endpoint, const QByteArray &user, const QByteArray &password,
               const QString &caFile, bool netrcFallback = false);
    ~FtpSession();
    FtpSession(const FtpSession &) = delete;
    FtpSession &operator=(const FtpSession &) = delete;

    // Runs one command; cancelled is asked now and then and ends it when true.
    FtpJobResult run(const FtpJob &job, const std::function<bool()> &cancelled);

    // Called from curl when a TLS connection is set up: installs the checks below.
    bool prepareTls(void *sslContext);
    // Called from the TLS handshake (OpenSSL's verify callback).
    bool acceptPeer(bool systemTrusts, void *storeContext);
    // Called from curl for every reply line of the server.
    void replyLine(const QByteArray &line);

private:
    QString describeFailure(int code, const FtpJob &job) const;
    static FtpFault faultOf(int code, const FtpJob &job);
    QString scrub(QString text) const;

    FtpEndpoint m_endpoint;
    QByteArray m_user;
    QByteArray m_password;
    QString m_caFile;
    bool m_netrcFallback = false;
    void *m_curl = nullptr;
    char m_errorBuffer[256] = {};
    QByteArray m_pendingReply;  // lines of a reply still coming
    QByteArray m_lastReply;     // the last complete reply
    std::optional<QByteArray> m_pinned;
    std::optional<PeerCertificate> m_rejected;
};
