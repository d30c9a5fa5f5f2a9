/*
 * Logs in to an FTP server through libcurl and either sends a file or just enters a directory, one
 * job per run() call. run() sets up a curl handle that is kept between jobs and blocks in
 * curl_easy_perform; meanwhile curl and OpenSSL call back through the small free functions here
 * into the session. Those callbacks leave the last server reply and the first refused certificate
 * in members, which run() clears at its start and reads after a failure. From these and curl's
 * result code it builds the message and decides whether the fault touches one file or the whole
 * connection.
 */
#include "FtpSession.h"

#include <QUrl>

#include <QDateTime>
#include <QFile>
#include <QHostAddress>

#include <cctype>
#include <cstring>

#include <curl/curl.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

constexpr long ConnectTimeoutSeconds = 30;
constexpr long ResponseTimeoutSeconds = 60;
// A transfer slower than 1 byte/s for a minute has stalled.
constexpr long LowSpeedLimit = 1;
constexpr long LowSpeedSeconds = 60;

CURL *handle(void *p) { return static_cast<CURL *>(p); }

// Where the session hangs on an SSL_CTX, so the verify callback can find it.
int sessionIndex()
{
    // The static is initialised once, so the whole process shares a single slot number; a new
    // index on each call would make the lookup miss what prepareTls() stored.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// OpenSSL passes no user pointer here, so the session is reached from the store context to the
// SSL, then to its SSL_CTX, then to the slot filled by prepareTls(). Returning 0 ends the
// handshake.
int verifyCallback(int preverifyOk, X509_STORE_CTX *store)
{
    auto *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto *session = ssl ? static_cast<FtpSession *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), sessionIndex()))
                        : nullptr;
    // With no session there is nobody to judge the certificate, so the answer is a refusal, even
    // if preverifyOk was 1.
    if (!session)
        return 0;
    return session->acceptPeer(preverifyOk == 1, store) ? 1 : 0;
}

// curl calls this before the handshake; any result other than CURLE_OK makes it give up the
// connection, so a failed prepareTls() never leads to a log-in.
CURLcode sslContextCallback(CURL *, void *sslContext, void *userData)
{
    return static_cast<FtpSession *>(userData)->prepareTls(sslContext) ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

// Clearing ASN1_STRFLGS_ESC_MSB keeps non-ASCII letters as UTF-8 instead of backslash escapes,
// which is what fromUtf8 expects. The data pointer belongs to the BIO, so the text must be copied
// out before BIO_free.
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
    // tm counts years from 1900 and months from 0: tm_year 130 with tm_mon 0 is January 2030.
    const QDateTime when(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday), QTime(t.tm_hour, t.tm_min, t.tm_sec),
                         Qt::UTC);
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}

// The fingerprint is the SHA-256 digest as upper-case hex pairs joined by colons, such as
// "0A:FF:...", 95 characters for 32 bytes. Pinned fingerprints are compared byte for byte, so
// changing this format would stop stored ones from matching. If the digest fails, the field stays
// empty and acceptPeer() matches no pin.
PeerCertificate describe(X509 *cert, int error)
{
    PeerCertificate c;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(cert, EVP_sha256(), digest, &length) == 1)
        c.fingerprint = QByteArray(reinterpret_cast<const char *>(digest), static_cast<int>(length)).toHex(':').toUpper();
    c.subject = nameText(X509_get_subject_name(cert));
    c.issuer = nameText(X509_get_issuer_name(cert));
    c.validFrom = timeText(X509_get0_notBefore(cert));
    c.validUntil = timeText(X509_get0_notAfter(cert));
    c.problem = QString::fromUtf8(X509_verify_cert_error_string(error));
    return c;
}

size_t readFile(char *buffer, size_t size, size_t count, void *userData)
{
    const qint64 n = static_cast<QFile *>(userData)->read(buffer, static_cast<qint64>(size * count));
    // A count of 0 tells curl the file has ended, so a read error (-1) needs the separate abort
    // value.
    return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

// The buffer has no terminating zero, hence the explicit length. Returning less than size * count
// would make curl fail the transfer.
size_t replyCallback(char *buffer, size_t size, size_t count, void *userData)
{
    static_cast<FtpSession *>(userData)->replyLine(QByteArray(buffer, static_cast<qsizetype>(size * count)));
    return size * count;
}

// A non-zero return makes curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK. The function is
// called unchecked, so run() must be given a callable one, not an empty std::function.
int progressCallback(void *userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return (*static_cast<const std::function<bool()> *>(userData))() ? 1 : 0;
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
                       const QString &caFile, bool netrcFallback)
    : m_endpoint(endpoint), m_user(user), m_password(password), m_caFile(caFile), m_netrcFallback(netrcFallback)
{
}

FtpSession::~FtpSession()
{
    if (m_curl)
        curl_easy_cleanup(handle(m_curl)); // closes the connection (QUIT)
}

// Runs for each SSL_CTX curl sets up, before its handshake. Both the slot and the verify callback
// must be set: verifyCallback refuses every peer when it finds no session. Returning false ends
// the connection attempt.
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
    // "[::1]" becomes "::1", since neither QHostAddress nor OpenSSL's address parser takes the
    // brackets of the URL form.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    const QByteArray name = host.toUtf8();
    // An IP address is matched against the certificate's address entries and a name against its
    // host names, so the two need different calls. The length 0 lets OpenSSL measure the string
    // itself.
    return QHostAddress(host).isNull() ? X509_VERIFY_PARAM_set1_host(param, name.constData(), 0) == 1
                                       : X509_VERIFY_PARAM_set1_ip_asc(param, name.constData()) == 1;
}

// OpenSSL may ask several times in one handshake, and the doubt may concern an issuer higher in
// the chain. The certificate described and compared is still the server's own, because that is the
// one the operator pins.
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
    // The first refusal is kept, so a later one in the same run cannot replace the problem the
    // operator is shown.
    if (!m_rejected)
        m_rejected = cert;
    return false;
}

// Joins a multi-line reply into one line. "230-Hello", "more", "230 Done" gives "230 Hello", then
// "230 Hello more", then "230 Hello more Done", which becomes m_lastReply. A reply ends at a line
// with the opening code followed by a space or nothing; other lines are added as text.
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
        // A repeated "230-" prefix is dropped; a line without a code and dash is kept whole,
        // digits included.
        m_pendingReply += ' ' + (coded && line.size() > 3 && line[3] == '-' ? line.mid(4) : line).trimmed();
        return;
    }
    if (final) {
        m_lastReply = m_pendingReply.trimmed();
        m_pendingReply.clear();
    }
}

// The password is looked for in both decodings because the surrounding text may have been decoded
// either way. Replacing comes before shortening, as a cut through the password would leave a part
// that no longer matches.
QString FtpSession::scrub(QString text) const
{
    // Whatever the server or curl say, the password is not repeated to anyone.
    if (!m_password.isEmpty()) {
        text.replace(QString::fromUtf8(m_password), QStringLiteral("****"));
        text.replace(QString::fromLatin1(m_password), QStringLiteral("****"));
    }
    if (text.size() > 600)
        text = text.left(600) + QStringLiteral("...");
    return text;
}

QString FtpSession::describeFailure(int code, const FtpJob &job) const
{
    const QString server = m_endpoint.hostPort();
    const QString errorText = QString::fromUtf8(m_errorBuffer).trimmed();
    // Only 4xx and 5xx replies are quoted: after a lost connection the last reply may be a success
    // such as "226", which would mislead as a reason.
    const bool replyIsError = !m_lastReply.isEmpty() && (m_lastReply[0] == '4' || m_lastReply[0] == '5');
    const QString reply = replyIsError ? QString::fromUtf8(m_lastReply) : QString();
    const QString withReply = reply.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reply;
    const QString directory = job.directory.isEmpty() ? QStringLiteral("/") : job.directory;

    switch (code) {
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("The server refused the log-in") + withReply;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_COULDNT_SET_TYPE:
        // A 550 reply is taken as a refused directory even for a Put; other refusals fall through
        // to the general text below.
        if (job.kind == FtpJob::Kind::ChangeDirectory || reply.startsWith(QLatin1String("550")))
            return QStringLiteral("The server refused the directory \"%1\"").arg(directory) + withReply;
        break;
    case CURLE_UPLOAD_FAILED:
        return QStringLiteral("The server refused the file %1").arg(job.remoteName) + withReply;
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("The FTP server \"%1\" was not found.").arg(m_endpoint.host);
    case CURLE_COULDNT_CONNECT: {
        // The system's reason ("Connection refused") says more than curl's text.
        long osError = 0;
        curl_easy_getinfo(handle(m_curl), CURLINFO_OS_ERRNO, &osError);
        return QStringLiteral("Could not connect to the FTP server %1").arg(server) +
               (osError ? QStringLiteral(" (%1).").arg(QString::fromLocal8Bit(std::strerror(int(osError))))
                        : QStringLiteral("."));
    }
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("The FTP server %1 stopped answering.").arg(server);
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("The FTP server %1 does not offer an encrypted connection, so nothing was sent")
                   .arg(server) + withReply;
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("The transfer was cancelled.");
    case CURLE_READ_ERROR:
        return QStringLiteral("Could not read %1.").arg(job.localName);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("The encrypted connection to %1 failed").arg(server) +
               (errorText.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + errorText);
    default:
        break;
    }
    QString text = QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(code)));
    if (!errorText.isEmpty() && errorText != text)
        text += QStringLiteral(": ") + errorText;
    if (!reply.isEmpty())
        text += QStringLiteral(" (") + reply + QLatin1Char(')');
    return text;
}

// Connection means that the following files would fail too; codes not listed, such as a refused
// upload, are charged to this file alone.
FtpFault FtpSession::faultOf(int code, const FtpJob &job)
{
    // A directory that cannot be entered would send every file to the wrong place.
    if (job.kind == FtpJob::Kind::ChangeDirectory)
        return FtpFault::Connection;
    switch (code) {
    case CURLE_LOGIN_DENIED:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_REMOTE_ACCESS_DENIED: // the directory of the file (CWD) was refused
        return FtpFault::Connection;
    default:
        return FtpFault::File;
    }
}

FtpJobResult FtpSession::run(const FtpJob &job, const std::function<bool()> &cancelled)
{
    FtpJobResult result;
    m_pinned = job.pinned;
    // A refusal left from an earlier job would otherwise be reported as the cause of an unrelated
    // failure.
    m_rejected.reset();
    m_lastReply.clear();
    m_pendingReply.clear();
    m_errorBuffer[0] = 0;

    QFile file;
    if (job.kind == FtpJob::Kind::Put) {
        file.setFileName(job.localFile);
        // Opened before curl is touched, so an unreadable file costs no connection. The QFile must
        // live until curl_easy_perform returns, because readFile reads from it.
        if (!file.open(QIODevice::ReadOnly)) {
            result.description = QStringLiteral("Cannot read %1: %2").arg(job.localName, file.errorString());
            result.fault = FtpFault::File;
            return result;
        }
    }

    if (!m_curl) {
        m_curl = curl_easy_init();
        if (!m_curl) {
            result.description = QStringLiteral("The FTP client could not start.");
            result.fault = FtpFault::Connection;
            return result;
        }
    }
    CURL *c = handle(m_curl);
    const bool tls = m_endpoint.security != FtpEndpoint::Security::Plain;
    // ImplicitTls speaks TLS from the first byte, which curl selects by "ftps"; ExplicitTls starts
    // as plain "ftp" and is upgraded through CURLOPT_USE_SSL.
    const QByteArray scheme = m_endpoint.security == FtpEndpoint::Security::ImplicitTls ? "ftps" : "ftp";
    // Unattended runs without a stored password take it from ~/.netrc, as FTP clients
    // do; curl looks the login up there only when it comes in the address.
    const bool fromNetrc = m_netrcFallback && m_password.isEmpty();
    // Encoding keeps characters of the name from being read as URL syntax: "bob@site" becomes
    // "bob%40site@".
    const QByteArray login = fromNetrc && !m_user.isEmpty() ? QUrl::toPercentEncoding(QString::fromLatin1(m_user)) + '@'
                                                            : QByteArray();
    const QByteArray url = scheme + "://" + login + m_endpoint.host.toUtf8() + ':' + QByteArray::number(m_endpoint.port) +
                           '/' + job.path;

    // The same handle for every command keeps the connection; options are set anew
    // each time so nothing of the previous command lingers.
    curl_easy_reset(c);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
    // Keeps curl from using signals for time-outs, which would be unsound on a worker thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, replyCallback);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
    // curl leaves the progress function uncalled by default; without this line a cancel would go
    // unnoticed.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &cancelled);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, ResponseTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, LowSpeedLimit);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, LowSpeedSeconds);
    curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
    if (fromNetrc) {
        curl_easy_setopt(c, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
    } else if (!m_user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, m_user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, m_password.constData());
    }
    if (tls) {
        // CURLUSESSL_ALL demands TLS for control and data connections alike; a server without it
        // yields CURLE_USE_SSL_FAILED instead of a plain-text log-in.
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L); // checked in the handshake instead
        if (!m_caFile.isEmpty())
            curl_easy_setopt(c, CURLOPT_CAINFO, QFile::encodeName(m_caFile).constData());
        // Without our verify callback a pinned certificate could not be honoured,
        // nor a name be checked: refuse rather than connect unchecked.
        if (curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, sslContextCallback) != CURLE_OK ||
            curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, this) != CURLE_OK) {
            result.description = QStringLiteral("This system's FTP library cannot check certificates.");
            result.fault = FtpFault::Connection;
            result.retryable = false;
            return result;
        }
    }
    if (job.kind == FtpJob::Kind::Put) {
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, readFile);
        curl_easy_setopt(c, CURLOPT_READDATA, &file);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
    } else {
        // Log in and change into the directory, nothing more.
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    }

    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK) {
        result.ok = true;
        return result;
    }
    result.fault = faultOf(code, job);
    result.loginRefused = code == CURLE_LOGIN_DENIED;
    // curl reports a refused certificate only as a general TLS failure, so the one kept by
    // acceptPeer() takes precedence and goes back to the caller for the operator's decision.
    if (m_rejected) {
        result.fault = FtpFault::Connection;
        result.untrusted = m_rejected;
        result.description = QStringLiteral("The certificate of %1 is not trusted (%2).")
                                 .arg(m_endpoint.hostPort(), m_rejected->problem);
    } else {
        result.description = describeFailure(code, job);
    }
    result.description = scrub(result.description);
    return result;
}
