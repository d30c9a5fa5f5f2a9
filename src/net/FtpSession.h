#pragma once
// The libcurl side of the FTP client: one easy handle, so that all the files of a run
// go over one connection. Used on the client's worker thread only; run() blocks.
//
// A file is sent under a temporary name in its directory; once the server reports the
// whole size for it, it is renamed over the old one, so visitors see the old page or
// the new one, never a part. The old page is deleted before the rename only where the
// server refused the rename because the page exists and is known (once per connection,
// by renaming the temporary file over an empty file of its own) to refuse renaming over
// a file; any
// other refusal keeps the old page and removes the temporary file.
//
// Every new connection is a log-in and takes one from the upload's LoginBudget; once
// it is spent no connection is opened.
//
// TLS: a certificate is accepted when the system's store vouches for it and names
// the server, or when its fingerprint is the one the operator trusted for this
// server. Any other certificate ends the handshake before the log-in, and run()
// hands it back so the operator can be asked.
// SSH: the host key must be in the known_hosts file; an unknown key ends the
// connection and is handed back the same way; a changed key is refused outright.
#include "files/TrustedCertificates.h"
#include "net/FtpAddress.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class LoginBudget;

struct HostKey {
    QByteArray type;        // "ssh-ed25519"
    QByteArray base64;      // the key as known_hosts holds it
    QByteArray fingerprint; // "SHA256:..." as ssh shows it
};

struct FtpJob {
    enum class Kind { ChangeDirectory, Put, List };
    Kind kind = Kind::Put;
    RemoteDirectory directory;         // where the command acts
    QString typedDirectory;            // ChangeDirectory: the directory as the command named it
    QString localFile;                 // Put: the file to send
    QString localName;                 // Put: its name for messages, "upload/x"
    QByteArray remoteName;             // Put: the name on the server
    std::optional<QByteArray> pinned;  // the certificate fingerprint trusted for this server
    std::optional<QByteArray> hostKey; // an SSH key fingerprint accepted for this run
    bool direct = false;               // Put: straight under the remote name, no temporary file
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
    bool retryable = true;                    // false when a retry cannot change the outcome
    bool loginRefused = false;                // the server refused the user name or password
    bool loginsSpent = false;                 // no connection opened: the run's log-ins are used up
    bool renameRefused = false;               // Put: the server refused to put the file in place
    QString serverSaid;                       // renameRefused: the server's words
    std::optional<PeerCertificate> untrusted; // the handshake stopped at this certificate
    std::optional<HostKey> unknownHostKey;    // the SSH server showed a key known_hosts lacks
    qint64 sentSize = 0;                      // Put: the bytes that arrived whole
    QByteArray sentSha256;                    // Put: their SHA-256, hex
    int fileCount = -1;                       // List: the directory's entries
    QString details;                          // List: protocol, TLS or SSH details
};

struct SshOptions {
    QString knownHosts; // the known_hosts file
    QString keyFolder;  // where id_ed25519, id_ecdsa or id_rsa is looked for
};

class FtpSession
{
public:
    // With netrcFallback, an empty password is looked up in the user's ~/.netrc.
    // logins (may be null: no limit) is shared by the upload's connections.
    FtpSession(const FtpEndpoint &endpoint, const QByteArray &user, const QByteArray &password, const QString &caFile,
               const SshOptions &ssh, bool netrcFallback = false, std::shared_ptr<LoginBudget> logins = {});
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
    // Called from curl with the SSH server's key; returns a curl_khstat.
    int checkHostKey(const QByteArray &blob, int match);
    // Called from curl before it opens a socket to port; false keeps it closed.
    bool admitConnection(int port);

    struct Transfer;
    void *curlHandle() const { return m_curl; }

private:
    // One curl_easy_perform on the path after the server, with the options every
    // command shares; extra sets the rest.
    int perform(const QByteArray &path, const std::function<bool()> &cancelled,
                const std::function<void(void *)> &extra, Transfer *transfer = nullptr);
    FtpJobResult put(const FtpJob &job, const std::function<bool()> &cancelled);
    FtpJobResult list(const FtpJob &job, const std::function<bool()> &cancelled, bool report);
    // Runs the commands after a log-in (FTP: in the job's directory), no transfer.
    int quote(const FtpJob &job, const QList<QByteArray> &commands, const std::function<bool()> &cancelled);
    void removeTemporary(const FtpJob &job, const QByteArray &tempName);
    // Puts the whole temporary file in place of the page (temp may change on the way).
    FtpJobResult putInPlace(const FtpJob &job, QByteArray &temp, const std::function<bool()> &cancelled);
    // After a refused rename: true when the page exists and the server is known to
    // refuse renaming over a file, so the old page may go first. The temporary file
    // may have moved to temp.
    bool refusedForExistingPage(const FtpJob &job, QByteArray &temp, const std::function<bool()> &cancelled);
    bool exists(const FtpJob &job, const QByteArray &name, const std::function<bool()> &cancelled);
    QList<QByteArray> renameCommands(const FtpJob &job, const QByteArray &from, const QByteArray &to) const;
    QByteArray deleteCommand(const FtpJob &job, const QByteArray &name) const;
    FtpJobResult renameRefusal(const QString &description);
    // The server's words on the last failure: its reply, or for SFTP curl's status text.
    QString serverWords() const;
    QString connectionDetails();
    FtpJobResult failure(int code, const FtpJob &job);
    QString describeFailure(int code, const FtpJob &job) const;
    static FtpFault faultOf(int code, const FtpJob &job);
    QString scrub(QString text) const;

    FtpEndpoint m_endpoint;
    QByteArray m_user;
    QByteArray m_password;
    QString m_caFile;
    SshOptions m_ssh;
    bool m_netrcFallback = false;
    void *m_curl = nullptr;
    char m_errorBuffer[256] = {};
    QByteArray m_pendingReply;   // lines of a reply still coming
    QByteArray m_lastReply;      // the last complete reply
    QList<QByteArray> m_replies; // every complete reply of the last perform
    std::shared_ptr<LoginBudget> m_logins;
    QString m_ignoredKeys;       // ssh's words for the keys passed over as too open
    bool m_connectedNow = false; // the perform under way opened a connection
    bool m_loginsSpent = false;  // and was refused one by the budget
    // Whether this connection's server renames over an existing file.
    enum class RenameOver { Unknown, Allowed, Refused };
    RenameOver m_renameOver = RenameOver::Unknown;
    std::optional<QByteArray> m_pinned;
    std::optional<PeerCertificate> m_rejected;
    std::optional<QByteArray> m_acceptedHostKey;
    std::optional<HostKey> m_seenHostKey; // the SSH server's key, as last seen
    bool m_hostKeyUnknown = false;
    bool m_hostKeyChanged = false;
};
