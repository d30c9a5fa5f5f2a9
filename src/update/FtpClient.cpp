/*
 * Runs the texts CD and PUT against an FTP server on a detached worker thread, one command at a
 * time. Execute() checks the text and builds an FtpJob, submit() queues it with copies of the
 * settings, and Shared::work runs it on the FtpSession it keeps between commands. The result is
 * posted back to onResult(), which either finishes or, for an untrusted certificate, asks the
 * operator and submits the same job again. Each submission has a generation number, which lets
 * both threads recognise an aborted command. Changed settings mark the session stale, so they take
 * effect with the next command submitted.
 */
#include "FtpClient.h"

#include "data/WindowServices.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUrl>

#include <condition_variable>
#include <curl/curl.h>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using Task = std::function<void(std::unique_ptr<FtpSession> &)>;

bool hasControlBytes(const QByteArray &text)
{
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative and count
    // as a control byte. CR and LF must not pass, since they end a line of the FTP control
    // connection.
    for (const char ch : text)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f)
            return true;
    return false;
}

// A file name that cannot walk out of the folder it is meant for.
bool isBareName(const QByteArray &name)
{
    // Both separators are refused on every platform, so "..\x" fails just as "../x" does.
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\\') &&
           !hasControlBytes(name);
}

QString shown(const QByteArray &bytes) { return toDisplay(bytes); }

} // namespace

// What the window's thread and the worker share. The worker outlives the client when
// a command is still under way as the client goes (it is cancelled and ends on its own),
// so it holds this by shared_ptr and posts to the client only while the client exists.
struct FtpClient::Shared {
    // Guards tasks, quit and owner. wanted is atomic instead, so a running transfer can poll it
    // without the lock.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    bool quit = false;
    FtpClient *owner = nullptr;        // guarded by mutex; null once the client is gone
    // Generations start at 1, so 0 matches no command and cancels whatever is running.
    std::atomic<quint64> wanted{0};    // the generation whose command may go on

    void post(quint64 generation, const FtpJobResult &result)
    {
        // The lock is held across the check and the post, so the destructor cannot clear owner in
        // between. The call is queued and runs on the client's thread; Qt drops it if the client
        // is destroyed first.
        std::lock_guard lock(mutex);
        if (owner)
            QMetaObject::invokeMethod(
                owner, [o = owner, generation, result] { o->onResult(generation, result); }, Qt::QueuedConnection);
    }

    static void work(std::shared_ptr<Shared> shared)
    {
        // Lives as long as the loop, which is how commands share one connection. Tasks receive it
        // by reference so they can create or replace it.
        std::unique_ptr<FtpSession> session;
        for (;;) {
            Task task;
            {
                std::unique_lock lock(shared->mutex);
                // The condition is tested before waiting too, so a task queued before the thread
                // got here is not missed.
                shared->wake.wait(lock, [&] { return shared->quit || !shared->tasks.empty(); });
                // Quit is looked at before the queue: tasks still waiting when the client goes are
                // dropped.
                if (shared->quit)
                    break;
                task = std::move(shared->tasks.front());
                shared->tasks.pop_front();
            }
            // Runs without the lock; otherwise submit() would block the window's thread for a
            // whole transfer.
            task(session);
        }
        session.reset(); // says goodbye to the server on this thread, not the window's
    }
};

// Builds the path part of an FTP URL as libcurl reads it, where a first segment "%2F" means the
// server's root and other paths start at the login directory. An absolute directory with the parts
// "pub" and "a b" gives "%2F/pub/a%20b/"; an empty relative one gives an empty string. The closing
// slash lets a file name be appended directly.
QByteArray FtpClient::Directory::encoded() const
{
    QByteArray out = absolute ? QByteArray("%2F") : QByteArray();
    for (const QByteArray &part : parts) {
        if (!out.isEmpty() && !out.endsWith('/'))
            out += '/';
        out += part.toPercentEncoding();
    }
    if (!out.isEmpty())
        out += '/';
    return out;
}

FtpClient::FtpClient(const QString &workingFolder, WindowServices &ui, QObject *parent)
    : QObject(parent), m_folder(workingFolder), m_ui(ui),
      m_trusted(QDir(workingFolder).filePath(QString::fromLatin1(TrustedCertificates::FileName))),
      m_urlError(QStringLiteral("No FTP server is set.")), m_shared(std::make_shared<Shared>())
{
    // A function-local static runs this once per process, before the first worker thread can use
    // libcurl.
    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(curlReady);
    // Set before the thread starts, so no lock is needed here.
    m_shared->owner = this;
    // Detached, so the destructor does not have to wait for a slow transfer; the copied shared_ptr
    // keeps Shared alive for the thread.
    std::thread(Shared::work, m_shared).detach();
}

FtpClient::~FtpClient()
{
    // Once the lock is released, the worker can no longer reach this client through owner.
    std::lock_guard lock(m_shared->mutex);
    m_shared->owner = nullptr;
    m_shared->quit = true;
    m_shared->wanted = 0; // cancels a command under way
    m_shared->wake.notify_all();
}

QString FtpClient::setURL(const Text &server)
{
    // The old endpoint and directory are dropped first, so after a refused text nothing is left of
    // the previous server and Execute() keeps returning m_urlError.
    m_sessionStale = true;
    m_directory = {};
    m_endpoint = {};
    m_urlError.clear();

    QString text = shown(server).trimmed();
    QString scheme = QStringLiteral("ftp");
    const qsizetype sep = text.indexOf(QLatin1String("://"));
    if (sep >= 0) {
        scheme = text.left(sep).toLower();
        text = text.mid(sep + 3);
    }
    // The protocol was split off above, so the rest is parsed as plain ftp whatever it was. The
    // separate search for "@" covers texts that strict parsing rejects, for which userInfo() is
    // empty. This check has to stay ahead of the messages below that quote the server text.
    const QUrl url(QStringLiteral("ftp://") + text, QUrl::StrictMode);
    // Never repeat a server text that holds a password.
    if (!url.userInfo().isEmpty() || text.contains(QLatin1Char('@'))) {
        m_urlError = QStringLiteral("The server text holds a user name or password; enter them in the boxes "
                                    "for the user name and the password instead.");
        return m_urlError;
    }
    if (text.isEmpty()) {
        m_urlError = QStringLiteral("No FTP server is set.");
        return m_urlError;
    }
    int defaultPort = 21;
    if (scheme == QLatin1String("ftp"))
        m_endpoint.security = FtpEndpoint::Security::Plain;
    else if (scheme == QLatin1String("ftpes"))
        m_endpoint.security = FtpEndpoint::Security::ExplicitTls;
    else if (scheme == QLatin1String("ftps")) {
        m_endpoint.security = FtpEndpoint::Security::ImplicitTls;
        defaultPort = 990;
    } else {
        m_urlError = QStringLiteral("The server \"%1\" names the protocol \"%2\"; use ftp://, ftpes:// or ftps://.")
                         .arg(shown(server).trimmed(), scheme);
        return m_urlError;
    }
    // An unescaped "?" or "#" would cut the path short, so such a text is refused rather than used
    // in part.
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment()) {
        m_urlError = QStringLiteral("\"%1\" is not an FTP server's name.").arg(shown(server).trimmed());
        return m_urlError;
    }
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    // QUrl gives an IPv6 address without its brackets; they are put back so that its colons stay
    // apart from the one before the port.
    m_endpoint.host = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    m_endpoint.port = url.port(defaultPort);
    // A path in the server text is where the commands start, from the login directory.
    for (const QByteArray &part : url.path(QUrl::FullyDecoded).toUtf8().split('/'))
        if (!part.isEmpty() && part != ".")
            m_directory.parts << part;
    // Empty and "." parts were skipped, so "/pub//./a" leaves "pub" and "a", and the directory
    // remains relative to the login.
    return {};
}

void FtpClient::setUserName(const Text &user)
{
    m_user = user;
    // A command already submitted keeps its own copy of the old name; the new one is used when the
    // next command opens a session.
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

// Translates a command into a job without changing the client. Returns an empty string on success,
// else the reason; newDirectory is set only for a CD.
QString FtpClient::prepare(const Text &command, FtpJob &job, std::optional<Directory> &newDirectory) const
{
    // Splits at the first blank only, and the verb may be in either case: "cd my dir" gives "CD"
    // and "my dir".
    const qsizetype blank = command.indexOf(' ');
    const QByteArray verb = (blank < 0 ? command : command.left(blank)).toUpper();
    const QByteArray rest = blank < 0 ? QByteArray() : command.mid(blank + 1);

    if (verb == "CD") {
        const QByteArray dir = rest.trimmed();
        if (hasControlBytes(dir))
            return QStringLiteral("The directory \"%1\" holds a control character.").arg(shown(dir));
        // Works on a copy, as the server may still refuse the change. A CD without a name keeps
        // the current directory.
        Directory next = m_directory;
        if (dir.startsWith('/'))
            next = Directory{true, {}};
        for (const QByteArray &part : dir.split('/')) {
            if (part.isEmpty() || part == ".")
                continue;
            // ".." removes the part before it: from a/b, "../c" gives a/c. At the start of a
            // relative path it is kept, because the login directory's parent is known only to the
            // server; at the root of an absolute path it is dropped.
            if (part == ".." && !next.parts.isEmpty() && next.parts.last() != "..")
                next.parts.removeLast();
            else if (part != ".." || !next.absolute)
                next.parts << part;
        }
        job.kind = FtpJob::Kind::ChangeDirectory;
        job.path = next.encoded();
        job.directory = shown(dir);
        newDirectory = next;
        return {};
    }
    if (verb == "PUT") {
        // Exactly one blank may stand between the names: a doubled blank yields an empty third
        // part, and a name containing a blank is refused too.
        const QList<QByteArray> names = rest.split(' ');
        if (names.size() != 2)
            return QStringLiteral("\"%1\" is not a PUT command: it takes a local file and a remote name.")
                .arg(shown(command));
        QByteArray local = names[0];
        if (!local.startsWith("upload\\") && !local.startsWith("upload/"))
            return QStringLiteral("Only files of the folder upload can be sent, not \"%1\".").arg(shown(local));
        // Both accepted prefixes are 7 bytes long. What remains must be a bare name, so
        // "upload/../x" fails on "../x".
        local = local.mid(7);
        if (!isBareName(local))
            return QStringLiteral("\"%1\" is not a file name of the folder upload.").arg(shown(names[0]));
        if (!isBareName(names[1]))
            return QStringLiteral("The remote name \"%1\" must be a plain file name.").arg(shown(names[1]));
        job.kind = FtpJob::Kind::Put;
        job.localFile = QDir(m_folder).filePath(QStringLiteral("upload/") + QFile::decodeName(local));
        job.localName = QStringLiteral("upload/") + shown(local);
        job.remoteName = shown(names[1]);
        job.directory = m_directory.parts.isEmpty() && !m_directory.absolute
                            ? QString()
                            : shown((m_directory.absolute ? "/" : "") + m_directory.parts.join('/'));
        // In the directory pub, the name "a b.txt" gives "pub/a%20b.txt".
        job.path = m_directory.encoded() + names[1].toPercentEncoding();
        return {};
    }
    return QStringLiteral("\"%1\" is not an FTP command this program knows (CD or PUT).").arg(shown(command));
}

QString FtpClient::Execute(const Text &command)
{
    // Returned without refuse(), so the record of the last failure is not overwritten while
    // another command runs.
    if (m_executing)
        return QStringLiteral("Another FTP command is still under way.");
    if (!m_urlError.isEmpty())
        return refuse(m_urlError, FtpFault::Connection);
    FtpJob job;
    std::optional<Directory> newDirectory;
    const QString refused = prepare(command, job, newDirectory);
    // A refused CD counts as a Connection fault, since later commands would run in the wrong
    // directory; a refused PUT concerns just its file. The text is tested as well because
    // prepare() may return before it sets the kind.
    if (!refused.isEmpty())
        return refuse(refused, job.kind == FtpJob::Kind::ChangeDirectory || command.toUpper().startsWith("CD")
                                   ? FtpFault::Connection
                                   : FtpFault::File);

    // The trusted certificates are loaded only when this command will open a new session; submit()
    // clears the flag.
    if (m_sessionStale) {
        const QString error = m_trusted.load();
        if (!error.isEmpty())
            return refuse(QStringLiteral("Cannot read %1: %2").arg(m_trusted.path(), error), FtpFault::Connection);
    }
    job.pinned = m_trusted.fingerprintFor(m_endpoint.hostPort());
    m_job = job;
    m_pendingDirectory = newDirectory;
    m_executing = true;
    submit();
    return {};
}

QString FtpClient::refuse(const QString &why, FtpFault fault)
{
    // Recorded so that lastFault() also describes a refused command, for which finished() is not
    // emitted.
    m_last = FtpJobResult{false, why, fault, true, false, std::nullopt};
    return why;
}

void FtpClient::submit()
{
    // A new number for each submission, including the repeat after a certificate was trusted,
    // makes results of earlier ones recognisably old.
    const quint64 generation = ++m_generation;
    const bool fresh = m_sessionStale;
    m_sessionStale = false;
    // Everything is captured by value, so the worker does not read the client's members and later
    // setters cannot alter a queued command.
    Task task = [shared = m_shared, generation, job = m_job, fresh, endpoint = m_endpoint, user = m_user,
                 password = m_password, ca = m_caFile, netrc = m_netrcFallback](std::unique_ptr<FtpSession> &session) {
        // Done before the cancel check on purpose: submit() has already cleared m_sessionStale, so
        // if an aborted command skipped this step, the next one would run on the session with the
        // old settings.
        if (fresh || !session)
            session = std::make_unique<FtpSession>(endpoint, user, password, ca, netrc);
        const auto cancelled = [&shared, generation] { return shared->wanted.load() != generation; };
        if (cancelled())
            return;
        shared->post(generation, session->run(job, cancelled));
    };
    std::lock_guard lock(m_shared->mutex);
    // Set before the worker can take the task, which would otherwise see itself as cancelled.
    m_shared->wanted = generation;
    m_shared->tasks.push_back(std::move(task));
    m_shared->wake.notify_all();
}

void FtpClient::abort()
{
    if (!m_executing)
        return;
    // No task carries this new number, so the worker sees its command as cancelled, and a result
    // already queued fails the check in onResult(). A new command may be issued at once; it waits
    // in the queue until the worker is free.
    ++m_generation;
    m_shared->wanted = m_generation;
    m_executing = false;
    m_pendingDirectory.reset();
}

void FtpClient::onResult(quint64 generation, const FtpJobResult &result)
{
    if (generation != m_generation || !m_executing)
        return; // an aborted command
    if (!result.untrusted) {
        finish(result);
        return;
    }
    // A certificate refused, here or by the operator, stays refused on a retry.
    FtpJobResult refused{false, {}, FtpFault::Connection, false, false, std::nullopt};
    const PeerCertificate &cert = *result.untrusted;
    const QString server = m_endpoint.hostPort();
    if (m_job.pinned) {
        // Never ask again for a server whose trusted certificate was replaced: that is
        // what an attacker in the middle would look like.
        refused.description = QStringLiteral("The certificate of the FTP server %1 has changed since it was trusted, so "
                                     "the connection was refused and nothing was sent. Trusted fingerprint: %2. "
                                     "Fingerprint now: %3. If the server's certificate was replaced on purpose, "
                                     "remove its line from %4 and try again.")
                          .arg(server, QString::fromLatin1(*m_job.pinned), QString::fromLatin1(cert.fingerprint),
                               QString::fromLatin1(TrustedCertificates::FileName));
        finish(refused);
        return;
    }
    // The message box can let other events run, so the client may be deleted meanwhile. self is
    // tested first because m_generation may be read only while the client exists. m_executing
    // stays true during the question, so Execute() refuses other commands.
    QPointer<FtpClient> self(this);
    const bool yes = askToTrust(cert);
    if (!self || generation != m_generation)
        return; // gone or aborted while the question was open
    if (!yes) {
        refused.description =
            QStringLiteral("The certificate of the FTP server %1 was not accepted, so nothing was sent.").arg(server);
        finish(refused);
        return;
    }
    // A failure to store the fingerprint does not stop the command; the operator is warned and it
    // goes on.
    const QString error = m_trusted.pin(server, cert.fingerprint);
    if (!error.isEmpty()) {
        m_ui.messageBox(QStringLiteral("The certificate is trusted for this run but could not be remembered in "
                                       "%1: %2")
                            .arg(m_trusted.path(), error),
                        QStringLiteral("Certificate"), WindowServices::Icon::Warning, WindowServices::Buttons::Ok);
        if (!self || generation != m_generation)
            return;
    }
    // The job now carries a fingerprint, so if the repeat reports an untrusted certificate again
    // it is refused above; the operator is asked at most once per command.
    m_job.pinned = cert.fingerprint;
    submit(); // the same command again, now with the certificate trusted
}

bool FtpClient::askToTrust(const PeerCertificate &cert)
{
    const QString server = m_endpoint.hostPort();
    // All values go into one arg() call, which fills them in a single pass: a certificate subject
    // that happens to contain "%2" is shown as it is.
    const QString text =
        QStringLiteral("The FTP server %1 shows a certificate that this computer does not trust (%2).\n\n"
                       "Subject: %3\nIssued by: %4\nValid from %5 to %6\nSHA-256 fingerprint:\n%7\n\n"
                       "Trust this certificate for %1? Say Yes only if it is your server's certificate; it will be "
                       "remembered and accepted without asking from now on.")
            .arg(server, cert.problem, cert.subject, cert.issuer, cert.validFrom, cert.validUntil,
                 QString::fromLatin1(cert.fingerprint));
    // Any answer other than Yes counts as a refusal.
    return m_ui.messageBox(text, QStringLiteral("Untrusted Certificate"), WindowServices::Icon::Question,
                           WindowServices::Buttons::YesNo, {QuestionKind::Certificate, server, false})
           == WindowServices::Answer::Yes;
}

void FtpClient::finish(const FtpJobResult &result)
{
    // Only a successful CD moves the directory; for a PUT there is no pending one.
    if (result.ok && m_pendingDirectory)
        m_directory = *m_pendingDirectory;
    m_pendingDirectory.reset();
    // Cleared before the signal, so a receiver can call Execute() for the next command from its
    // slot.
    m_executing = false;
    m_last = result;
    m_last.untrusted.reset();
    emit finished(result.ok, result.description); // last: a receiver may delete this client
}

#include "moc_FtpClient.cpp"
