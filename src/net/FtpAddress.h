#pragma once
// Where the FTP client sends files: the server text of the Settings tab read as a
// protocol, host and port, and the remote directory that "CD" commands lead to.
//
// "host[:port]" and "ftp://host[:port]" are plain FTP, "ftpes://" FTP with TLS required
// before the log-in, "ftps://" TLS from the first byte and "sftp://" SFTP over SSH. A
// path after the host is where the commands start, from the login directory.
#include "model/Text.h"

#include <QList>
#include <QString>

struct FtpEndpoint {
    enum class Security { Plain, ExplicitTls, ImplicitTls, Ssh };
    Security security = Security::Plain;
    QString host; // as written in a URL: an IPv6 address in brackets
    int port = 21;

    bool ssh() const { return security == Security::Ssh; }
    QString hostPort() const { return host + QLatin1Char(':') + QString::number(port); }
    // "ftp", "ftpes", "ftps" or "sftp", as the server box takes it.
    QString scheme() const;
    // The host as an SSH known_hosts file names it: "host", or "[host]:port" off port 22.
    QByteArray knownHostsName() const;
};

// A remote directory: from the login (home) directory, or from the server's root.
struct RemoteDirectory {
    bool absolute = false;
    QList<QByteArray> parts;

    // Where "CD dir" leads from here. ".." climbs; from the root it stays there.
    RemoteDirectory cd(const QByteArray &dir) const;
    // The directory as the URL's path after the host ends it: "dir/" (FTP: absolute as
    // "%2Fdir/"; SFTP: relative as "~/dir/"), percent-encoded.
    QByteArray urlPath(bool ssh) const;
    // The same path for SFTP commands, not encoded: "dir/" or "/dir/".
    QByteArray sftpPath() const;
    // For messages: "site/www", "/abs"; empty for the login directory.
    QString shown() const;
};

struct ServerAddress {
    FtpEndpoint endpoint;
    RemoteDirectory start;
    QString error; // empty, or why the text cannot be used
};

ServerAddress parseServerText(const Text &server);

// True when the bytes hold a control character: never sent inside a command.
bool hasControlBytes(const QByteArray &text);

// The key under which files sent to this place are remembered: the protocol, the
// account, the server and the directory.
QString uploadLocation(const FtpEndpoint &endpoint, const QByteArray &user, const RemoteDirectory &directory);
