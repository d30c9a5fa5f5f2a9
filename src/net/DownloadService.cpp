#include "net/DownloadService.h"

#include "net/LocalAddress.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

// Qt's own HTTP client cannot bound a hostile server in Qt 6.4, so fetches go through
// libcurl. Qt keeps the whole body of a 401 or 407 answer in its network thread without
// a word to the application (gigabytes within seconds, whatever the read buffer size);
// and it reads headers one byte per system call until the socket is empty, so a server
// that sends headers faster than that holds the manager's only network thread for ever:
// every other fetch of that manager stalls and not even an abort gets through. libcurl
// reads in bounded chunks and shows every header line and body byte as it arrives.

namespace {

// The usual reason phrases, for servers (and HTTP/2) that send none.
QString standardReason(int status)
{
    switch (status) {
        case 300: return QStringLiteral("Multiple Choices");
        case 301: return QStringLiteral("Moved Permanently");
        case 302: return QStringLiteral("Found");
        case 303: return QStringLiteral("See Other");
        case 304: return QStringLiteral("Not Modified");
        case 307: return QStringLiteral("Temporary Redirect");
        case 308: return QStringLiteral("Permanent Redirect");
        case 400: return QStringLiteral("Bad Request");
        case 401: return QStringLiteral("Unauthorized");
        case 403: return QStringLiteral("Forbidden");
        case 404: return QStringLiteral("Not Found");
        case 405: return QStringLiteral("Method Not Allowed");
        case 406: return QStringLiteral("Not Acceptable");
        case 407: return QStringLiteral("Proxy Authentication Required");
        case 408: return QStringLiteral("Request Timeout");
        case 410: return QStringLiteral("Gone");
        case 429: return QStringLiteral("Too Many Requests");
        case 500: return QStringLiteral("Internal Server Error");
        case 501: return QStringLiteral("Not Implemented");
        case 502: return QStringLiteral("Bad Gateway");
        case 503: return QStringLiteral("Service Unavailable");
        case 504: return QStringLiteral("Gateway Timeout");
        default: return {};
    }
}

bool isHttpScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The answers followed to their Location; any other answer outside 2xx is a failure.
bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString seconds(int ms)
{
    return QString::number(ms / 1000.0);
}

const QString TooLargeText = QStringLiteral("Page larger than 16 MiB");
const QString HeadersTooLargeText = QStringLiteral("The server's headers are larger than 64 KiB");

} // namespace

// --- one transfer -------------------------------------------------------------------

struct DownloadReply::Transfer {
    CURL *easy = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QString host; // of the address as typed
    int timeoutMs = 0;
    int deadlineMs = 0;
    DownloadService::AddressTest isLocal;

    QByteArray body;
    int status = 0; // of the answer arriving now
    QByteArray reason;
    qint64 headerBytes = 0;
    bool sawLocation = false;
    bool headersComplete = false;
    bool anyHeaders = false;
    bool failedStatus = false; // stopped at the end of the headers of a failed answer
    int requests = 0;
    bool reachedPublic = false; // some hop so far went to a public address
    bool conditional = false;   // validators were sent
    curl_slist *requestHeaders = nullptr;
    Validators validators; // of the answer arriving now

    Transfer() = default;
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;
    ~Transfer() { curl_slist_free_all(requestHeaders); }
    QString gaveUp; // set when this side stopped the transfer, with the reason

    QString effectiveUrl() const
    {
        char *url = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
        return url ? QString::fromUtf8(url) : QString();
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *self)
    {
        auto &t = *static_cast<Transfer *>(self);
        const size_t length = size * count;
        const QByteArray line = QByteArray::fromRawData(data, qsizetype(length));
        if (line.startsWith("HTTP/")) { // a new answer: an interim one, a redirect, the last
            const QList<QByteArray> parts = line.trimmed().split(' ');
            t.status = parts.size() > 1 ? parts[1].toInt() : 0;
            t.reason =
                parts.size() > 2 ? line.trimmed().mid(parts[0].size() + parts[1].size() + 2).trimmed() : QByteArray();
            t.headerBytes = 0;
            t.validators = {};
            t.sawLocation = false;
            t.headersComplete = false;
            t.body.clear();
        }
        t.headerBytes += qint64(length);
        if (t.headerBytes > DownloadService::MaxHeaderBytes)
            return t.stop(HeadersTooLargeText);
        if (line.size() > 9 && qstrnicmp(line.constData(), "location:", 9) == 0)
            t.sawLocation = true;
        if (const QByteArray etag = headerValue(line, "etag:"); !etag.isNull())
            t.validators.etag = etag;
        if (const QByteArray date = headerValue(line, "last-modified:"); !date.isNull())
            t.validators.lastModified = date;
        if (line != "\r\n" && line != "\n")
            return length;

        t.headersComplete = t.anyHeaders = true;
        if (t.status >= 100 && t.status <= 199)
            return length; // the real answer follows
        if (isRedirectStatus(t.status) && t.sawLocation)
            return length; // followed; its body is skipped, though counted below
        if (t.notModified())
            return length; // it has no body
        if (t.status < 200 || t.status > 299) {
            t.failedStatus = true; // the status says it all: its body is never read
            return 0;
        }
        curl_off_t announced = -1;
        curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > DownloadService::MaxBodyBytes)
            return t.stop(TooLargeText);
        // A page is kept in one piece of its size (and the line end the page file adds)
        // rather than a grown one; an announced size is believed up to 1 MiB only.
        if (announced > 0)
            t.body.reserve(qsizetype(std::min<curl_off_t>(announced, 1024 * 1024) + 2));
        return length;
    }

    static size_t onBody(char *data, size_t size, size_t count, void *self)
    {
        auto &t = *static_cast<Transfer *>(self);
        const size_t length = size * count;
        if (t.body.size() + qint64(length) > DownloadService::MaxBodyBytes)
            return t.stop(TooLargeText);
        t.body.append(data, qsizetype(length));
        return length;
    }

    // Also counts the bodies of redirects, which libcurl reads and drops.
    static int onProgress(void *self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
    {
        auto &t = *static_cast<Transfer *>(self);
        if (received <= DownloadService::MaxBodyBytes)
            return 0;
        t.stop(TooLargeText);
        return 1;
    }

    // Runs before each request, the first and every redirect, with the address connected
    // to: the address itself, not a second look-up that might answer differently.
    static int onConnected(void *self, char *peer, char *, int, int)
    {
        auto &t = *static_cast<Transfer *>(self);
        ++t.requests;
        // A member's page on the keeper's own network may lead on within it, but once
        // a hop has reached the Internet no later hop may come back in.
        if (!t.isLocal(QHostAddress(QString::fromLatin1(peer)))) {
            t.reachedPublic = true;
            return CURL_PREREQFUNC_OK;
        }
        if (t.reachedPublic) {
            t.stop(QStringLiteral("Redirected from a public address to a local one: %1").arg(t.effectiveUrl()));
            return CURL_PREREQFUNC_ABORT;
        }
        return CURL_PREREQFUNC_OK;
    }

    // The value of a header line of that name (lower case, with its colon), or null.
    // A value that could not be sent back as it is reads as empty.
    static QByteArray headerValue(const QByteArray &line, const char *name)
    {
        const auto n = qsizetype(std::strlen(name));
        if (line.size() <= n || qstrnicmp(line.constData(), name, n) != 0)
            return {};
        const QByteArray value = line.mid(n).trimmed();
        const bool sendable =
            value.size() <= DownloadService::MaxValidatorBytes
            && std::all_of(value.begin(), value.end(), [](char c) { return uchar(c) >= 0x20 && uchar(c) != 0x7f; });
        return sendable ? value : QByteArray("");
    }

    bool notModified() const { return status == 304 && conditional; }

    // Records why this side ends the transfer; returns what a callback returns to stop.
    size_t stop(const QString &why)
    {
        if (gaveUp.isEmpty())
            gaveUp = why;
        return 0;
    }

    QString statusText() const
    {
        QString text = QString::fromLatin1(reason);
        if (text.isEmpty())
            text = standardReason(status);
        return text.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                              : QStringLiteral("HTTP %1 %2").arg(status).arg(text);
    }

    // A client error stays what it is on a retry, except a time-out or a rate limit.
    bool permanentStatus() const
    {
        return status >= 400 && status < 500 && status != 408 && status != 425 && status != 429;
    }

    FetchResult result(CURLcode code)
    {
        if (!gaveUp.isEmpty())
            return {false, {}, gaveUp};
        if (failedStatus)
            return {false, {}, statusText(), permanentStatus()};
        if (code == CURLE_OK) {
            FetchResult done{true, {}, {}};
            done.validators = validators;
            done.notModified = notModified();
            if (status >= 200 && status <= 299)
                done.body = std::move(body);
            else if (!done.notModified)
                return {false, {}, statusText(), permanentStatus()};
            return done;
        }
        return {false, {}, describe(code)};
    }

    QString describe(CURLcode code) const
    {
        switch (code) {
            case CURLE_COULDNT_CONNECT: {
                long osError = 0;
                curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
                if (osError) // the system's reason, such as "Connection refused"
                    return QString::fromLocal8Bit(std::strerror(int(osError)));
                break;
            }
            case CURLE_COULDNT_RESOLVE_HOST: {
                const QString where = QUrl(effectiveUrl()).host();
                return QStringLiteral("Host not found: %1").arg(where.isEmpty() ? host : where);
            }
            case CURLE_OPERATION_TIMEDOUT: {
                curl_off_t spentUs = 0;
                curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &spentUs);
                if (spentUs / 1000 + 50 >= deadlineMs)
                    return QStringLiteral("Not complete after %1 s").arg(seconds(deadlineMs));
                return QStringLiteral("Timed out after %1 s").arg(seconds(timeoutMs));
            }
            case CURLE_TOO_MANY_REDIRECTS: return QStringLiteral("Too many redirects");
            case CURLE_UNSUPPORTED_PROTOCOL: {
                const QUrl target(effectiveUrl());
                if (requests > 0 && !isHttpScheme(target))
                    return QStringLiteral("Redirected to an address that is not HTTP: %1")
                        .arg(target.toDisplayString());
                return QStringLiteral("The server's answer is not valid HTTP");
            }
            case CURLE_GOT_NOTHING: return QStringLiteral("The server closed the connection");
            case CURLE_PARTIAL_FILE:
            case CURLE_RECV_ERROR:
            case CURLE_SEND_ERROR:
                return anyHeaders ? QStringLiteral("The server closed the connection before the page was complete")
                                  : QStringLiteral("The server closed the connection");
            case CURLE_WEIRD_SERVER_REPLY:
            case CURLE_BAD_CONTENT_ENCODING: return QStringLiteral("The server's answer is not valid HTTP");
            case CURLE_OUT_OF_MEMORY:
                if (!headersComplete) // one header line longer than libcurl takes (100 KiB)
                    return HeadersTooLargeText;
                break;
            case CURLE_SSL_CONNECT_ERROR:
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CERTPROBLEM:
            case CURLE_SSL_CIPHER:
            case CURLE_SSL_CACERT_BADFILE:
                return QStringLiteral("Secure connection failed: %1")
                    .arg(errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(code)));
            default: break;
        }
        return errorBuffer[0] ? QString::fromUtf8(errorBuffer).trimmed() : QString::fromUtf8(curl_easy_strerror(code));
    }
};

// --- the transfers' driver ------------------------------------------------------------

// Runs every transfer on the window's thread: the sockets are watched by the event loop
// and libcurl does a bounded piece of work each time one is ready.
class DownloadService::Engine : public QObject
{
public:
    Engine()
    {
        static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        Q_UNUSED(curlReady);
        m_multi = curl_multi_init();
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Engine::onSocket);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Engine::onTimer);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
        // A server is never hammered, whatever the callers ask for, redirects included.
        curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, long(DownloadService::MaxPerHost));
        // Idle connections kept for reuse: few enough that a roster over many hosts
        // does not leave hundreds open, at either end.
        curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, long(DownloadService::MaxOpenConnections));
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    }

    ~Engine() override { curl_multi_cleanup(m_multi); }

    bool add(CURL *easy) { return m_multi && curl_multi_add_handle(m_multi, easy) == CURLM_OK; }
    void remove(CURL *easy) { curl_multi_remove_handle(m_multi, easy); }

private:
    struct Watch {
        QSocketNotifier *read;
        QSocketNotifier *write;
    };

    static int onSocket(CURL *, curl_socket_t socket, int what, void *self, void *watched)
    {
        auto *engine = static_cast<Engine *>(self);
        auto *watch = static_cast<Watch *>(watched);
        if (what == CURL_POLL_REMOVE) {
            if (watch) {
                // Perhaps called from the notifier's own signal: disabled now, gone later.
                for (QSocketNotifier *n : {watch->read, watch->write}) {
                    n->setEnabled(false);
                    n->deleteLater();
                }
                delete watch;
            }
            return 0;
        }
        if (!watch) {
            watch = new Watch{new QSocketNotifier(socket, QSocketNotifier::Read, engine),
                              new QSocketNotifier(socket, QSocketNotifier::Write, engine)};
            connect(watch->read, &QSocketNotifier::activated, engine,
                    [engine, socket] { engine->act(socket, CURL_CSELECT_IN); });
            connect(watch->write, &QSocketNotifier::activated, engine,
                    [engine, socket] { engine->act(socket, CURL_CSELECT_OUT); });
            curl_multi_assign(engine->m_multi, socket, watch);
        }
        watch->read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
        watch->write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
        return 0;
    }

    static int onTimer(CURLM *, long ms, void *self)
    {
        auto *engine = static_cast<Engine *>(self);
        if (ms < 0)
            engine->m_timer.stop();
        else
            engine->m_timer.start(int(ms));
        return 0;
    }

    void act(curl_socket_t socket, int events)
    {
        int running = 0;
        curl_multi_socket_action(m_multi, socket, events, &running);
        // The ends are reported once libcurl is out of the way, so that a receiver may
        // start or stop fetches at once.
        std::vector<std::pair<QPointer<DownloadReply>, CURLcode>> ended;
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            char *reply = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &reply);
            ended.emplace_back(reinterpret_cast<DownloadReply *>(reply), message->data.result);
        }
        for (auto &[reply, code] : ended)
            if (reply)
                DownloadService::transferEnded(*reply, int(code));
    }

    CURLM *m_multi = nullptr;
    QTimer m_timer;
};

// --- DownloadReply ----------------------------------------------------------------

DownloadReply::DownloadReply(DownloadService &service) : QObject(&service), m_service(&service) { }

DownloadReply::~DownloadReply()
{
    if (!m_done)
        cancel();
}

void DownloadReply::failLater(const QString &error, bool permanent)
{
    QTimer::singleShot(0, this, [this, error, permanent] { complete({false, {}, error, permanent}); });
}

bool DownloadReply::finishOnce()
{
    // Whichever comes first of the end and a cancel ends the fetch; the other is ignored.
    if (m_done)
        return false;
    m_done = true;
    m_service->release(this);
    if (m_transfer) {
        m_service->m_engine->remove(m_transfer->easy); // closes a connection mid-answer
        curl_easy_cleanup(m_transfer->easy);
        m_transfer.reset();
    }
    deleteLater();
    return true;
}

void DownloadReply::complete(FetchResult result)
{
    if (finishOnce())
        Q_EMIT finished(result);
}

void DownloadReply::cancel()
{
    finishOnce();
}

// --- DownloadService --------------------------------------------------------------

DownloadService::DownloadService(QObject *parent) : QObject(parent), m_engine(std::make_unique<Engine>()) { }

DownloadService::~DownloadService()
{
    cancelAll();
}

QUrl DownloadService::pageUrl(const Text &address, QString *error)
{
    const QString typed = toDisplay(address).trimmed();
    if (typed.isEmpty()) {
        *error = QStringLiteral("The member has no page address");
        return {};
    }
    // "www.example.com/me" is an http address; "host:8080/me" must not read as a scheme.
    const QString full = typed.contains(QLatin1String("://")) ? typed : QStringLiteral("http://") + typed;
    const QUrl url(full, QUrl::TolerantMode);
    if (!isHttpScheme(url)) {
        *error = QStringLiteral("Not an HTTP address: %1").arg(typed);
        return {};
    }
    if (!url.isValid() || url.host().isEmpty()) {
        *error = QStringLiteral("Not a valid page address: %1").arg(typed);
        return {};
    }
    return url;
}

DownloadReply *DownloadService::fetch(const Text &address, const Validators &validators)
{
    auto *reply = new DownloadReply(*this);
    m_active.insert(reply);

    QString error;
    const QUrl url = pageUrl(address, &error);
    if (!error.isEmpty()) {
        reply->failLater(error, true); // an address that is not one stays so on a retry
        return reply;
    }
    auto transfer = std::make_unique<DownloadReply::Transfer>();
    auto &t = *transfer;
    t.easy = curl_easy_init();
    if (!t.easy) {
        reply->failLater(QStringLiteral("Out of memory"));
        return reply;
    }
    t.host = url.host();
    t.timeoutMs = m_timeoutMs;
    t.deadlineMs = m_deadlineMs;
    t.isLocal = m_isLocal ? m_isLocal : AddressTest(&isLocalAddress);

    CURL *e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, url.toEncoded().constData());
    curl_easy_setopt(e, CURLOPT_PRIVATE, reply);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Read in 4 KiB pieces: with 64 fetches in flight the buffers stay small beside the pages.
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 4096L);
    // A fetch stopped during its name look-up leaves the look-up's thread to finish alone
    // rather than waiting for it on the window's thread.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, long(MaxRedirects));
    // No progress for the time-out (whole seconds), and the deadline whatever the progress.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(m_timeoutMs));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(std::max(1, (m_timeoutMs + 999) / 1000)));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(m_deadlineMs));
    // As the pages were fetched before: compressed answers taken, the same agent name,
    // cookies kept along a redirect chain, no proxy from the environment.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Mozilla/5.0");
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    if (!m_caFile.isEmpty())
        curl_easy_setopt(e, CURLOPT_CAINFO, QFile::encodeName(m_caFile).constData());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &DownloadReply::Transfer::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &DownloadReply::Transfer::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &DownloadReply::Transfer::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &DownloadReply::Transfer::onConnected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);
    if (validators.any()) {
        t.conditional = true;
        if (!validators.etag.isEmpty())
            t.requestHeaders = curl_slist_append(t.requestHeaders, ("If-None-Match: " + validators.etag).constData());
        if (!validators.lastModified.isEmpty())
            t.requestHeaders =
                curl_slist_append(t.requestHeaders, ("If-Modified-Since: " + validators.lastModified).constData());
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.requestHeaders);
    }

    if (!m_engine->add(e)) {
        curl_easy_cleanup(e);
        reply->failLater(QStringLiteral("Cannot start the download"));
        return reply;
    }
    reply->m_transfer = std::move(transfer);
    return reply;
}

void DownloadService::transferEnded(DownloadReply &reply, int code)
{
    if (reply.m_done || !reply.m_transfer)
        return;
    reply.complete(reply.m_transfer->result(static_cast<CURLcode>(code)));
}

void DownloadService::cancelAll()
{
    const QSet<DownloadReply *> active = m_active;
    for (DownloadReply *reply : active)
        reply->cancel();
}

// Compiled here, so that linking these classes needs no other class of the library.
#include "moc_DownloadService.cpp"
