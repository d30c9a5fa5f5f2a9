#include "net/FtpSession.h"

#include "net/LoginBudget.h"
#include "net/RegularFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cstring>

#include <curl/curl.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// What one perform reads from, counts and asks.
struct FtpSession::Transfer {
    const std::function<bool()> *cancelled = nullptr;
    QFile *file = nullptr;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    qint64 read = 0;
    QByteArray listing;
    FtpSession *session = nullptr;
    bool wantDetails = false;
    QString details;
};

namespace {

constexpr long ConnectTimeoutSeconds = 30;
constexpr long ResponseTimeoutSeconds = 60;
// A transfer slower than 1 byte/s for a minute has stalled.
constexpr long LowSpeedLimit = 1;
constexpr long LowSpeedSeconds = 60;

CURL *handle(void *p)
{
    return static_cast<CURL *>(p);
}

// Where the session hangs on an SSL_CTX, so the verify callback can find it.
int sessionIndex()
{
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

int verifyCallback(int preverifyOk, X509_STORE_CTX *store)
{
    auto *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto *session =
        ssl ? static_cast<FtpSession *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), sessionIndex())) : nullptr;
    if (!session)
        return 0;
    return session->acceptPeer(preverifyOk == 1, store) ? 1 : 0;
}

CURLcode sslContextCallback(CURL *, void *sslContext, void *userData)
{
    return static_cast<FtpSession *>(userData)->prepareTls(sslContext) ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

QString nameText(const X509_NAME *name)
{
    BIO *bio = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    const QString text = QString::fromUtf8(data, static_cast<qsizetype>(size));
    BIO_free(bio);
    return text;
}

QString timeText(const ASN1_TIME *time)
{
    tm t{};
    if (!time || ASN1_TIME_to_tm(time, &t) != 1)
        return QStringLiteral("(unknown)");
    const QDateTime when(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday), QTime(t.tm_hour, t.tm_min, t.tm_sec),
                         Qt::UTC);
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}

PeerCertificate describe(X509 *cert, int error)
{
    PeerCertificate c;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(cert, EVP_sha256(), digest, &length) == 1)
        c.fingerprint =
            QByteArray(reinterpret_cast<const char *>(digest), static_cast<int>(length)).toHex(':').toUpper();
    c.subject = nameText(X509_get_subject_name(cert));
    c.issuer = nameText(X509_get_issuer_name(cert));
    c.validFrom = timeText(X509_get0_notBefore(cert));
    c.validUntil = timeText(X509_get0_notAfter(cert));
    c.problem = QString::fromUtf8(X509_verify_cert_error_string(error));
    return c;
}

size_t readFile(char *buffer, size_t size, size_t count, void *userData)
{
    auto *t = static_cast<FtpSession::Transfer *>(userData);
    const qint64 n = t->file->read(buffer, static_cast<qint64>(size * count));
    if (n < 0)
        return CURL_READFUNC_ABORT;
    t->hash.addData(QByteArrayView(buffer, n));
    t->read += n;
    return static_cast<size_t>(n);
}

size_t readNothing(char *, size_t, size_t, void *)
{
    return 0;
}

size_t writeListing(char *buffer, size_t size, size_t count, void *userData)
{
    auto *t = static_cast<FtpSession::Transfer *>(userData);
    if (t->listing.size() > 16 * 1024 * 1024)
        return 0; // not a directory anyone uploads pages into
    t->listing.append(buffer, static_cast<qsizetype>(size * count));
    return size * count;
}

size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

size_t replyCallback(char *buffer, size_t size, size_t count, void *userData)
{
    static_cast<FtpSession *>(userData)->replyLine(QByteArray(buffer, static_cast<qsizetype>(size * count)));
    return size * count;
}

QString tlsDetails(CURL *c)
{
    curl_tlssessioninfo *info = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info
        || info->backend != CURLSSLBACKEND_OPENSSL || !info->internals)
        return {};
    auto *ssl = static_cast<SSL *>(info->internals);
    return QStringLiteral("%1, %2").arg(QString::fromLatin1(SSL_get_version(ssl)),
                                        QString::fromLatin1(SSL_get_cipher_name(ssl)));
}

int progressCallback(void *userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *t = static_cast<FtpSession::Transfer *>(userData);
    if (t->wantDetails && t->details.isEmpty())
        t->details = tlsDetails(static_cast<CURL *>(t->session->curlHandle()));
    return (*t->cancelled)() ? 1 : 0;
}

curl_socket_t openSocket(void *userData, curlsocktype purpose, curl_sockaddr *address)
{
    int port = 0;
    if (address->family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in *>(&address->addr)->sin_port);
    else if (address->family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6 *>(&address->addr)->sin6_port);
    if (purpose == CURLSOCKTYPE_IPCXN && !static_cast<FtpSession *>(userData)->admitConnection(port))
        return CURL_SOCKET_BAD;
    return socket(address->family, address->socktype, address->protocol);
}

int hostKeyCallback(CURL *, const curl_khkey *, const curl_khkey *found, curl_khmatch match, void *userData)
{
    if (!found || !found->key)
        return CURLKHSTAT_REJECT;
    const QByteArray blob = found->len ? QByteArray(found->key, static_cast<qsizetype>(found->len))
                                       : QByteArray::fromBase64(QByteArray(found->key));
    return static_cast<FtpSession *>(userData)->checkHostKey(blob, int(match));
}

// The key type named at the start of an SSH key blob.
QByteArray keyType(const QByteArray &blob)
{
    if (blob.size() < 4)
        return {};
    const quint32 n = (quint32(quint8(blob[0])) << 24) | (quint32(quint8(blob[1])) << 16)
                      | (quint32(quint8(blob[2])) << 8) | quint32(quint8(blob[3]));
    return n > 0 && n < 64 && qsizetype(n) + 4 <= blob.size() ? blob.mid(4, qsizetype(n)) : QByteArray();
}

// An argument of an SFTP command, quoted as curl reads it.
QByteArray sftpArgument(const QByteArray &path)
{
    QByteArray out = "\"";
    for (const char ch : path) {
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out + '"';
}

// The first key of the folder that ssh would use; a key that others may read is
// passed over as ssh passes it over, and ignored says so in ssh's words.
QString keyFileIn(const QString &folder, QString &ignored)
{
    ignored.clear();
    for (const char *name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
        const QString path = QDir(folder).filePath(QLatin1String(name));
        struct stat st { };
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (st.st_uid == ::getuid() && (st.st_mode & 077) != 0) {
            ignored += QString::asprintf("Permissions 0%3.3o for '", unsigned(st.st_mode & 0777)) + path
                       + QStringLiteral("' are too open.\nIt is required that your private key files are NOT "
                                        "accessible by others.\nThis private key will be ignored.\n");
            continue;
        }
        return path;
    }
    return {};
}

bool isReplyCode(const QByteArray &line)
{
    if (line.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!std::isdigit(static_cast<unsigned char>(line[i])))
            return false;
    return true;
}

} // namespace

FtpSession::FtpSession(const FtpEndpoint &endpoint, const QByteArray &user, const QByteArray &password,
                       const QString &caFile, const SshOptions &ssh, bool netrcFallback,
                       std::shared_ptr<LoginBudget> logins)
    : m_endpoint(endpoint), m_user(user), m_password(password), m_caFile(caFile), m_ssh(ssh),
      m_netrcFallback(netrcFallback), m_logins(std::move(logins))
{ }

bool FtpSession::admitConnection(int port)
{
    // A data connection goes to another port than the server's own; the addresses of
    // one host tried in turn are one log-in.
    if (port != m_endpoint.port || m_connectedNow)
        return true;
    m_connectedNow = true;
    m_renameOver = RenameOver::Unknown; // learned again on each connection
    if (m_logins && !m_logins->take()) {
        m_loginsSpent = true;
        return false;
    }
    return true;
}

FtpSession::~FtpSession()
{
    if (m_curl) {
        // Saying goodbye must not hold the program up when the server stopped answering.
        curl_easy_setopt(handle(m_curl), CURLOPT_SERVER_RESPONSE_TIMEOUT, 3L);
        curl_easy_cleanup(handle(m_curl)); // closes the connection (QUIT)
    }
}

bool FtpSession::prepareTls(void *sslContext)
{
    auto *ctx = static_cast<SSL_CTX *>(sslContext);
    SSL_CTX_set_ex_data(ctx, sessionIndex(), this);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, verifyCallback);
    // The server's name is checked by OpenSSL during the chain check (instead of by
    // curl afterwards), so that a mismatch reaches the verify callback like any other
    // doubt and the operator can be asked.
    X509_VERIFY_PARAM *param = SSL_CTX_get0_param(ctx);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    QString host = m_endpoint.host;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    const QByteArray name = host.toUtf8();
    return QHostAddress(host).isNull() ? X509_VERIFY_PARAM_set1_host(param, name.constData(), 0) == 1
                                       : X509_VERIFY_PARAM_set1_ip_asc(param, name.constData()) == 1;
}

bool FtpSession::acceptPeer(bool systemTrusts, void *storeContext)
{
    auto *store = static_cast<X509_STORE_CTX *>(storeContext);
    if (systemTrusts)
        return true;
    X509 *leaf = X509_STORE_CTX_get0_cert(store);
    if (!leaf)
        return false;
    PeerCertificate cert = describe(leaf, X509_STORE_CTX_get_error(store));
    if (m_pinned && !cert.fingerprint.isEmpty() && cert.fingerprint == *m_pinned) {
        // The operator trusted exactly this certificate for this server.
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return true;
    }
    if (!m_rejected)
        m_rejected = cert;
    return false;
}

int FtpSession::checkHostKey(const QByteArray &blob, int match)
{
    HostKey key;
    key.type = keyType(blob);
    key.base64 = blob.toBase64();
    key.fingerprint =
        "SHA256:" + QCryptographicHash::hash(blob, QCryptographicHash::Sha256).toBase64(QByteArray::OmitTrailingEquals);
    m_seenHostKey = key;
    switch (match) {
        case CURLKHMATCH_OK: return CURLKHSTAT_FINE;
        case CURLKHMATCH_MISMATCH:
            m_hostKeyChanged = true; // never asked: it is what a server in the middle looks like
            return CURLKHSTAT_REJECT;
        default:
            if (m_acceptedHostKey && *m_acceptedHostKey == key.fingerprint)
                return CURLKHSTAT_FINE;
            m_hostKeyUnknown = true;
            return CURLKHSTAT_REJECT;
    }
}

void FtpSession::replyLine(const QByteArray &raw)
{
    const QByteArray line = raw.trimmed();
    const bool coded = isReplyCode(line);
    const bool final = coded && (line.size() == 3 || line[3] == ' ');
    if (m_pendingReply.isEmpty()) {
        if (!coded)
            return; // not a server reply (curl's own header lines)
        m_pendingReply = line.left(3) + ' ' + line.mid(4).trimmed();
    } else if (final && line.left(3) == m_pendingReply.left(3)) {
        m_pendingReply += ' ' + line.mid(4).trimmed();
    } else {
        m_pendingReply += ' ' + (coded && line.size() > 3 && line[3] == '-' ? line.mid(4) : line).trimmed();
        return;
    }
    if (final) {
        m_lastReply = m_pendingReply.trimmed();
        m_replies.append(m_lastReply);
        m_pendingReply.clear();
    }
}

QString FtpSession::scrub(QString text) const
{
    // Whatever the server or curl say, the password is not repeated to anyone.
    // Servers that fold letter case repeat it folded.
    if (!m_password.isEmpty()) {
        text.replace(QString::fromUtf8(m_password), QStringLiteral("****"), Qt::CaseInsensitive);
        text.replace(QString::fromLatin1(m_password), QStringLiteral("****"), Qt::CaseInsensitive);
    }
    if (text.size() > 900)
        text = text.left(900) + QStringLiteral("...");
    return text;
}

QString FtpSession::describeFailure(int code, const FtpJob &job) const
{
    const QString server = m_endpoint.hostPort();
    const QString errorText = QString::fromUtf8(m_errorBuffer).trimmed();
    const bool replyIsError = !m_lastReply.isEmpty() && (m_lastReply[0] == '4' || m_lastReply[0] == '5');
    const QString reply = replyIsError ? QString::fromUtf8(m_lastReply) : QString();
    // SFTP has no reply lines; curl's own text carries the server's status.
    const QString said = !reply.isEmpty() ? reply : m_endpoint.ssh() ? errorText : QString();
    const QString withReply = said.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + said;
    const QString where = job.kind == FtpJob::Kind::ChangeDirectory ? job.typedDirectory : job.directory.shown();
    const QString directory = where.isEmpty() ? QStringLiteral("/") : where;
    const QString remoteName = toDisplay(job.remoteName);

    switch (code) {
        case CURLE_LOGIN_DENIED: return QStringLiteral("The server refused the log-in") + withReply;
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_FTP_COULDNT_SET_TYPE:
            if (job.kind != FtpJob::Kind::Put || reply.startsWith(QLatin1String("550")))
                return QStringLiteral("The server refused the directory \"%1\"").arg(directory) + withReply;
            break;
        case CURLE_REMOTE_FILE_NOT_FOUND:
            if (job.kind != FtpJob::Kind::Put)
                return QStringLiteral("The server refused the directory \"%1\"").arg(directory) + withReply;
            break;
        case CURLE_UPLOAD_FAILED: return QStringLiteral("The server refused the file %1").arg(remoteName) + withReply;
        case CURLE_COULDNT_RESOLVE_HOST:
            return QStringLiteral("The FTP server \"%1\" was not found.").arg(m_endpoint.host);
        case CURLE_COULDNT_CONNECT: {
            // The system's reason ("Connection refused") says more than curl's text.
            long osError = 0;
            curl_easy_getinfo(handle(m_curl), CURLINFO_OS_ERRNO, &osError);
            return QStringLiteral("Could not connect to the FTP server %1").arg(server)
                   + (osError ? QStringLiteral(" (%1).").arg(QString::fromLocal8Bit(std::strerror(int(osError))))
                              : QStringLiteral("."));
        }
        case CURLE_OPERATION_TIMEDOUT: return QStringLiteral("The FTP server %1 stopped answering.").arg(server);
        case CURLE_USE_SSL_FAILED:
            return QStringLiteral("The FTP server %1 does not offer an encrypted connection, so nothing was sent")
                       .arg(server)
                   + withReply;
        case CURLE_ABORTED_BY_CALLBACK: return QStringLiteral("The transfer was cancelled.");
        case CURLE_READ_ERROR: return QStringLiteral("Could not read %1.").arg(job.localName);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
            return QStringLiteral("The encrypted connection to %1 failed").arg(server)
                   + (errorText.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + errorText);
        default: break;
    }
    QString text = QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(code)));
    if (!errorText.isEmpty() && errorText != text)
        text += QStringLiteral(": ") + errorText;
    if (!reply.isEmpty())
        text += QStringLiteral(" (") + reply + QLatin1Char(')');
    return text;
}

FtpFault FtpSession::faultOf(int code, const FtpJob &job)
{
    // A directory that cannot be entered would send every file to the wrong place.
    if (job.kind != FtpJob::Kind::Put)
        return FtpFault::Connection;
    switch (code) {
        case CURLE_FAILED_INIT:
        case CURLE_NOT_BUILT_IN:
        case CURLE_LOGIN_DENIED:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_FTP_WEIRD_SERVER_REPLY:
        case CURLE_REMOTE_ACCESS_DENIED:  // the directory of the file (CWD) was refused
        case CURLE_REMOTE_FILE_NOT_FOUND: // SFTP: the directory is not there
            return FtpFault::Connection;
        default: return FtpFault::File;
    }
}

FtpJobResult FtpSession::failure(int code, const FtpJob &job)
{
    FtpJobResult result;
    result.fault = faultOf(code, job);
    result.loginRefused = code == CURLE_LOGIN_DENIED;
    // Nothing on this system changes by asking again.
    result.retryable = code != CURLE_NOT_BUILT_IN && code != CURLE_FAILED_INIT;
    if (m_rejected || m_hostKeyUnknown)
        result.fault = FtpFault::Connection;
    if (m_hostKeyChanged) {
        result.fault = FtpFault::Connection;
        result.retryable = false;
    }
    if (m_loginsSpent) {
        result.loginsSpent = true;
        result.fault = FtpFault::Connection;
        result.retryable = false;
        result.description = QStringLiteral("The upload has logged in to %1 %2 times in this run, the most it may.")
                                 .arg(m_endpoint.hostPort())
                                 .arg(m_logins ? m_logins->limit() : 0);
    } else if (m_rejected) {
        result.untrusted = m_rejected;
        result.description = QStringLiteral("The certificate of %1 is not trusted (%2).")
                                 .arg(m_endpoint.hostPort(), m_rejected->problem);
    } else if (m_hostKeyChanged && m_seenHostKey) {
        result.description =
            QStringLiteral("WARNING: the SSH host key of %1 has changed since it was remembered in %2, so the "
                           "connection was refused and nothing was sent. Someone may be listening in. The key now is "
                           "%3 %4. If the server's key was replaced on purpose, remove its old line from that file "
                           "and try again.")
                .arg(m_endpoint.hostPort(), m_ssh.knownHosts, QString::fromLatin1(m_seenHostKey->type),
                     QString::fromLatin1(m_seenHostKey->fingerprint));
    } else if (m_hostKeyUnknown && m_seenHostKey) {
        result.unknownHostKey = m_seenHostKey;
        result.description = QStringLiteral("The SSH host key of %1 (%2 %3) is not in %4, so nothing was sent.")
                                 .arg(m_endpoint.hostPort(), QString::fromLatin1(m_seenHostKey->type),
                                      QString::fromLatin1(m_seenHostKey->fingerprint), m_ssh.knownHosts);
    } else {
        result.description = describeFailure(code, job);
    }
    // Why a key of the user's was not offered, before what came of it.
    if (!m_ignoredKeys.isEmpty())
        result.description = m_ignoredKeys + result.description;
    result.description = scrub(result.description);
    return result;
}

int FtpSession::perform(const QByteArray &path, const std::function<bool()> &cancelled,
                        const std::function<void(void *)> &extra, Transfer *transfer)
{
    Transfer local;
    Transfer *t = transfer ? transfer : &local;
    t->cancelled = &cancelled;
    t->session = this;
    m_rejected.reset();
    m_hostKeyUnknown = m_hostKeyChanged = false;
    m_lastReply.clear();
    m_replies.clear();
    m_pendingReply.clear();
    m_errorBuffer[0] = 0;
    m_connectedNow = m_loginsSpent = false;

    if (!m_curl && !(m_curl = curl_easy_init()))
        return CURLE_FAILED_INIT;
    CURL *c = handle(m_curl);
    const bool ssh = m_endpoint.ssh();
    const bool tls = !ssh && m_endpoint.security != FtpEndpoint::Security::Plain;
    const QByteArray scheme = ssh ? "sftp" : m_endpoint.security == FtpEndpoint::Security::ImplicitTls ? "ftps" : "ftp";
    // Unattended runs without a stored password take it from ~/.netrc, as FTP clients
    // do; curl looks the login up there only when it comes in the address.
    const bool fromNetrc = m_netrcFallback && m_password.isEmpty();
    const QByteArray login = (fromNetrc || ssh) && !m_user.isEmpty()
                                 ? QUrl::toPercentEncoding(QString::fromLatin1(m_user)) + '@'
                                 : QByteArray();
    const QByteArray url =
        scheme + "://" + login + m_endpoint.host.toUtf8() + ':' + QByteArray::number(m_endpoint.port) + '/' + path;

    // The same handle for every command keeps the connection; options are set anew
    // each time so nothing of the previous command lingers.
    curl_easy_reset(c);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, ssh ? "sftp" : "ftp,ftps");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard); // what curl says of a file, not to stdout
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, replyCallback);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, t);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, ResponseTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, LowSpeedLimit);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, LowSpeedSeconds);
    curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, this);
    if (fromNetrc) {
        curl_easy_setopt(c, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
    } else if (!m_user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, m_user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, m_password.constData());
    }
    const QByteArray knownHosts = QFile::encodeName(m_ssh.knownHosts);
    const QString keyFile = ssh ? keyFileIn(m_ssh.keyFolder, m_ignoredKeys) : QString();
    const QByteArray privateKey = QFile::encodeName(keyFile);
    const QByteArray publicKey = QFile::encodeName(keyFile + QStringLiteral(".pub"));
    if (ssh) {
        long types = CURLSSH_AUTH_AGENT;
        if (!keyFile.isEmpty()) {
            types |= CURLSSH_AUTH_PUBLICKEY;
            curl_easy_setopt(c, CURLOPT_SSH_PRIVATE_KEYFILE, privateKey.constData());
            if (QFileInfo(QFile::decodeName(publicKey)).isFile())
                curl_easy_setopt(c, CURLOPT_SSH_PUBLIC_KEYFILE, publicKey.constData());
        }
        if (!m_password.isEmpty() || fromNetrc)
            types |= CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
        curl_easy_setopt(c, CURLOPT_SSH_AUTH_TYPES, types);
        curl_easy_setopt(c, CURLOPT_SSH_KNOWNHOSTS, knownHosts.constData());
        curl_easy_setopt(c, CURLOPT_SSH_KEYFUNCTION, hostKeyCallback);
        curl_easy_setopt(c, CURLOPT_SSH_KEYDATA, this);
    }
    if (tls) {
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L); // checked in the handshake instead
        if (!m_caFile.isEmpty())
            curl_easy_setopt(c, CURLOPT_CAINFO, QFile::encodeName(m_caFile).constData());
        // Without our verify callback a pinned certificate could not be honoured,
        // nor a name be checked: refuse rather than connect unchecked.
        if (curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, sslContextCallback) != CURLE_OK
            || curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, this) != CURLE_OK)
            return CURLE_NOT_BUILT_IN;
    }
    extra(c);
    return curl_easy_perform(c);
}

int FtpSession::quote(const FtpJob &job, const QList<QByteArray> &commands, const std::function<bool()> &cancelled)
{
    curl_slist *list = nullptr;
    for (const QByteArray &command : commands)
        list = curl_slist_append(list, command.constData());
    const int code = perform(job.directory.urlPath(m_endpoint.ssh()), cancelled, [list](void *c) {
        curl_easy_setopt(handle(c), CURLOPT_NOBODY, 1L);
        curl_easy_setopt(handle(c), CURLOPT_POSTQUOTE, list);
    });
    curl_slist_free_all(list);
    return code;
}

void FtpSession::removeTemporary(const FtpJob &job, const QByteArray &tempName)
{
    // Best effort: the server may be gone, or may not allow deleting.
    const std::function<bool()> never = [] { return false; };
    const QByteArray command =
        m_endpoint.ssh() ? "rm " + sftpArgument(job.directory.sftpPath() + tempName) : "DELE " + tempName;
    curl_slist *list = curl_slist_append(nullptr, command.constData());
    perform(job.directory.urlPath(m_endpoint.ssh()), never, [list](void *c) {
        curl_easy_setopt(handle(c), CURLOPT_NOBODY, 1L);
        curl_easy_setopt(handle(c), CURLOPT_POSTQUOTE, list);
        curl_easy_setopt(handle(c), CURLOPT_CONNECTTIMEOUT, 5L);
        curl_easy_setopt(handle(c), CURLOPT_SERVER_RESPONSE_TIMEOUT, 5L);
    });
    curl_slist_free_all(list);
}

FtpJobResult FtpSession::put(const FtpJob &job, const std::function<bool()> &cancelled)
{
    FtpJobResult result;
    QFile file;
    if (const QString refused = openRegularFile(file, job.localFile); !refused.isEmpty()) {
        result.description = QStringLiteral("Cannot read %1: %2").arg(job.localName, refused);
        result.fault = FtpFault::File;
        return result;
    }
    // Straight under the final name, the old page is gone once the transfer begins:
    // nothing may be removed after a fault.
    QByteArray tempName = job.direct ? job.remoteName : '.' + job.remoteName + ".part";
    const QByteArray dirPath = job.directory.urlPath(m_endpoint.ssh());

    Transfer t;
    t.file = &file;
    int code = perform(
        dirPath + tempName.toPercentEncoding(), cancelled,
        [&file, &t](void *c) {
            curl_easy_setopt(handle(c), CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(handle(c), CURLOPT_READFUNCTION, readFile);
            curl_easy_setopt(handle(c), CURLOPT_READDATA, &t);
            curl_easy_setopt(handle(c), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
        },
        &t);
    if (code != CURLE_OK) {
        result = failure(code, job);
        // Past a connection fault nothing was stored, and a clean-up would log in once more.
        if (!job.direct && code != CURLE_ABORTED_BY_CALLBACK && result.fault != FtpFault::Connection)
            removeTemporary(job, tempName);
        return result;
    }

    // The server may have taken a cut connection for the end of the file: only a
    // temporary file of the whole size replaces the old one.
    code = perform(dirPath + tempName.toPercentEncoding(), cancelled,
                   [](void *c) { curl_easy_setopt(handle(c), CURLOPT_NOBODY, 1L); });
    curl_off_t held = -1;
    if (code == CURLE_OK)
        curl_easy_getinfo(handle(m_curl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &held);
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return failure(code, job);
    if (code != CURLE_OK || held != t.read) {
        const QString leftAs = job.direct ? QStringLiteral("so the page on the server may be incomplete until it is "
                                                           "sent again")
                                          : QStringLiteral("so the file on the server was left as it was");
        result.description = code != CURLE_OK
                                 ? QStringLiteral("The server could not say how much of %1 arrived, %2: %3")
                                       .arg(toDisplay(job.remoteName), leftAs, describeFailure(code, job))
                                 : QStringLiteral("The server holds %1 of the %2 bytes of %3 after the transfer, %4.")
                                       .arg(qint64(held))
                                       .arg(t.read)
                                       .arg(toDisplay(job.remoteName), leftAs);
        result.description = scrub(result.description);
        result.fault = FtpFault::File;
        if (!job.direct)
            removeTemporary(job, tempName);
        return result;
    }

    if (!job.direct) {
        result = putInPlace(job, tempName, cancelled);
        if (!result.ok) {
            if (!cancelled())
                removeTemporary(job, tempName);
            return result;
        }
    }
    result.ok = true;
    result.sentSize = t.read;
    result.sentSha256 = t.hash.result().toHex();
    return result;
}

QList<QByteArray> FtpSession::renameCommands(const FtpJob &job, const QByteArray &from, const QByteArray &to) const
{
    if (m_endpoint.ssh())
        return {"rename " + sftpArgument(job.directory.sftpPath() + from) + ' '
                + sftpArgument(job.directory.sftpPath() + to)};
    return {"RNFR " + from, "RNTO " + to};
}

QByteArray FtpSession::deleteCommand(const FtpJob &job, const QByteArray &name) const
{
    return m_endpoint.ssh() ? "rm " + sftpArgument(job.directory.sftpPath() + name) : "DELE " + name;
}

QString FtpSession::serverWords() const
{
    QString said = m_endpoint.ssh() ? QString() : QString::fromUtf8(m_lastReply);
    if (said.isEmpty()) {
        said = QString::fromUtf8(m_errorBuffer).trimmed();
        // curl's "rename command failed: Permission denied": the status is the server's.
        if (const qsizetype colon = said.indexOf(QLatin1String(": ")); colon >= 0 && m_endpoint.ssh())
            said = said.mid(colon + 2);
    }
    return scrub(said);
}

FtpJobResult FtpSession::renameRefusal(const QString &description)
{
    FtpJobResult result;
    result.fault = FtpFault::File;
    result.renameRefused = true;
    result.retryable = false; // the server's rights do not change by asking again
    result.serverSaid = serverWords();
    result.description = scrub(description);
    return result;
}

bool FtpSession::exists(const FtpJob &job, const QByteArray &name, const std::function<bool()> &cancelled)
{
    const int code = perform(job.directory.urlPath(m_endpoint.ssh()) + name.toPercentEncoding(), cancelled,
                             [](void *c) { curl_easy_setopt(handle(c), CURLOPT_NOBODY, 1L); });
    curl_off_t size = -1;
    if (code == CURLE_OK)
        curl_easy_getinfo(handle(m_curl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    return code == CURLE_OK && size >= 0;
}

bool FtpSession::refusedForExistingPage(const FtpJob &job, QByteArray &temp, const std::function<bool()> &cancelled)
{
    // A refused source (FTP's RNFR, SFTP's "permission denied") has nothing to do with
    // the page in the way.
    if (m_endpoint.ssh()) {
        if (QString::fromUtf8(m_errorBuffer).contains(QLatin1String("Permission denied"), Qt::CaseInsensitive))
            return false;
    } else if (std::none_of(m_replies.cbegin(), m_replies.cend(),
                            [](const QByteArray &reply) { return reply.startsWith("350"); })) {
        return false;
    }
    if (m_renameOver == RenameOver::Allowed || !exists(job, job.remoteName, cancelled))
        return false;
    if (m_renameOver == RenameOver::Unknown) {
        // Once per connection: the temporary file renamed over an empty file of our own
        // shows whether this server renames over files at all.
        const QByteArray probe = '.' + job.remoteName + ".probe.part";
        const int stored =
            perform(job.directory.urlPath(m_endpoint.ssh()) + probe.toPercentEncoding(), cancelled, [](void *c) {
                curl_easy_setopt(handle(c), CURLOPT_UPLOAD, 1L);
                curl_easy_setopt(handle(c), CURLOPT_READFUNCTION, readNothing);
                curl_easy_setopt(handle(c), CURLOPT_INFILESIZE_LARGE, curl_off_t(0));
            });
        if (stored != CURLE_OK)
            return false;
        const int code = quote(job, renameCommands(job, temp, probe), cancelled);
        if (code == CURLE_OK) {
            // It does: the page itself was refused, and stays.
            m_renameOver = RenameOver::Allowed;
            temp = probe;
            return false;
        }
        removeTemporary(job, probe);
        if (code != CURLE_QUOTE_ERROR)
            return false;
        m_renameOver = RenameOver::Refused;
    }
    return true;
}

FtpJobResult FtpSession::putInPlace(const FtpJob &job, QByteArray &temp, const std::function<bool()> &cancelled)
{
    const QString page = toDisplay(job.remoteName);
    const auto said = [this] {
        const QString words = serverWords();
        return words.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + words;
    };
    int code = quote(job, renameCommands(job, temp, job.remoteName), cancelled);
    if (code == CURLE_OK)
        return {.ok = true};
    if (code != CURLE_QUOTE_ERROR)
        return failure(code, job);
    const QString refusal = said();
    const QString firstWords = serverWords();
    if (!refusedForExistingPage(job, temp, cancelled)) {
        FtpJobResult result = renameRefusal(
            QStringLiteral("The server refused to rename the new %1 into place; the page on the server was left as it "
                           "was")
                .arg(page)
            + refusal);
        result.serverSaid = firstWords;
        return result;
    }
    // This server never renames over a file: the old page goes just before the rename.
    QList<QByteArray> commands = renameCommands(job, temp, job.remoteName);
    commands.prepend(deleteCommand(job, job.remoteName));
    code = quote(job, commands, cancelled);
    if (code == CURLE_OK)
        return {.ok = true};
    if (code != CURLE_QUOTE_ERROR)
        return failure(code, job);
    const QString refusedAgain = said();
    const bool oldGone = !exists(job, job.remoteName, cancelled);
    return renameRefusal((oldGone ? QStringLiteral("The server deleted the old %1 but refused to put the new one "
                                                   "in its place; it is missing until the next run")
                                  : QStringLiteral("The server refused to replace %1, which was left as it was"))
                             .arg(page)
                         + refusedAgain);
}

FtpJobResult FtpSession::list(const FtpJob &job, const std::function<bool()> &cancelled, bool report)
{
    Transfer t;
    t.wantDetails = report && !m_endpoint.ssh() && m_endpoint.security != FtpEndpoint::Security::Plain;
    const int code = perform(
        job.directory.urlPath(m_endpoint.ssh()), cancelled,
        [&t](void *c) {
            curl_easy_setopt(handle(c), CURLOPT_DIRLISTONLY, 1L);
            curl_easy_setopt(handle(c), CURLOPT_WRITEFUNCTION, writeListing);
            curl_easy_setopt(handle(c), CURLOPT_WRITEDATA, &t);
        },
        &t);
    if (code != CURLE_OK)
        return failure(code, job);
    FtpJobResult result;
    result.ok = true;
    result.fileCount = 0;
    for (const QByteArray &line : t.listing.split('\n')) {
        const QByteArray name = line.trimmed();
        if (!name.isEmpty() && name != "." && name != "..")
            ++result.fileCount;
    }
    if (m_endpoint.ssh() && m_seenHostKey)
        result.details =
            QStringLiteral("SSH host key %1 %2")
                .arg(QString::fromLatin1(m_seenHostKey->type), QString::fromLatin1(m_seenHostKey->fingerprint));
    else if (!t.details.isEmpty())
        result.details = QStringLiteral("TLS: ") + t.details;
    return result;
}

FtpJobResult FtpSession::run(const FtpJob &job, const std::function<bool()> &cancelled)
{
    m_pinned = job.pinned;
    m_acceptedHostKey = job.hostKey;
    switch (job.kind) {
        case FtpJob::Kind::Put: return put(job, cancelled);
        case FtpJob::Kind::List: return list(job, cancelled, true);
        case FtpJob::Kind::ChangeDirectory: break;
    }
    if (m_endpoint.ssh())
        return list(job, cancelled, false); // SFTP has no change of directory: see that it is there
    // Log in and change into the directory, nothing more.
    const int code = perform(job.directory.urlPath(false), cancelled,
                             [](void *c) { curl_easy_setopt(handle(c), CURLOPT_NOBODY, 1L); });
    if (code != CURLE_OK)
        return failure(code, job);
    FtpJobResult result;
    result.ok = true;
    return result;
}
