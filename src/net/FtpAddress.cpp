/*
 * Turns the typed server text into an endpoint and a starting directory, and writes remote
 * directories in the forms that URLs, SFTP commands and messages need. Parsing reports trouble
 * through the error text of its result, so a caller looks there before using the endpoint.
 * Directories are lists of undecorated parts; separators and percent-encoding are added only when
 * a path is written out.
 */
#include "net/FtpAddress.h"

#include <QUrl>

QString FtpEndpoint::scheme() const
{
    switch (security) {
        case Security::Plain: return QStringLiteral("ftp");
        case Security::ExplicitTls: return QStringLiteral("ftpes");
        case Security::ImplicitTls: return QStringLiteral("ftps");
        case Security::Ssh: return QStringLiteral("sftp");
    }
    return {};
}

QByteArray FtpEndpoint::knownHostsName() const
{
    QByteArray name = host.toUtf8();
    // An IPv6 host carries URL brackets, which this form must not double: "[::1]" gives "::1" on
    // port 22 and "[::1]:2222" on port 2222.
    if (name.startsWith('[') && name.endsWith(']'))
        name = name.mid(1, name.size() - 2);
    return port == 22 ? name : '[' + name + "]:" + QByteArray::number(port);
}

bool hasControlBytes(const QByteArray &text)
{
    for (const char ch : text)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f)
            return true;
    return false;
}

RemoteDirectory RemoteDirectory::cd(const QByteArray &dir) const
{
    RemoteDirectory next = *this;
    if (dir.startsWith('/'))
        next = RemoteDirectory{true, {}};
    for (const QByteArray &part : dir.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        // From "a/b", "../../../c" removes b and a, then keeps the third ".." and ends as "../c".
        // From the root, a surplus ".." is dropped.
        if (part == ".." && !next.parts.isEmpty() && next.parts.last() != "..")
            next.parts.removeLast();
        else if (part != ".." || !next.absolute)
            next.parts << part;
    }
    return next;
}

QByteArray RemoteDirectory::urlPath(bool ssh) const
{
    // For SFTP an absolute path needs no prefix, because the slash after the host already stands
    // for the root.
    QByteArray out = absolute ? (ssh ? QByteArray() : QByteArray("%2F")) : (ssh ? QByteArray("~/") : QByteArray());
    for (const QByteArray &part : parts)
        out += part.toPercentEncoding() + '/';
    return out;
}

QByteArray RemoteDirectory::sftpPath() const
{
    // A relative path is taken from the login directory by the server itself.
    QByteArray out = absolute ? QByteArray("/") : QByteArray();
    for (const QByteArray &part : parts)
        out += part + '/';
    return out;
}

QString RemoteDirectory::shown() const
{
    if (parts.isEmpty() && !absolute)
        return {};
    return toDisplay((absolute ? "/" : "") + parts.join('/'));
}

ServerAddress parseServerText(const Text &server)
{
    ServerAddress a;
    const QString typed = toDisplay(server).trimmed();
    QString text = typed;
    QString scheme = QStringLiteral("ftp");
    const qsizetype sep = text.indexOf(QLatin1String("://"));
    if (sep >= 0) {
        scheme = text.left(sep).toLower();
        text = text.mid(sep + 3);
    }
    // The text is parsed as ftp whatever scheme was typed, so the scheme is judged separately
    // below. The search for "@" also catches a password in a text that QUrl rejects, whose
    // userInfo would be empty. This check comes before the messages that quote the typed text.
    const QUrl url(QStringLiteral("ftp://") + text, QUrl::StrictMode);
    // Never repeat a server text that holds a password.
    if (!url.userInfo().isEmpty() || text.contains(QLatin1Char('@'))) {
        a.error = QStringLiteral("The server text holds a user name or password; enter them in the boxes "
                                 "for the user name and the password instead.");
        return a;
    }
    if (text.isEmpty()) {
        a.error = QStringLiteral("No FTP server is set.");
        return a;
    }
    int defaultPort = 21;
    if (scheme == QLatin1String("ftp")) {
        a.endpoint.security = FtpEndpoint::Security::Plain;
    } else if (scheme == QLatin1String("ftpes")) {
        a.endpoint.security = FtpEndpoint::Security::ExplicitTls;
    } else if (scheme == QLatin1String("ftps")) {
        a.endpoint.security = FtpEndpoint::Security::ImplicitTls;
        defaultPort = 990;
    } else if (scheme == QLatin1String("sftp")) {
        a.endpoint.security = FtpEndpoint::Security::Ssh;
        defaultPort = 22;
    } else {
        a.error = QStringLiteral("The server \"%1\" names the protocol \"%2\"; use ftp://, ftpes://, ftps:// or "
                                 "sftp://.")
                      .arg(typed, scheme);
        return a;
    }
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment()) {
        a.error = QStringLiteral("\"%1\" is not an FTP server's name.").arg(typed);
        return a;
    }
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    // QUrl gives an IPv6 address without brackets; a colon in the host tells it apart, and the
    // brackets keep it separate from the port.
    a.endpoint.host = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    a.endpoint.port = url.port(defaultPort);
    for (const QByteArray &part : url.path(QUrl::FullyDecoded).toUtf8().split('/'))
        if (!part.isEmpty() && part != ".")
            a.start.parts << part;
    // Tested after decoding, since a typed "%0A" only becomes a line feed there.
    if (hasControlBytes(a.start.parts.join('/'))) {
        a.error = QStringLiteral("\"%1\" is not an FTP server's name.").arg(typed);
        return a;
    }
    return a;
}

QString uploadLocation(const FtpEndpoint &endpoint, const QByteArray &user, const RemoteDirectory &directory)
{
    return endpoint.scheme() + QStringLiteral("://")
           + QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(user))) + QLatin1Char('@')
           + endpoint.hostPort() + QLatin1Char('/') + QString::fromUtf8(directory.urlPath(false));
}
