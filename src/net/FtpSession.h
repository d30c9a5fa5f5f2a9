#pragma once
// The libcurl side of the FTP client: one easy handle, so that all the files of a run
// go over one connection. Used on the client's worker thread only; run() blocks.
//
// A file is sent under a temporary name in its directory; once the server reports the
// whole size for it, it is renamed over the old one, so visitors see the old page or
// the new one, never a part (FtpPut.cpp). The old page is deleted before the rename
// only where the server refused the rename because the page exists and is known (once
// per connection, by renaming the temporary file over an empty file of its own) to
// refuse renaming over a file; any other refusal keeps the old page and removes the
// temporary file.
//
// Every new connection is a log-in and takes one from the upload's LoginBudget; once
// it is spent no connection is opened. Whom the session trusts is FtpTrust's
// business, what it says FtpReplies'.
#include "net/FtpJob.h"
#include "net/FtpReplies.h"
#include "net/FtpTrust.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class LoginBudget;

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

    // Called from curl for every reply line of the server.
    void replyLine(const QByteArray &line) { m_replies.line(line); }
    // Called from curl before it opens a socket to port; false keeps it closed.
    bool admitConnection(int port);

    struct Transfer;
    void *curlHandle() const { return m_curl; }

private:
    // One curl_easy_perform on the path after the server, with the options every
    // command shares; extra sets the rest.
    int perform(const QByteArray &path, const std::function<bool()> &cancelled,
                const std::function<void(void *)> &extra, Transfer *transfer = nullptr);
    FtpJobResult list(const FtpJob &job, const std::function<bool()> &cancelled, bool report);
    FtpJobResult listFiles(const FtpJob &job, const std::function<bool()> &cancelled);
    FtpJobResult remove(const FtpJob &job, const std::function<bool()> &cancelled);
    // Runs the commands after a log-in (FTP: in the job's directory), no transfer.
    int quote(const FtpJob &job, const QList<QByteArray> &commands, const std::function<bool()> &cancelled);
    FtpJobResult failure(int code, const FtpJob &job);
    // The last failure's facts, as FtpReplies words them.
    FailureFacts facts(int code) const;
    QString scrub(const QString &text) const { return scrubbed(text, m_password); }

    // The transfer protocol (FtpPut.cpp).
    FtpJobResult put(const FtpJob &job, const std::function<bool()> &cancelled);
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

    FtpEndpoint m_endpoint;
    QByteArray m_user;
    QByteArray m_password;
    QString m_caFile;
    SshOptions m_ssh;
    bool m_netrcFallback = false;
    void *m_curl = nullptr;
    char m_errorBuffer[256] = {};
    FtpReplies m_replies; // of the last perform
    FtpTrust m_trust;
    std::shared_ptr<LoginBudget> m_logins;
    QString m_ignoredKeys;       // ssh's words for the keys passed over as too open
    bool m_connectedNow = false; // the perform under way opened a connection
    bool m_loginsSpent = false;  // and was refused one by the budget
    // Whether this connection's server renames over an existing file.
    enum class RenameOver { Unknown, Allowed, Refused };
    RenameOver m_renameOver = RenameOver::Unknown;
};
