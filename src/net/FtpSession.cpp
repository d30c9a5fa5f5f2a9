/*
 * Runs one command at a time over a single curl handle, for FTP, FTP over TLS and SFTP alike. The
 * job's kind picks the operation, and each operation goes through perform, which clears what the
 * last command left, sets the handle up anew, lets the caller add options and waits until curl is
 * done. Meanwhile curl calls back with reply lines, progress and socket requests. Replies, error
 * text and trust findings thus belong to the latest perform, and a failed code has to be turned
 * into a result before another one starts.
 */
#include "net/FtpSession.h"

#include "net/FtpCurl.h"
#include "net/LoginBudget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstring>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These are the defaults for each perform. A caller's extra step runs later and may shorten them,
// as removeTemporary does with 5 seconds.
constexpr long ConnectTimeoutSeconds = 30;
constexpr long ResponseTimeoutSeconds = 60;
// A transfer slower than 1 byte/s for a minute has stalled.
constexpr long LowSpeedLimit = 1;
constexpr long LowSpeedSeconds = 60;

// Collects a listing for list and listFiles. The limit is tested against what is already held, so
// the last piece accepted may carry the listing past 16777216 bytes. Returning 0 for a piece that
// holds data makes curl fail the transfer.
size_t writeListing(char *buffer, size_t size, size_t count, void *userData)
{
    auto *t = static_cast<FtpSession::Transfer *>(userData);
    if (t->listing.size() > 16 * 1024 * 1024)
        return 0; // not a directory anyone uploads pages into
    t->listing.append(buffer, static_cast<qsizetype>(size * count));
    return size * count;
}

// The full count must be returned: curl takes a smaller number for a write error and ends the
// transfer.
size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// curl's buffer has no terminating zero, so the length goes along with it.
size_t replyCallback(char *buffer, size_t size, size_t count, void *userData)
{
    static_cast<FtpSession *>(userData)->replyLine(QByteArray(buffer, static_cast<qsizetype>(size * count)));
    return size * count;
}

// The internals pointer is an SSL object only when curl runs on OpenSSL, hence the test of the
// backend before the cast. An empty result means there is nothing to tell yet.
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
    // The TLS session can be asked about only while the transfer is under way, not after perform
    // returns. The question is repeated on each call until it gives an answer.
    if (t->wantDetails && t->details.isEmpty())
        t->details = tlsDetails(static_cast<CURL *>(t->session->curlHandle()));
    // A non-zero value makes curl stop with CURLE_ABORTED_BY_CALLBACK, the code put looks for to
    // tell a cancelled upload from a failed one. perform sets the pointer before curl can call
    // this.
    return (*t->cancelled)() ? 1 : 0;
}

// curl asks here for each socket it is about to connect, data connections included. The port is
// what tells these apart, and it is stored in network byte order. CURL_SOCKET_BAD makes that
// connection attempt fail.
curl_socket_t openSocket(void *userData, curlsocktype purpose, curl_sockaddr *address)
{
    int port = 0;
    if (address->family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in *>(&address->addr)->sin_port);
    else if (address->family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6 *>(&address->addr)->sin6_port);
    if (purpose == CURLSOCKTYPE_IPCXN && !static_cast<FtpSession *>(userData)->admitConnection(port))
        return CURL_SOCKET_BAD;
    // Not handed on to programs started meanwhile (a browser opening the site).
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// The first key of the folder that ssh would use; a key that others may read is
// passed over as ssh passes it over, and ignored says so in ssh's words.
QString keyFileIn(const QString &folder, QString &ignored)
{
    // The text is gathered anew on each call and may be filled even when a key is returned: a too
    // open id_ed25519 is reported while id_rsa is used.
    ignored.clear();
    for (const char *name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
        const QString path = QDir(folder).filePath(QLatin1String(name));
        struct stat st { };
        // stat follows symbolic links, so a link to a key file counts as one. A missing file is
        // passed over without a word.
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Mode 0640 masked with 077 leaves 040, so that key is passed over; 0600 leaves 0 and is
        // used. The mode is tested only on files that belong to the current user.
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

} // namespace

// The hash and the count grow with the very bytes handed to curl, so put can compare the count
// with the size on the server and report a digest of what was read. A return of 0 tells curl that
// the file has ended.
size_t readTransferFile(char *buffer, size_t size, size_t count, void *userData)
{
    auto *t = static_cast<FtpSession::Transfer *>(userData);
    const qint64 n = t->file->read(buffer, static_cast<qint64>(size * count));
    if (n < 0)
        return CURL_READFUNC_ABORT;
    t->hash.add(buffer, n);
    t->read += n;
    return static_cast<size_t>(n);
}

size_t readNothing(char *, size_t, size_t, void *)
{
    return 0;
}

// The quotes keep a path with spaces in one piece, and a backslash goes before each quote or
// backslash inside it: a"b becomes "a\"b". Rename needs this to tell its two paths apart.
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

// Nothing connects here; the curl handle is made by the first perform. Without a LoginBudget,
// log-ins are not counted.
FtpSession::FtpSession(const FtpEndpoint &endpoint, const QByteArray &user, const QByteArray &password,
                       const QString &caFile, const SshOptions &ssh, bool netrcFallback,
                       std::shared_ptr<LoginBudget> logins)
    : m_endpoint(endpoint), m_user(user), m_password(password), m_caFile(caFile), m_ssh(ssh),
      m_netrcFallback(netrcFallback), m_trust(endpoint), m_logins(std::move(logins))
{ }

bool FtpSession::admitConnection(int port)
{
    // A data connection goes to another port than the server's own; the addresses of
    // one host tried in turn are one log-in.
    if (port != m_endpoint.port || m_connectedNow)
        return true;
    // Set before the budget is asked, so one perform takes at most one log-in from it. perform
    // puts the flag back to false, and a command on a connection that is still open never gets
    // here.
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
    // There is no handle when the session was never used.
    if (m_curl) {
        // Saying goodbye must not hold the program up when the server stopped answering.
        curl_easy_setopt(curlOf(m_curl), CURLOPT_SERVER_RESPONSE_TIMEOUT, 3L);
        curl_easy_cleanup(curlOf(m_curl)); // closes the connection (QUIT)
    }
}

// Reads what the latest perform left behind, so it must be called before the next one. The
// system's error number is fetched only for a failed connection; otherwise it stays 0.
FailureFacts FtpSession::facts(int code) const
{
    FailureFacts f;
    f.code = code;
    f.errorText = QString::fromUtf8(m_errorBuffer).trimmed();
    f.lastReply = m_replies.last();
    if (code == CURLE_COULDNT_CONNECT && m_curl)
        curl_easy_getinfo(curlOf(m_curl), CURLINFO_OS_ERRNO, &f.osError);
    return f;
}

// Builds the result in order of weight: the code gives a first verdict, trust findings and spent
// log-ins then override it. The description follows the same order, with spent log-ins before
// distrust and distrust before curl's own account.
FtpJobResult FtpSession::failure(int code, const FtpJob &job)
{
    FtpJobResult result;
    result.fault = faultOf(code, job);
    result.loginRefused = code == CURLE_LOGIN_DENIED;
    // Nothing on this system changes by asking again.
    result.retryable = code != CURLE_NOT_BUILT_IN && code != CURLE_FAILED_INIT;
    // curl's code alone may not show that the certificate or host key was the cause. No other file
    // would fare better on this server, so the fault is the connection's.
    if (m_trust.rejected() || m_trust.hostKeyUnknown())
        result.fault = FtpFault::Connection;
    if (m_trust.hostKeyChanged()) {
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
    } else if (const QString distrust = m_trust.refusal(m_ssh.knownHosts); !distrust.isEmpty()) {
        result.untrusted = m_trust.rejected();
        // A changed key is not passed on as an unknown one, so the run does not get it as a key it
        // could ask about.
        if (m_trust.hostKeyUnknown() && !m_trust.hostKeyChanged())
            result.unknownHostKey = m_trust.seenHostKey();
        result.description = distrust;
    } else {
        result.description = describeFailure(facts(code), m_endpoint, job);
    }
    // Why a key of the user's was not offered, before what came of it.
    if (!m_ignoredKeys.isEmpty())
        result.description = m_ignoredKeys + result.description;
    // Masking comes last so that it covers the whole text, with the notes on ignored keys in
    // front.
    result.description = scrub(result.description);
    return result;
}

// Returns curl's code, or a code of its own when the handle or the trust checks cannot be set up.
// The path is added to the address as it is, so callers must have percent-encoded it. Without a
// transfer from the caller, a local one serves the progress callback.
int FtpSession::perform(const QByteArray &path, const std::function<bool()> &cancelled,
                        const std::function<void(void *)> &extra, Transfer *transfer)
{
    Transfer local;
    Transfer *t = transfer ? transfer : &local;
    t->cancelled = &cancelled;
    t->session = this;
    m_trust.reset();
    m_replies.clear();
    // curl need not write to the buffer on every failure, so an old message would otherwise be
    // taken for this command's.
    m_errorBuffer[0] = 0;
    m_connectedNow = m_loginsSpent = false;

    if (!m_curl && !(m_curl = curl_easy_init()))
        return CURLE_FAILED_INIT;
    CURL *c = curlOf(m_curl);
    const bool ssh = m_endpoint.ssh();
    const bool tls = !ssh && m_endpoint.security != FtpEndpoint::Security::Plain;
    const QByteArray scheme = ssh ? "sftp" : m_endpoint.security == FtpEndpoint::Security::ImplicitTls ? "ftps" : "ftp";
    // Unattended runs without a stored password take it from ~/.netrc, as FTP clients
    // do; curl looks the login up there only when it comes in the address.
    const bool fromNetrc = m_netrcFallback && m_password.isEmpty();
    // The name is percent-encoded because a raw '@' or ':' in it would be read as part of the
    // address.
    const QByteArray login = (fromNetrc || ssh) && !m_user.isEmpty()
                                 ? QUrl::toPercentEncoding(QString::fromLatin1(m_user)) + '@'
                                 : QByteArray();
    const QByteArray url =
        scheme + "://" + login + m_endpoint.host.toUtf8() + ':' + QByteArray::number(m_endpoint.port) + '/' + path;

    // The same handle for every command keeps the connection; options are set anew
    // each time so nothing of the previous command lingers.
    curl_easy_reset(c);
    // curl copies string options, so the byte arrays may be local. The error buffer and the
    // command lists are not copied and must outlive the perform.
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, ssh ? "sftp" : "ftp,ftps");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Keeps curl from folding "/../" and "/./" out of the path before it is sent.
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard); // what curl says of a file, not to stdout
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, replyCallback);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
    // Without this, curl would not call the progress callback, and a cancel would go unnoticed.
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
        // The agent is offered in every case, a key file only when a usable one was found.
        long types = CURLSSH_AUTH_AGENT;
        if (!keyFile.isEmpty()) {
            types |= CURLSSH_AUTH_PUBLICKEY;
            curl_easy_setopt(c, CURLOPT_SSH_PRIVATE_KEYFILE, privateKey.constData());
            // The public half is named only when it exists.
            if (QFileInfo(QFile::decodeName(publicKey)).isFile())
                curl_easy_setopt(c, CURLOPT_SSH_PUBLIC_KEYFILE, publicKey.constData());
        }
        // With netrc the password is not known here, yet curl may still find one, so the password
        // methods have to be open.
        if (!m_password.isEmpty() || fromNetrc)
            types |= CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
        curl_easy_setopt(c, CURLOPT_SSH_AUTH_TYPES, types);
        curl_easy_setopt(c, CURLOPT_SSH_KNOWNHOSTS, knownHosts.constData());
        if (!m_trust.attach(c, true))
            return CURLE_NOT_BUILT_IN;
    }
    if (tls) {
        // Demands TLS for both control and data connections. A server without it ends the command
        // with CURLE_USE_SSL_FAILED instead of going on in plain text.
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L); // checked in the handshake instead
        if (!m_caFile.isEmpty())
            curl_easy_setopt(c, CURLOPT_CAINFO, QFile::encodeName(m_caFile).constData());
        // Without our verify callback a pinned certificate could not be honoured,
        // nor a name be checked: refuse rather than connect unchecked.
        if (!m_trust.attach(c, false))
            return CURLE_NOT_BUILT_IN;
    }
    // Must come after all the defaults, since callers replace some of them, such as the write
    // function or the timeouts.
    extra(c);
    return curl_easy_perform(c);
}

// curl sends the commands in order once it is in the job's directory, and stops at the first
// refusal with CURLE_QUOTE_ERROR. putInPlace relies on this: if the delete is refused, the rename
// after it is not sent.
int FtpSession::quote(const FtpJob &job, const QList<QByteArray> &commands, const std::function<bool()> &cancelled)
{
    curl_slist *list = nullptr;
    for (const QByteArray &command : commands)
        list = curl_slist_append(list, command.constData());
    const int code = perform(job.directory.urlPath(m_endpoint.ssh()), cancelled, [list](void *c) {
        curl_easy_setopt(curlOf(c), CURLOPT_NOBODY, 1L);
        curl_easy_setopt(curlOf(c), CURLOPT_POSTQUOTE, list);
    });
    // curl only holds a pointer to the list, so it can be freed no sooner than here.
    curl_slist_free_all(list);
    return code;
}

FtpJobResult FtpSession::list(const FtpJob &job, const std::function<bool()> &cancelled, bool report)
{
    Transfer t;
    // Only a TLS connection has details to gather during the transfer; the SSH host key is read
    // from m_trust afterwards.
    t.wantDetails = report && !m_endpoint.ssh() && m_endpoint.security != FtpEndpoint::Security::Plain;
    const int code = perform(
        job.directory.urlPath(m_endpoint.ssh()), cancelled,
        [&t](void *c) {
            curl_easy_setopt(curlOf(c), CURLOPT_DIRLISTONLY, 1L);
            curl_easy_setopt(curlOf(c), CURLOPT_WRITEFUNCTION, writeListing);
            curl_easy_setopt(curlOf(c), CURLOPT_WRITEDATA, &t);
        },
        &t);
    if (code != CURLE_OK)
        return failure(code, job);
    FtpJobResult result;
    result.ok = true;
    result.fileCount = 0;
    // Names come one to a line, and trimming takes off the carriage return. The lines ".", "..",
    // "a" and "b" give a count of 2.
    for (const QByteArray &line : t.listing.split('\n')) {
        const QByteArray name = line.trimmed();
        if (!name.isEmpty() && name != "." && name != "..")
            ++result.fileCount;
    }
    if (m_endpoint.ssh() && m_trust.seenHostKey())
        result.details = QStringLiteral("SSH host key %1 %2")
                             .arg(QString::fromLatin1(m_trust.seenHostKey()->type),
                                  QString::fromLatin1(m_trust.seenHostKey()->fingerprint));
    else if (!t.details.isEmpty())
        result.details = QStringLiteral("TLS: ") + t.details;
    return result;
}

FtpJobResult FtpSession::listFiles(const FtpJob &job, const std::function<bool()> &cancelled)
{
    const bool ssh = m_endpoint.ssh();
    const auto read = [&](const char *command, Transfer &t) {
        return perform(
            job.directory.urlPath(ssh), cancelled,
            [&t, command](void *c) {
                // Without a command curl sends its usual request, which is what SFTP needs.
                if (command)
                    curl_easy_setopt(curlOf(c), CURLOPT_CUSTOMREQUEST, command);
                curl_easy_setopt(curlOf(c), CURLOPT_WRITEFUNCTION, writeListing);
                curl_easy_setopt(curlOf(c), CURLOPT_WRITEDATA, &t);
            },
            &t);
    };
    // MLSD gives sizes in a form meant for programs; a server without it gets LIST.
    // An SFTP directory read comes in LIST's long form.
    Transfer machine;
    // SFTP has no such command. The code given in its place only has to differ from CURLE_OK, so
    // that control goes on to the long listing.
    int code = ssh ? CURLE_UNSUPPORTED_PROTOCOL : read("MLSD", machine);
    if (code == CURLE_OK) {
        FtpJobResult result;
        result.ok = true;
        result.files = parseMlsd(machine.listing);
        return result;
    }
    if (!ssh && (code == CURLE_ABORTED_BY_CALLBACK || faultOf(code, job) == FtpFault::Connection))
        return failure(code, job);
    Transfer longForm;
    code = read(ssh ? nullptr : "LIST", longForm);
    if (code != CURLE_OK)
        return failure(code, job);
    FtpJobResult result;
    result.ok = true;
    result.files = parseLongListing(longForm.listing);
    return result;
}

FtpJobResult FtpSession::remove(const FtpJob &job, const std::function<bool()> &cancelled)
{
    const bool ssh = m_endpoint.ssh();
    const int code =
        quote(job, {ssh ? "rm " + sftpArgument(job.directory.sftpPath() + job.remoteName) : "DELE " + job.remoteName},
              cancelled);
    if (code != CURLE_OK) {
        FtpJobResult result = failure(code, job);
        // faultOf calls each failure of a Remove a connection fault. A refused delete concerns
        // this one name, so the fault is narrowed to the file.
        if (code == CURLE_QUOTE_ERROR)
            result.fault = FtpFault::File;
        return result;
    }
    FtpJobResult result;
    result.ok = true;
    return result;
}

FtpJobResult FtpSession::run(const FtpJob &job, const std::function<bool()> &cancelled)
{
    // The accepted certificate and host key belong to the job, so they are handed over before its
    // first perform; a Put may need several.
    m_trust.expect(job.pinned, job.hostKey);
    switch (job.kind) {
        case FtpJob::Kind::Put: return put(job, cancelled);
        case FtpJob::Kind::List: return list(job, cancelled, true);
        case FtpJob::Kind::Files: return listFiles(job, cancelled);
        case FtpJob::Kind::Remove: return remove(job, cancelled);
        case FtpJob::Kind::ChangeDirectory: break;
    }
    // Listing the directory fails when it cannot be read, which serves as the test here. No report
    // of TLS details is asked for.
    if (m_endpoint.ssh())
        return list(job, cancelled, false); // SFTP has no change of directory: see that it is there
    // Log in and change into the directory, nothing more.
    const int code = perform(job.directory.urlPath(false), cancelled,
                             [](void *c) { curl_easy_setopt(curlOf(c), CURLOPT_NOBODY, 1L); });
    if (code != CURLE_OK)
        return failure(code, job);
    FtpJobResult result;
    result.ok = true;
    return result;
}
