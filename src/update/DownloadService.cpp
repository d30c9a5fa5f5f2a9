/*
 * Turns a typed page address into a checked http or https URL and downloads its body into memory
 * through one shared QNetworkAccessManager. DownloadService::fetch() creates a DownloadReply per
 * fetch, puts it into m_active and starts it; network signals then drive the reply through
 * onMetaData, onReadyRead and onFinished. A redirect leads from onFinished back to start() with a
 * fresh network reply, while the redirect count carries on. Success, failure and cancel all meet
 * in finishOnce(), which takes the reply out of m_active and schedules its deletion.
 */
#include "DownloadService.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>

namespace {

// The usual reason phrases, for servers (and HTTP/2) that send none.
QString standardReason(int status)
{
    // A status not listed gives an empty string, and onFinished then reports the bare number, such
    // as "HTTP 418".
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

// Failures below the HTTP answer: the connection, the name, the protocol.
bool isTransportError(QNetworkReply::NetworkError error)
{
    // Qt groups its error values by layer: connection and proxy errors lie between NoError and
    // ContentAccessDenied, so the range covers them. A 404 sets a content error above that range
    // and is left to the status check in onFinished.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

// headersArrived tells a connection lost in mid-answer from one closed before any status came; the
// other cases ignore it.
QString describeTransportError(const QNetworkReply &reply, bool headersArrived)
{
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Connection refused");
    case QNetworkReply::RemoteHostClosedError:
        return headersArrived ? QStringLiteral("The server closed the connection before the page was complete")
                              : QStringLiteral("The server closed the connection");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Host not found: %1").arg(reply.url().host());
    case QNetworkReply::TimeoutError:
        return QStringLiteral("The connection timed out");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("Cancelled");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QStringLiteral("The network is not available");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("Not an HTTP address: %1").arg(reply.url().toDisplayString());
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("The server's answer is not valid HTTP");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Secure connection failed: %1").arg(reply.errorString());
    default:
        break;
    }
    // Qt's own text, except its placeholder that tells the operator nothing.
    const QString text = reply.errorString();
    // The numeric error code at least keeps different failures apart when Qt has no text for them.
    if (text.isEmpty() || text == QLatin1String("Unknown error"))
        return QStringLiteral("Network error %1").arg(int(reply.error()));
    return text;
}

QString timeoutText(int ms)
{
    // Dividing by 1000.0 keeps fractions: 30000 gives "30 s" and 1500 gives "1.5 s".
    return QStringLiteral("Timed out after %1 s").arg(QString::number(ms / 1000.0));
}

const QString TooLargeText = QStringLiteral("Page larger than 16 MiB");

} // namespace

// --- DownloadReply ----------------------------------------------------------------

DownloadReply::DownloadReply(DownloadService &service, int timeoutMs)
    : QObject(&service), m_service(&service), m_idle(new QTimer(this)), m_timeoutMs(timeoutMs)
{
    // The timer measures silence, not total time: each restart grants the full interval again, so
    // a slow but steady download may run far longer than timeoutMs.
    m_idle->setSingleShot(true);
    m_idle->setInterval(timeoutMs);
    connect(m_idle, &QTimer::timeout, this, [this] { giveUp(timeoutText(m_timeoutMs)); });
}

DownloadReply::~DownloadReply()
{
    // A reply deleted from outside while still running must leave the service's m_active, or
    // cancelAll() would later call a dangling pointer.
    if (!m_done)
        cancel();
}

void DownloadReply::start(QNetworkAccessManager &manager, const QUrl &url)
{
    QNetworkRequest request(url);
    // Redirects are followed here, one by one, so that each target can be checked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The network reply stays ours to delete: followRedirect() does it between hops and
    // finishOnce() at the end.
    QNetworkReply *reply = manager.get(request);
    m_reply = reply;
    // Any sign of life from the server restarts the time without progress.
    connect(reply, &QNetworkReply::readyRead, this, &DownloadReply::onReadyRead);
    connect(reply, &QNetworkReply::metaDataChanged, this, &DownloadReply::onMetaData);
    // qOverload<>() picks start() without arguments, so the byte counts of downloadProgress are
    // dropped and not taken for an interval.
    connect(reply, &QNetworkReply::downloadProgress, m_idle, qOverload<>(&QTimer::start));
    // The manager is passed along because a redirect sends its next request through it.
    connect(reply, &QNetworkReply::finished, this, [this, &manager] { onFinished(manager); });
    m_idle->start();
}

// Returns true when the answer has been dealt with, either by starting the next hop or by failing
// the fetch; the caller must then stop. False leaves the answer to the ordinary status checks.
bool DownloadReply::followRedirect(QNetworkAccessManager &manager)
{
    static constexpr int RedirectStatuses[] = {301, 302, 303, 307, 308};
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl target = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    // 300 and 304 are not in the list, so they end as failures with their status even if they name
    // a target.
    if (std::find(std::begin(RedirectStatuses), std::end(RedirectStatuses), status) == std::end(RedirectStatuses)
        || target.isEmpty())
        return false;
    const QUrl next = m_reply->url().resolved(target);
    // m_redirects counts the hops already followed, so with a limit of 10 the tenth redirect is
    // followed and the eleventh fails.
    if (m_redirects == DownloadService::MaxRedirects)
        complete({false, {}, QStringLiteral("Too many redirects")});
    else if (!isHttpScheme(next))
        complete({false, {}, QStringLiteral("Redirected to an address that is not HTTP: %1").arg(next.toDisplayString())});
    else {
        ++m_redirects;
        // The old reply is cut off before start() overwrites m_reply, so a late signal from it
        // cannot be taken for one from the new hop. It is deleted later because this code runs
        // inside its finished signal.
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_body.clear();
        start(manager, next);
    }
    return true;
}

// The zero timer delays the failure until the event loop runs again, so the caller of fetch() has
// the reply in hand and can connect to finished first. If the reply is cancelled meanwhile,
// complete() does nothing.
void DownloadReply::failLater(const QString &error)
{
    // An address that cannot be fetched stays so on a retry.
    QTimer::singleShot(0, this, [this, error] { complete({false, {}, error, true}); });
}

bool DownloadReply::statusIsSuccess() const
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return true; // no answer yet: whatever arrives is judged when it is complete
    const int code = status.toInt();
    return code >= 200 && code <= 299;
}

void DownloadReply::onMetaData()
{
    m_idle->start();
    // An error answer with a huge declared length is still reported by its status, not as too
    // large.
    if (!statusIsSuccess())
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // Refuses an oversized page before its body is transferred. A page of exactly 16777216 bytes
    // is still accepted.
    if (length.isValid() && length.toLongLong() > DownloadService::MaxBodyBytes)
        giveUp(TooLargeText);
}

void DownloadReply::onReadyRead()
{
    m_idle->start();
    if (!statusIsSuccess()) {
        m_reply->readAll(); // the body of an error or redirect answer is not the page
        return;
    }
    // The length header may be absent, so the bytes that really arrive are counted as well.
    m_body += m_reply->readAll();
    if (m_body.size() > DownloadService::MaxBodyBytes)
        giveUp(TooLargeText);
}

void DownloadReply::giveUp(QString why)
{
    // The first reason wins. An empty m_gaveUp means "not given up", so callers must pass a text
    // that is not empty.
    if (m_done || !m_gaveUp.isEmpty())
        return;
    // Stored before abort(), because abort() can emit finished before it returns and onFinished
    // reads the reason.
    m_gaveUp = std::move(why);
    if (m_reply)
        m_reply->abort(); // finishes the reply, which reports m_gaveUp
}

void DownloadReply::onFinished(QNetworkAccessManager &manager)
{
    if (m_done)
        return;
    // Checked before the network error, since our own abort() leaves OperationCanceledError and
    // would be reported as "Cancelled" instead of the real reason.
    if (!m_gaveUp.isEmpty()) {
        complete({false, {}, m_gaveUp});
        return;
    }
    const QNetworkReply &reply = *m_reply;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(reply.error())) {
        complete({false, {}, describeTransportError(reply, status.isValid())});
        return;
    }
    // Must come before the status check, which would report every 3xx answer as a failure.
    if (followRedirect(manager))
        return;
    if (status.isValid() && !statusIsSuccess()) {
        const int code = status.toInt();
        QString reason = QString::fromLatin1(reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray())
                             .trimmed();
        if (reason.isEmpty())
            reason = standardReason(code);
        // A client error stays what it is on a retry, except a time-out or a rate limit.
        const bool permanent = code >= 400 && code < 500 && code != 408 && code != 425 && code != 429;
        // A 404 gives "HTTP 404 Not Found" and is permanent; a 503 gives "HTTP 503 Service
        // Unavailable" and may be tried again.
        complete({false, {}, reason.isEmpty() ? QStringLiteral("HTTP %1").arg(code)
                                              : QStringLiteral("HTTP %1 %2").arg(code).arg(reason),
                  permanent});
        return;
    }
    // Catches errors outside the transport range that came with a 2xx status or with no status at
    // all.
    if (reply.error() != QNetworkReply::NoError) {
        complete({false, {}, describeTransportError(reply, status.isValid())});
        return;
    }
    // Collects whatever no readyRead handler has taken yet, so the size limit has to be applied
    // once more.
    m_body += m_reply->readAll();
    if (m_body.size() > DownloadService::MaxBodyBytes) {
        complete({false, {}, TooLargeText});
        return;
    }
    complete({true, std::move(m_body), {}});
}

bool DownloadReply::finishOnce(bool abortTransfer)
{
    // Whichever comes first of the answer and a cancel ends the fetch; the other is ignored.
    if (m_done)
        return false;
    // Set before anything else, so that a signal raised by the steps below finds the fetch already
    // over.
    m_done = true;
    m_idle->stop();
    // Released before complete() emits finished, so a receiver that asks busy() no longer counts
    // this fetch.
    m_service->release(this);
    if (m_reply) {
        // Disconnected before abort(), whose finished signal would otherwise call back into
        // onFinished.
        m_reply->disconnect(this);
        if (abortTransfer)
            m_reply->abort();
        m_reply->deleteLater();
    }
    // Deletion waits for the event loop because complete() still emits from this object
    // afterwards.
    deleteLater();
    return true;
}

void DownloadReply::complete(FetchResult result)
{
    if (finishOnce(false))
        Q_EMIT finished(result);
}

void DownloadReply::cancel()
{
    finishOnce(true);
}

// --- DownloadService --------------------------------------------------------------

DownloadService::DownloadService(QObject *parent) : QObject(parent), m_manager(new QNetworkAccessManager(this)) {}

DownloadService::~DownloadService()
{
    // Has to happen while m_active still exists. The replies are children of the service and are
    // destroyed after its members; being done by then, they no longer call release().
    cancelAll();
}

// *error is written only on failure, so the caller passes in an empty string and tests whether it
// stayed empty.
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

DownloadReply *DownloadService::fetch(const Text &address)
{
    auto *reply = new DownloadReply(*this, m_timeoutMs);
    // Registered before the address is checked, so a fetch with a bad address also counts as in
    // flight until its failure is reported.
    m_active.insert(reply);

    QString error;
    const QUrl url = pageUrl(address, &error);
    if (!error.isEmpty()) {
        reply->failLater(error);
        return reply;
    }
    reply->start(*m_manager, url);
    return reply;
}

void DownloadService::cancelAll()
{
    // Iterates over a copy, because each cancel() removes its reply from m_active.
    const QSet<DownloadReply *> active = m_active;
    for (DownloadReply *reply : active)
        reply->cancel();
}

// Compiled here, so that linking these classes needs no other class of the library.
#include "moc_DownloadService.cpp"
