#pragma once
// The FTP side of the transfer component. Commands are the texts "CD dir" (sets the
// remote directory for the commands that follow) and "PUT upload\x y" (sends the file
// x of the working folder's upload/ as y). A command runs on a worker thread; the
// window's thread only starts it and hears the outcome through finished(). All the
// commands of one client share one connection.
//
// The server text decides the protocol: "host[:port]" or "ftp://host[:port]" is plain
// FTP, "ftpes://host[:port]" FTP with TLS required before the log-in, "ftps://..."
// TLS from the first byte. A certificate the system does not trust is shown to the
// operator, who may trust it; it is then remembered in the working folder.
#include "data/Text.h"
#include "update/FtpSession.h"
#include "update/TrustedCertificates.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class WindowServices;

class FtpClient : public QObject
{
    Q_OBJECT
public:
    FtpClient(const QString &workingFolder, WindowServices &ui, QObject *parent = nullptr);
    ~FtpClient() override;

    // The connection settings. setURL returns an empty string or why the server text
    // cannot be used; the commands then fail with that reason.
    QString setURL(const Text &server);
    void setUserName(const Text &user);
    void setPassword(const Text &password);
    // Certificates issued by the authorities in this file count as trusted too.
    void setCertificateAuthorities(const QString &caFile);
    // An empty password is then looked up in the user's ~/.netrc.
    void setNetrcFallback(bool on)
    {
        m_netrcFallback = on;
        m_sessionStale = true;
    }

    // Starts a command. Returns an empty string when it is under way (finished()
    // follows), else the reason it cannot be issued (and finished() does not follow).
    QString Execute(const Text &command);
    // True from Execute until finished() is emitted.
    bool StillExecuting() const { return m_executing; }
    // Stops the command under way; finished() does not follow.
    void abort();

    // How far the last failure reaches (a failed command, or a command Execute refused),
    // whether a retry can mend it, and whether the server refused the log-in.
    FtpFault lastFault() const { return m_last.fault; }
    bool lastRetryable() const { return m_last.retryable; }
    bool lastLoginRefused() const { return m_last.loginRefused; }

Q_SIGNALS:
    void finished(bool ok, const QString &description);

private:
    struct Directory {
        bool absolute = false;
        QList<QByteArray> parts;
        QByteArray encoded() const;
    };
    struct Shared;

    QString prepare(const Text &command, FtpJob &job, std::optional<Directory> &newDirectory) const;
    void submit();
    void onResult(quint64 generation, const FtpJobResult &result);
    // False when the operator said No (or the client went away meanwhile).
    bool askToTrust(const PeerCertificate &cert);
    void finish(const FtpJobResult &result);
    QString refuse(const QString &why, FtpFault fault);

    QString m_folder;
    WindowServices &m_ui;
    TrustedCertificates m_trusted;
    FtpEndpoint m_endpoint;
    QString m_urlError;
    Text m_user;
    Text m_password;
    QString m_caFile;
    bool m_netrcFallback = false;
    bool m_sessionStale = true; // settings changed: the next command opens a new session

    Directory m_directory;
    std::optional<Directory> m_pendingDirectory; // becomes current when the CD succeeds
    FtpJob m_job;
    FtpJobResult m_last;
    bool m_executing = false;
    quint64 m_generation = 0;
    std::shared_ptr<Shared> m_shared;
};
