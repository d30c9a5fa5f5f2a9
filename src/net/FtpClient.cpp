/*
 * Checks each command on the caller's thread, packs it into a job and queues it to a worker object
 * on a second thread, where one session runs it and the result is queued back. A generation number
 * ties a result to its command, so whatever an abort left behind is ignored. When the result
 * carries an unknown certificate or host key, the command stays open until the operator's word
 * either submits the same job again or ends it as refused.
 */
#include "net/FtpClient.h"

#include "files/KnownHosts.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <curl/curl.h>
#include <memory>

namespace {

// A file name that cannot walk out of the folder it is meant for.
bool isBareName(const QByteArray &name)
{
    // Both kinds of slash count as separators, whatever the platform. Control bytes are refused
    // because a line break inside a name would end an FTP command early.
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\\')
           && !hasControlBytes(name);
}

QString shown(const QByteArray &bytes)
{
    return toDisplay(bytes);
}

} // namespace

// The client's half on its own thread: the session (one connection) and the number
// of the command that may go on; any other number cancels the one under way.
class FtpWorker : public QObject
{
public:
    // Created, used and reset by functions queued to the worker's thread, so it needs no lock.
    std::unique_ptr<FtpSession> session;
    // Written by the client and read by the worker while a command runs, hence atomic.
    std::atomic<quint64> wanted{0};
};

FtpClient::FtpClient(const QString &workingFolder, QObject *parent)
    : QObject(parent), m_folder(workingFolder),
      m_trusted(QDir(workingFolder).filePath(QString::fromLatin1(TrustedCertificates::FileName))),
      m_urlError(QStringLiteral("No FTP server is set.")), m_worker(new FtpWorker)
{
    // A function-local static runs curl's global set-up once per process, however many clients are
    // made, and before this client's thread starts.
    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(curlReady);
    setSshFolder(defaultSshFolder());
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("ftp"));
    m_thread.start();
}

FtpClient::~FtpClient()
{
    // No command has the number 0, since submit() increments the generation before using it.
    m_worker->wanted = 0; // cancels a command under way
    // The goodbye to the server is said on the client's thread, not the window's.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->session.reset(); }, Qt::QueuedConnection);
    m_thread.quit();
    // Queued functions hold bare pointers to the worker and the client, so neither may go before
    // the thread has ended.
    m_thread.wait();
    delete m_worker;
}

QString FtpClient::setURL(const Text &server)
{
    // The directory goes back to the one in the server text, so directory changes made earlier are
    // lost. The new settings reach the worker with the next submit(), which copies them.
    m_sessionStale = true;
    const ServerAddress address = parseServerText(server);
    m_endpoint = address.endpoint;
    m_directory = address.start;
    m_urlError = address.error;
    return m_urlError;
}

void FtpClient::setUserName(const Text &user)
{
    m_user = user;
    m_sessionStale = true;
}

void FtpClient::setPassword(const Text &password)
{
    m_password = password;
    m_sessionStale = true;
}

void FtpClient::setCertificateAuthorities(const QString &caFile)
{
    m_caFile = caFile;
    m_sessionStale = true;
}

void FtpClient::setNetrcFallback(bool on)
{
    m_netrcFallback = on;
    m_sessionStale = true;
}

void FtpClient::setSshFolder(const QString &folder)
{
    m_ssh.keyFolder = folder;
    m_ssh.knownHosts = QDir(folder).filePath(QStringLiteral("known_hosts"));
    m_sessionStale = true;
}

void FtpClient::setLoginBudget(std::shared_ptr<LoginBudget> budget)
{
    m_logins = std::move(budget);
    m_sessionStale = true;
}

// Follows m_directory, which a directory change alters only once it has succeeded.
QString FtpClient::location() const
{
    return uploadLocation(m_endpoint, m_user, m_directory);
}

// A call during another command returns its reason without touching m_lastResult; the later
// refusals replace it.
QString FtpClient::changeDirectory(const QByteArray &directory)
{
    if (m_executing)
        return QStringLiteral("Another FTP command is still under way.");
    if (!m_urlError.isEmpty())
        return refuse(m_urlError, FtpFault::Connection, false); // the server text is read once a run
    const QByteArray dir = directory.trimmed();
    // A directory that cannot be named would send every file to the wrong place.
    if (hasControlBytes(dir))
        return refuse(QStringLiteral("The directory \"%1\" holds a control character.").arg(shown(dir)),
                      FtpFault::Connection, false);
    FtpJob job;
    job.kind = FtpJob::Kind::ChangeDirectory;
    // The target is worked out here but not yet current. If "CD www" from "site" fails, later
    // sends still go to "site".
    job.directory = m_directory.cd(dir);
    job.typedDirectory = shown(dir);
    return start(job, job.directory);
}

QString FtpClient::send(const QByteArray &name, const QByteArray &remoteName)
{
    if (m_executing)
        return QStringLiteral("Another FTP command is still under way.");
    if (!m_urlError.isEmpty())
        return refuse(m_urlError, FtpFault::Connection, false);
    // A bad name is a fault of this one file, whereas an unusable server text is a fault of the
    // connection. Neither can be retried, as the same input would fail again.
    if (!isBareName(name))
        return refuse(QStringLiteral("\"%1\" is not a file name of the folder upload.").arg(shown(name)),
                      FtpFault::File, false);
    if (!isBareName(remoteName))
        return refuse(QStringLiteral("The remote name \"%1\" must be a plain file name.").arg(shown(remoteName)),
                      FtpFault::File, false);
    FtpJob job;
    job.kind = FtpJob::Kind::Put;
    job.localFile = QDir(m_folder).filePath(QStringLiteral("upload/") + QFile::decodeName(name));
    job.localName = QStringLiteral("upload/") + shown(name);
    job.remoteName = remoteName;
    job.directory = m_directory;
    job.direct = m_directNames;
    return start(job, std::nullopt);
}

QString FtpClient::list()
{
    if (m_executing)
        return QStringLiteral("Another FTP command is still under way.");
    if (!m_urlError.isEmpty())
        return m_urlError;
    FtpJob job;
    job.kind = FtpJob::Kind::List;
    job.directory = m_directory;
    return start(job, std::nullopt);
}

QString FtpClient::listFiles()
{
    if (m_executing)
        return QStringLiteral("Another FTP command is still under way.");
    if (!m_urlError.isEmpty())
        return refuse(m_urlError, FtpFault::Connection, false);
    FtpJob job;
    job.kind = FtpJob::Kind::Files;
    job.directory = m_directory;
    return start(job, std::nullopt);
}

QString FtpClient::remove(const QByteArray &remoteName)
{
    if (m_executing)
        return QStringLiteral("Another FTP command is still under way.");
    if (!m_urlError.isEmpty())
        return refuse(m_urlError, FtpFault::Connection, false);
    if (!isBareName(remoteName))
        return refuse(QStringLiteral("The remote name \"%1\" must be a plain file name.").arg(shown(remoteName)),
                      FtpFault::File, false);
    FtpJob job;
    job.kind = FtpJob::Kind::Remove;
    job.directory = m_directory;
    job.remoteName = remoteName;
    return start(job, std::nullopt);
}

// Common start of all commands. newDirectory is set only for a directory change, and finish()
// makes it current on success.
QString FtpClient::start(const FtpJob &prepared, const std::optional<RemoteDirectory> &newDirectory)
{
    FtpJob job = prepared;
    // The trusted certificates are read again only after a settings change. Going on after a
    // failed read would lose the pin, and a changed certificate would then lead to a question
    // instead of a refusal. The session stays stale, so the next command tries the read again.
    if (m_sessionStale) {
        const QString error = m_trusted.load();
        if (!error.isEmpty())
            return refuse(QStringLiteral("Cannot read %1: %2").arg(m_trusted.path(), error), FtpFault::Connection,
                          true);
    }
    job.pinned = m_trusted.fingerprintFor(m_endpoint.hostPort());
    // A host key accepted earlier carries over from the previous job, so the operator is not asked
    // at every command. After a settings change it is dropped, since the server may be another
    // one. This must come before m_job is overwritten.
    job.hostKey = m_job.hostKey && !m_sessionStale ? m_job.hostKey : std::nullopt;
    m_job = job;
    m_pendingDirectory = newDirectory;
    m_lastResult = {};
    m_executing = true;
    submit();
    return {};
}

// For commands that never started: it records the reason but emits nothing, unlike refuseTrust().
QString FtpClient::refuse(const QString &why, FtpFault fault, bool retryable)
{
    m_lastResult = {};
    m_lastResult.description = why;
    m_lastResult.fault = fault;
    m_lastResult.retryable = retryable;
    return why;
}

// Runs m_job as it stands, both for a new command and for one going on after decide().
void FtpClient::submit()
{
    const quint64 generation = ++m_generation;
    // Taken before the flag is cleared, so only the first submission after a settings change opens
    // a new session.
    const bool fresh = m_sessionStale;
    m_sessionStale = false;
    // Set before the job is queued; otherwise the worker could still see the older number and take
    // the new job for a cancelled one.
    m_worker->wanted = generation;
    // Everything the job needs is copied into the function, so the worker's thread never reads the
    // client's fields, which may change meanwhile.
    QMetaObject::invokeMethod(
        m_worker,
        [client = this, w = m_worker, generation, job = m_job, fresh, endpoint = m_endpoint, user = m_user,
         password = m_password, ca = m_caFile, ssh = m_ssh, netrc = m_netrcFallback, logins = m_logins] {
            // The session is replaced even for a command already cancelled. After setPassword(), a
            // send, an abort and another send, the second send has fresh false and relies on the
            // first having brought in the new password.
            if (fresh || !w->session)
                w->session = std::make_unique<FtpSession>(endpoint, user, password, ca, ssh, netrc, logins);
            // If command 5 is running and abort() raises the number to 6, this turns true for 5
            // and stays so, as numbers only grow.
            const auto cancelled = [w, generation] { return w->wanted.load() != generation; };
            if (cancelled())
                return;
            const FtpJobResult result = w->session->run(job, cancelled);
            // The client waits for this thread before it goes, so it is still there.
            QMetaObject::invokeMethod(
                client, [client, generation, result] { client->onResult(generation, result); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void FtpClient::abort()
{
    if (!m_executing)
        return;
    // A result already queued under the old number is dropped by onResult(). The worker may still
    // be winding down, and a command started now waits behind it in the queue.
    ++m_generation;
    m_worker->wanted = m_generation;
    m_executing = false;
    // Forgetting the open question makes a late decide() do nothing.
    m_asked = Asked::Nothing;
    m_offeredCert.reset();
    m_offeredKey.reset();
    m_pendingDirectory.reset();
}

// While a question is open the command still counts as executing, so no other command can start in
// between.
void FtpClient::onResult(quint64 generation, const FtpJobResult &result)
{
    if (generation != m_generation || !m_executing)
        return; // an aborted command
    if (result.untrusted) {
        onUntrusted(generation, *result.untrusted);
        return;
    }
    if (result.unknownHostKey) {
        onUnknownHostKey(generation, *result.unknownHostKey);
        return;
    }
    finish(result);
}

void FtpClient::onUntrusted(quint64, const PeerCertificate &cert)
{
    const QString server = m_endpoint.hostPort();
    // The pin may come from the trust file or from an answer given a moment ago. Either way, a
    // different certificate now ends the command.
    if (m_job.pinned) {
        // Never ask again for a server whose trusted certificate was replaced: that is
        // what an attacker in the middle would look like.
        refuseTrust(QStringLiteral("The certificate of the FTP server %1 has changed since it was trusted, so "
                                   "the connection was refused and nothing was sent. Trusted fingerprint: %2. "
                                   "Fingerprint now: %3. If the server's certificate was replaced on purpose, "
                                   "remove its line from %4 and try again.")
                        .arg(server, QString::fromLatin1(*m_job.pinned), QString::fromLatin1(cert.fingerprint),
                             QString::fromLatin1(TrustedCertificates::FileName)));
        return;
    }
    // The question and what it shows are stored before the signal, because a receiver may call
    // decide() from within its slot.
    m_asked = Asked::Trust;
    m_offeredCert = cert;
    TrustRequest request;
    request.kind = TrustRequest::Kind::Certificate;
    request.server = server;
    request.certificate = cert;
    emit trustAsked(request);
}

void FtpClient::onUnknownHostKey(quint64, const HostKey &key)
{
    m_asked = Asked::HostKey;
    m_offeredKey = key;
    TrustRequest request;
    request.kind = TrustRequest::Kind::HostKey;
    request.server = m_endpoint.hostPort();
    request.hostKey = key;
    request.knownHosts = m_ssh.knownHosts;
    emit trustAsked(request);
}

// Answers one question. It may be called twice for one command: first to accept, then to
// acknowledge that the acceptance could not be stored.
void FtpClient::decide(bool yes)
{
    // Clearing the question first means a second call for the same question finds nothing to
    // answer.
    const Asked asked = std::exchange(m_asked, Asked::Nothing);
    if (!m_executing || asked == Asked::Nothing)
        return;
    const QString server = m_endpoint.hostPort();
    QString notRemembered;
    switch (asked) {
        case Asked::Trust: {
            // The offer is set wherever Asked::Trust is, and abort() clears both, so it holds a
            // value here.
            const PeerCertificate cert = *std::exchange(m_offeredCert, std::nullopt);
            if (!yes) {
                refuseTrust(
                    QStringLiteral("The certificate of the FTP server %1 was not accepted, so nothing was sent.")
                        .arg(server));
                return;
            }
            // The pin goes into the job itself, so the repeated command accepts the certificate
            // even when writing it to the file fails.
            m_job.pinned = cert.fingerprint;
            if (const QString error = m_trusted.pin(server, cert.fingerprint); !error.isEmpty())
                notRemembered = QStringLiteral("The certificate is trusted for this run but could not be remembered in "
                                               "%1: %2")
                                    .arg(m_trusted.path(), error);
            break;
        }
        case Asked::HostKey: {
            const HostKey key = *std::exchange(m_offeredKey, std::nullopt);
            if (!yes) {
                refuseTrust(QStringLiteral("The host key of the SSH server %1 was not accepted, so nothing was sent.")
                                .arg(server));
                return;
            }
            // Later jobs on the same session copy this fingerprint in start(), which is how the
            // acceptance lasts when known_hosts cannot be written.
            m_job.hostKey = key.fingerprint;
            if (const QString error =
                    rememberHostKey(m_ssh.knownHosts, m_endpoint.knownHostsName(), key.type, key.base64);
                !error.isEmpty())
                notRemembered =
                    QStringLiteral("The host key is accepted for this run but could not be remembered in %1: %2")
                        .arg(m_ssh.knownHosts, error);
            break;
        }
        // The acceptance was given at the earlier question, so yes is not looked at and the
        // command simply goes on.
        case Asked::NotRemembered:
        case Asked::Nothing: break;
    }
    // Holds the command a second time, before anything is submitted. The next decide() arrives
    // with Asked::NotRemembered and falls through to submit().
    if (!notRemembered.isEmpty()) {
        m_asked = Asked::NotRemembered;
        TrustRequest request;
        request.kind = TrustRequest::Kind::NotRemembered;
        request.server = server;
        request.notRemembered = notRemembered;
        request.aboutCertificate = asked == Asked::Trust;
        emit trustAsked(request);
        return;
    }
    submit(); // the same command again, now with the certificate or key accepted
}

// A certificate or host key refused, here or by the operator, stays refused on a retry.
void FtpClient::refuseTrust(const QString &description)
{
    // The command had already started, so its refusal goes through finish() and the caller hears
    // finished().
    FtpJobResult result;
    result.description = description;
    result.fault = FtpFault::Connection;
    result.retryable = false;
    finish(result);
}

// The one way a started command ends with a signal; abort() ends it silently.
void FtpClient::finish(const FtpJobResult &result)
{
    if (result.ok && m_pendingDirectory)
        m_directory = *m_pendingDirectory;
    m_pendingDirectory.reset();
    // Cleared, and the result stored, before the signal, so a receiver can read lastResult() and
    // start the next command from its slot.
    m_executing = false;
    m_lastResult = result;
    // These offers have been dealt with by now, so the stored result keeps only the outcome.
    m_lastResult.untrusted.reset();
    m_lastResult.unknownHostKey.reset();
    // The arguments come from result, not m_lastResult, which a command started in a slot would
    // reset.
    emit finished(result.ok, result.description); // last: a receiver may delete this client
}

#include "moc_FtpClient.cpp"
