#pragma once
// The FTP side of the upload: two commands, changeDirectory (sets the remote directory
// for the sends that follow) and send (a file of the working folder's upload/ under its
// name on the server), and a listing. A command runs on the client's own thread;
// the window's thread only starts it and hears the outcome through finished(). All
// the commands of one client share one connection.
//
// The server text decides the protocol (see FtpAddress.h). A certificate the system
// does not trust, or an SFTP server's host key that known_hosts lacks, holds the
// command up: trustAsked() says what the server showed, and decide() gives the
// operator's word. A trusted certificate is remembered in the working folder, an
// accepted key in known_hosts; a changed one is refused without asking. The client
// asks nothing itself: the run turns the request into its question.
#include "files/TrustedCertificates.h"
#include "model/Text.h"
#include "net/FtpAddress.h"
#include "net/FtpSession.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <memory>
#include <optional>

class FtpWorker;

// What a command waits for: the operator's word on a certificate or host key, or
// (NotRemembered) only that the operator has read why it could not be remembered.
struct TrustRequest {
    enum class Kind { Certificate, HostKey, NotRemembered };
    Kind kind = Kind::Certificate;
    QString server;                             // host:port
    std::optional<PeerCertificate> certificate; // Certificate: what the server showed
    std::optional<HostKey> hostKey;             // HostKey: what the server showed
    QString knownHosts;                         // HostKey: the file it would be added to
    QString notRemembered;                      // NotRemembered: why not
    bool aboutCertificate = false;              // NotRemembered: a certificate, else a host key
};

class FtpClient : public QObject
{
    Q_OBJECT
public:
    explicit FtpClient(const QString &workingFolder, QObject *parent = nullptr);
    // Cancels a command under way and waits for the client's thread to end.
    ~FtpClient() override;

    // The connection settings. setURL returns an empty string or why the server text
    // cannot be used; the commands then fail with that reason.
    QString setURL(const Text &server);
    void setUserName(const Text &user);
    void setPassword(const Text &password);
    // Certificates issued by the authorities in this file count as trusted too.
    void setCertificateAuthorities(const QString &caFile);
    // An empty password is then looked up in the user's ~/.netrc.
    void setNetrcFallback(bool on);
    // SFTP: the known_hosts file and the folder of the user's keys (default ~/.ssh).
    void setSshFolder(const QString &folder);
    // Files go straight under their final names, for servers that refuse renaming.
    void setDirectNames(bool on) { m_directNames = on; }
    // The log-ins the client's connections may make (shared with other clients of the
    // same upload); none set: no limit.
    void setLoginBudget(std::shared_ptr<LoginBudget> budget);

    // Starts a change of the remote directory for the sends that follow ("..", "/abs"
    // and "a/b" lead on from the current one; empty: stay). Returns an empty string when
    // it is under way (finished() follows), else the reason it cannot be issued (and
    // finished() does not follow).
    QString changeDirectory(const QByteArray &directory);
    // Starts sending the file `name` of the working folder's upload/ as remoteName in the
    // current directory (both bare file names). Returns as changeDirectory does.
    QString send(const QByteArray &name, const QByteArray &remoteName);
    // Lists the current directory; finished() follows, and then listing() holds what
    // was found. Returns as changeDirectory does.
    QString list();
    // Reads the current directory's files with their sizes (one listing); finished()
    // follows, and then lastResult().files holds them.
    QString listFiles();
    // Deletes the file of that name in the current directory; finished() follows.
    QString remove(const QByteArray &remoteName);
    // True from the start of a command until finished() is emitted.
    bool StillExecuting() const { return m_executing; }
    // Stops the command under way; finished() does not follow.
    void abort();
    // The operator's word on the request signalled last (for NotRemembered any word);
    // the command goes on, or ends refused.
    void decide(bool trusted);

    // Where the files of the following sends land (see uploadLocation).
    QString location() const;
    const FtpEndpoint &endpoint() const { return m_endpoint; }
    QString directoryShown() const { return m_directory.shown(); }
    // What the last send sent (size and SHA-256 hex) and the last listing found; for a
    // failure (or a command refused before it started), how far its fault reaches and whether a
    // retry can mend it.
    const FtpJobResult &lastResult() const { return m_lastResult; }

Q_SIGNALS:
    void finished(bool ok, const QString &description);
    // The command waits for decide().
    void trustAsked(const TrustRequest &request);

private:
    QString start(const FtpJob &job, const std::optional<RemoteDirectory> &newDirectory);
    void submit();
    void onResult(quint64 generation, const FtpJobResult &result);
    void onUntrusted(quint64 generation, const PeerCertificate &cert);
    void onUnknownHostKey(quint64 generation, const HostKey &key);
    void finish(const FtpJobResult &result);
    void refuseTrust(const QString &description);
    // A command's refusal before it starts, kept as the last result so the caller can tell how far it reaches.
    QString refuse(const QString &why, FtpFault fault, bool retryable);

    // What the open question is about.
    enum class Asked { Nothing, Trust, HostKey, NotRemembered };

    QString m_folder;
    Asked m_asked = Asked::Nothing;
    std::optional<PeerCertificate> m_offeredCert; // what the open question shows
    std::optional<HostKey> m_offeredKey;
    TrustedCertificates m_trusted;
    FtpEndpoint m_endpoint;
    QString m_urlError;
    Text m_user;
    Text m_password;
    QString m_caFile;
    SshOptions m_ssh;
    bool m_netrcFallback = false;
    bool m_directNames = false;
    std::shared_ptr<LoginBudget> m_logins;
    bool m_sessionStale = true; // settings changed: the next command opens a new session

    RemoteDirectory m_directory;
    std::optional<RemoteDirectory> m_pendingDirectory; // becomes current when the CD succeeds
    FtpJob m_job;
    FtpJobResult m_lastResult;
    bool m_executing = false;
    quint64 m_generation = 0;
    QThread m_thread;
    FtpWorker *m_worker = nullptr; // lives on m_thread
};
