/*
 * Decides during the TLS or SSH handshake whether the server is accepted, and records what it
 * showed when it is not. attach stores this object's address in the curl handle, so the object
 * must outlive that handle's transfers. For TLS the address goes from curl's context callback into
 * the SSL_CTX, where OpenSSL's verify callback finds it; for SSH curl passes it straight to the
 * host key callback. Both ways end in a member that sets the state refusal later puts into words,
 * so expect or reset must run before a new attempt, or an old refusal is still reported.
 */
#include "net/FtpTrust.h"

#include "net/FileFingerprint.h"

#include <QDateTime>
#include <QHostAddress>

#include <curl/curl.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// Where the trust hangs on an SSL_CTX, so the verify callback can find it.
int trustIndex()
{
    // Reserved once per process: prepareTls and verifyCallback must use the same slot number for
    // every SSL_CTX.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

int verifyCallback(int preverifyOk, X509_STORE_CTX *store)
{
    auto *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto *trust = ssl ? static_cast<FtpTrust *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), trustIndex())) : nullptr;
    // Without its trust object the callback cannot judge, so the handshake fails.
    if (!trust)
        return 0;
    return trust->acceptPeer(preverifyOk == 1, store) ? 1 : 0;
}

CURLcode sslContextCallback(CURL *, void *sslContext, void *userData)
{
    return static_cast<FtpTrust *>(userData)->prepareTls(sslContext) ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

QString nameText(const X509_NAME *name)
{
    BIO *bio = BIO_new(BIO_s_mem());
    // Clearing ESC_MSB keeps non-ASCII letters as UTF-8 instead of backslash escapes, which is
    // what fromUtf8 below expects.
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char *data = nullptr;
    // The bytes still belong to the BIO, so they are copied into text before it is freed.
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
    // tm counts years from 1900 and months from 0: 124 and 0 give January 2024.
    const QDateTime when(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday), QTime(t.tm_hour, t.tm_min, t.tm_sec),
                         Qt::UTC);
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}

PeerCertificate describe(X509 *cert, int error)
{
    PeerCertificate c;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Upper-case hex pairs joined by colons, 95 characters for the 32 bytes; acceptPeer compares
    // text, so a pinned fingerprint must have this very form. If hashing fails it stays empty and
    // matches no pin.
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

int hostKeyCallback(CURL *, const curl_khkey *, const curl_khkey *found, curl_khmatch match, void *userData)
{
    if (!found || !found->key)
        return CURLKHSTAT_REJECT;
    // curl gives either raw bytes with a length or, with len 0, zero-terminated base64; both
    // become the same raw blob, so the fingerprint does not depend on the form.
    const QByteArray blob = found->len ? QByteArray(found->key, static_cast<qsizetype>(found->len))
                                       : QByteArray::fromBase64(QByteArray(found->key));
    return static_cast<FtpTrust *>(userData)->checkHostKey(blob, int(match));
}

// The key type named at the start of an SSH key blob.
QByteArray keyType(const QByteArray &blob)
{
    if (blob.size() < 4)
        return {};
    // The blob starts with a big-endian length: 00 00 00 0B is 11, and the next 11 bytes read
    // "ssh-ed25519". A length of 0, above 63 or past the end of the blob gives an empty type.
    const quint32 n = (quint32(quint8(blob[0])) << 24) | (quint32(quint8(blob[1])) << 16)
                      | (quint32(quint8(blob[2])) << 8) | quint32(quint8(blob[3]));
    return n > 0 && n < 64 && qsizetype(n) + 4 <= blob.size() ? blob.mid(4, qsizetype(n)) : QByteArray();
}

} // namespace

void FtpTrust::expect(const std::optional<QByteArray> &pinned, const std::optional<QByteArray> &acceptedHostKey)
{
    m_pinned = pinned;
    m_acceptedHostKey = acceptedHostKey;
    reset();
}

void FtpTrust::reset()
{
    // m_seenHostKey stays; refusal mentions it only together with one of the flags cleared here.
    m_rejected.reset();
    m_hostKeyUnknown = m_hostKeyChanged = false;
}

bool FtpTrust::attach(void *curl, bool ssh)
{
    CURL *c = static_cast<CURL *>(curl);
    if (ssh)
        return curl_easy_setopt(c, CURLOPT_SSH_KEYFUNCTION, hostKeyCallback) == CURLE_OK
               && curl_easy_setopt(c, CURLOPT_SSH_KEYDATA, this) == CURLE_OK;
    return curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, sslContextCallback) == CURLE_OK
           && curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, this) == CURLE_OK;
}

QString FtpTrust::refusal(const QString &knownHosts) const
{
    if (m_rejected)
        return QStringLiteral("The certificate of %1 is not trusted (%2).")
            .arg(m_endpoint.hostPort(), m_rejected->problem);
    if (m_hostKeyChanged && m_seenHostKey)
        return QStringLiteral("WARNING: the SSH host key of %1 has changed since it was remembered in %2, so the "
                              "connection was refused and nothing was sent. Someone may be listening in. The key now "
                              "is %3 %4. If the server's key was replaced on purpose, remove its old line from that "
                              "file and try again.")
            .arg(m_endpoint.hostPort(), knownHosts, QString::fromLatin1(m_seenHostKey->type),
                 QString::fromLatin1(m_seenHostKey->fingerprint));
    if (m_hostKeyUnknown && m_seenHostKey)
        return QStringLiteral("The SSH host key of %1 (%2 %3) is not in %4, so nothing was sent.")
            .arg(m_endpoint.hostPort(), QString::fromLatin1(m_seenHostKey->type),
                 QString::fromLatin1(m_seenHostKey->fingerprint), knownHosts);
    return {};
}

bool FtpTrust::prepareTls(void *sslContext)
{
    auto *ctx = static_cast<SSL_CTX *>(sslContext);
    SSL_CTX_set_ex_data(ctx, trustIndex(), this);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, verifyCallback);
    // The server's name is checked by OpenSSL during the chain check (instead of by
    // curl afterwards), so that a mismatch reaches the verify callback like any other
    // doubt and the operator can be asked.
    X509_VERIFY_PARAM *param = SSL_CTX_get0_param(ctx);
    // A wildcard must fill a whole label: *.example.com can match, ftp*.example.com cannot.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    QString host = m_endpoint.host;
    // An IPv6 host may come in brackets; [::1] becomes ::1, which QHostAddress and OpenSSL can
    // parse. Addresses and names are then matched against different certificate entries. If the
    // expected name cannot be set, false makes curl give up the connection.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    const QByteArray name = host.toUtf8();
    return QHostAddress(host).isNull() ? X509_VERIFY_PARAM_set1_host(param, name.constData(), 0) == 1
                                       : X509_VERIFY_PARAM_set1_ip_asc(param, name.constData()) == 1;
}

bool FtpTrust::acceptPeer(bool systemTrusts, void *storeContext)
{
    auto *store = static_cast<X509_STORE_CTX *>(storeContext);
    if (systemTrusts)
        return true;
    // The server's own certificate, even when the error lies with an issuer further up the chain,
    // so the pin and the report always concern the server.
    X509 *leaf = X509_STORE_CTX_get0_cert(store);
    if (!leaf)
        return false;
    PeerCertificate cert = describe(leaf, X509_STORE_CTX_get_error(store));
    if (m_pinned && !cert.fingerprint.isEmpty() && cert.fingerprint == *m_pinned) {
        // The operator trusted exactly this certificate for this server.
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return true;
    }
    // OpenSSL can call back several times in one handshake; the first problem is the one kept.
    if (!m_rejected)
        m_rejected = cert;
    return false;
}

int FtpTrust::checkHostKey(const QByteArray &blob, int match)
{
    HostKey key;
    key.type = keyType(blob);
    key.base64 = blob.toBase64();
    key.fingerprint = "SHA256:" + sha256(blob).toBase64(QByteArray::OmitTrailingEquals);
    m_seenHostKey = key;
    switch (match) {
        case CURLKHMATCH_OK: return CURLKHSTAT_FINE;
        case CURLKHMATCH_MISMATCH:
            m_hostKeyChanged = true; // never asked: it is what a server in the middle looks like
            return CURLKHSTAT_REJECT;
        default:
            // The key is accepted for this connection alone: FINE does not make curl add it to
            // known_hosts.
            if (m_acceptedHostKey && *m_acceptedHostKey == key.fingerprint)
                return CURLKHSTAT_FINE;
            m_hostKeyUnknown = true;
            return CURLKHSTAT_REJECT;
    }
}
