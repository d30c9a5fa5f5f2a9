/*
 * Answers HTTP requests on loopback addresses from a table of routes, on a thread of its own so
 * that a test can block or run its own event loop meanwhile. The test's thread writes routes and
 * reads counters in a shared state; the worker's connections read the routes and write the
 * counters, both under one mutex. Each connection takes a request, copies its route under the
 * lock, waits out the delay and then answers in the route's manner, from a plain body to a
 * stalled, dropped, trickled or endless one. A request counts as pending until it is answered or
 * its connection closes.
 */
#include "TestHttpServer.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <tuple>

void ensureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps references to argc and argv, so they must outlive it; hence the
    // statics.
    static int argc = 1;
    static char name[] = "tests";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv); // lives as long as the program
}

namespace {

using Route = TestHttpServer::Route;
using Shared = TestHttpServer::Shared;

// One client connection: requests are answered one after the other (keep-alive).
class Connection : public QObject
{
public:
    Connection(QTcpSocket *socket, std::shared_ptr<Shared> shared)
        : m_socket(socket), m_shared(std::move(shared)), m_host(socket->localAddress().toString().toLatin1())
    {
        // Takes the socket over from its server, so that deleting the connection frees both.
        socket->setParent(this);
        // Head and body go out as separate writes: without this, Nagle's rule and the
        // client's delayed ACK would add 40 ms to every answer.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        // As written bytes leave the buffer, this tops it up again: that is what keeps streams and
        // header floods going.
        connect(socket, &QTcpSocket::bytesWritten, this, &Connection::onBytesWritten);
        connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) {
            QMutexLocker lock(&m_shared->mutex);
            m_shared->bytesSent += bytes;
        });
        connect(socket, &QTcpSocket::disconnected, this, &Connection::onDisconnected);
    }

private:
    void onReadyRead()
    {
        // Input that arrives during an answer just waits here; answered() looks for the next
        // request in it, so the answers keep the order of the requests.
        m_in += m_socket->readAll();
        if (!m_busy)
            nextRequest();
    }

    void nextRequest()
    {
        // An incomplete head stays in the buffer until more input comes. Requests are taken to
        // have no body: whatever follows the blank line is read as the next head.
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = m_in.left(end);
        m_in.remove(0, end + 4);
        // "GET /a.html?x=1 HTTP/1.1" gives "/a.html?x=1": the query is part of the route's key.
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        const QByteArray path = requestLine.size() >= 2 ? requestLine[1] : QByteArray("/");

        Route route;
        int delay = 0;
        {
            // Logging, counting and copying the route happen under one lock, so the cycle position
            // below fits this very request. The copy also means that a route replaced during the
            // delay leaves this answer as it was.
            QMutexLocker lock(&m_shared->mutex);
            m_shared->log << path;
            m_shared->pending++;
            m_shared->maxConcurrent = std::max(m_shared->maxConcurrent, m_shared->pending);
            // The pair holds the requests pending on this address now and the most there were at
            // once.
            auto &[hostPending, hostMost] = m_shared->byHost[m_host];
            hostMost = std::max(hostMost, ++hostPending);
            const auto it = m_shared->routes.find(path);
            if (it != m_shared->routes.end()) {
                route = it->second;
                if (!route.cycle.isEmpty()) {
                    // This request is already in the log, hence the minus one. With the statuses
                    // 503 and 200, the third request counts 3 - 1 = 2, and 2 % 2 = 0 picks 503
                    // again. Requests logged before the route was set count too.
                    const auto asked = std::count(m_shared->log.begin(), m_shared->log.end(), path) - 1;
                    std::tie(route.status, route.reason) = route.cycle[asked % route.cycle.size()];
                }
            } else
                route = Route{Route::Kind::Answer, 404, "Not Found", "Not found"};
            delay = m_shared->defaultDelayMs + route.delayMs;
            if (route.kind == Route::Kind::Answer && (!route.etag.isEmpty() || !route.lastModified.isEmpty())) {
                if (!route.etag.isEmpty())
                    route.headers << qMakePair(QByteArray("ETag"), route.etag);
                if (!route.lastModified.isEmpty())
                    route.headers << qMakePair(QByteArray("Last-Modified"), route.lastModified);
                // An ETag, when the route has one, decides alone, and If-Modified-Since is then
                // not looked at. Either value must equal the route's text exactly; dates are not
                // compared as times.
                const QByteArray asked =
                    route.etag.isEmpty() ? headerOf(head, "if-modified-since") : headerOf(head, "if-none-match");
                if (!asked.isEmpty() && asked == (route.etag.isEmpty() ? route.lastModified : route.etag)) {
                    route.status = 304;
                    route.reason = "Not Modified";
                    // Empties this request's copy, not the stored route, so the head announces
                    // length 0 and a later request without the matching header gets the body
                    // again.
                    route.body.clear();
                    m_shared->notModified << path;
                }
            }
        }
        // Set before the delay starts, so that input arriving during it cannot begin a second
        // answer. With the connection as the timer's context, a client that leaves early cancels
        // the answer.
        m_busy = true;
        QTimer::singleShot(delay, this, [this, route] { respond(route); });
    }

    // The value of a request header (name in lower case), or empty.
    static QByteArray headerOf(const QByteArray &head, const QByteArray &name)
    {
        // Splitting at the line feed leaves a carriage return on each line, which trimming the
        // value removes. The first header of that name wins.
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }

    void writeHead(const Route &r, qint64 length)
    {
        // A negative length means that none is announced; the client then learns the end of the
        // body from the closing of the connection.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + r.reason + "\r\n";
        if (length >= 0)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        head += length >= 0 ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        head += "Content-Type: text/html\r\n";
        for (const auto &[name, value] : r.headers)
            head += name + ": " + value + "\r\n";
        head += "\r\n";
        m_socket->write(head);
    }

    void respond(const Route &r)
    {
        switch (r.kind) {
            case Route::Kind::Answer:
                writeHead(r, r.body.size());
                m_socket->write(r.body);
                answered();
                break;
            case Route::Kind::Stall:
                // Announces the whole length but sends half, and never calls answered(): the
                // request stays pending, and the connection busy, until the client gives up.
                writeHead(r, r.body.size());
                m_socket->write(r.body.left(r.body.size() / 2));
                break;
            case Route::Kind::Drop:
                writeHead(r, r.body.size());
                m_socket->write(r.body.left(r.body.size() / 2));
                // Closes after the buffered half is written, so the client sees a body shorter
                // than announced. onDisconnected() settles the count.
                m_socket->disconnectFromHost();
                break;
            case Route::Kind::Trickle: {
                writeHead(r, r.body.size());
                auto *timer = new QTimer(this);
                auto sent = std::make_shared<qsizetype>(0);
                // The body is captured by value because the route belongs to the delay timer's
                // callback and is gone when the ticks come. One byte goes out per tick: 100 bytes
                // at 10 ms take about a second.
                connect(timer, &QTimer::timeout, this, [this, timer, sent, body = r.body] {
                    if (*sent < body.size())
                        m_socket->write(body.mid((*sent)++, 1));
                    if (*sent == body.size()) {
                        timer->deleteLater();
                        answered();
                    }
                });
                timer->start(r.intervalMs);
                break;
            }
            case Route::Kind::Stream:
                writeHead(r, r.announceLength ? r.streamBytes : -1);
                m_streamLeft = r.streamBytes;
                m_streamCloses = !r.announceLength;
                // Fills the buffer for the first time; later rounds come from the bytesWritten
                // signal.
                onBytesWritten();
                break;
            case Route::Kind::HeaderFlood:
            case Route::Kind::LongHeader:
                m_socket->write("HTTP/1.1 200 OK\r\n");
                m_flood = r.kind == Route::Kind::HeaderFlood ? QByteArray("X-Filler: ") + QByteArray(90, 'h') + "\r\n"
                                                             : QByteArray("h");
                // Blocks of about 64 KB: a filler line is 10 + 90 + 2 = 102 bytes, repeated 642
                // times. No blank line is ever sent, so the client never reaches the end of the
                // head.
                m_flood = m_flood.repeated(64 * 1024 / m_flood.size());
                if (r.kind == Route::Kind::LongHeader)
                    m_socket->write("X-Filler: ");
                onBytesWritten();
                break;
        }
    }

    // Streams filler while the client keeps taking it.
    void onBytesWritten()
    {
        // Holding back at about 1 MB of unsent data bounds the memory used, however long the
        // stream. The flood text is never cleared, so it lasts as long as the connection.
        while (!m_flood.isEmpty() && m_socket->bytesToWrite() < 1024 * 1024)
            m_socket->write(m_flood);
        if (m_streamLeft <= 0)
            return;
        static const QByteArray chunk(64 * 1024, 'x');
        while (m_streamLeft > 0 && m_socket->bytesToWrite() < 1024 * 1024) {
            // The last piece may be short: 100000 bytes go out as 65536 and 34464.
            const qint64 n = std::min<qint64>(m_streamLeft, chunk.size());
            m_socket->write(chunk.constData(), n);
            m_streamLeft -= n;
        }
        if (m_streamLeft == 0) {
            if (m_streamCloses)
                m_socket->disconnectFromHost();
            else
                answered();
        }
    }

    void answered()
    {
        // Settling must come first: nextRequest() may mark the connection busy and raise the
        // counters for a new request at once.
        settle();
        nextRequest();
    }

    void settle()
    {
        // Both a finished answer and a disconnect come here. The flag lets a request be counted
        // down once, and an idle connection that closes changes nothing.
        if (!m_busy)
            return;
        m_busy = false;
        QMutexLocker lock(&m_shared->mutex);
        m_shared->pending--;
        m_shared->byHost[m_host].first--;
    }

    void onDisconnected()
    {
        settle();
        // Deferred, because this runs inside a signal of the socket, which is a child of this
        // object.
        deleteLater();
    }

    QTcpSocket *m_socket;
    std::shared_ptr<Shared> m_shared;
    QByteArray m_in;
    bool m_busy = false;
    qint64 m_streamLeft = 0;
    bool m_streamCloses = false;
    QByteArray m_flood; // header text sent again and again while the client takes it
    QByteArray m_host;  // the address the client connected to
};

} // namespace

class TestHttpServer::Worker : public QObject
{
public:
    // The worker keeps its own deep copy of the hosts: it reads and frees them on its own
    // thread, and shares no buffer with the test's thread.
    Worker(std::shared_ptr<Shared> shared, const QList<QByteArray> &hosts) : m_shared(std::move(shared))
    {
        for (const QByteArray &host : hosts)
            m_hosts << QByteArray(host.constData(), host.size());
    }

    // Listens on every host on one port, trying a few ports the first host was given.
    quint16 listen()
    {
        const QList<QByteArray> &hosts = m_hosts;
        for (int attempt = 0; attempt < 20; ++attempt) {
            // A new attempt drops the servers of the last one, including those that did listen,
            // since all hosts must share one port.
            qDeleteAll(m_servers);
            m_servers.clear();
            quint16 port = 0;
            QString error;
            for (const QByteArray &host : hosts) {
                auto *server = new QTcpServer(this);
                m_servers << server;
                connect(server, &QTcpServer::newConnection, this, [this, server] {
                    // One signal may stand for several waiting connections, so all of them are
                    // taken.
                    while (QTcpSocket *socket = server->nextPendingConnection())
                        new Connection(socket, m_shared);
                });
                if (!server->listen(QHostAddress(QString::fromLatin1(host)), port)) {
                    error = host + ": " + server->errorString();
                    break;
                }
                // Port 0 lets the system choose for the first host, say 40123; the others must
                // then get 40123 too. If one can't, the next attempt starts with a fresh choice.
                port = server->serverPort();
            }
            if (error.isEmpty())
                return port;
            if (attempt == 19)
                qFatal("TestHttpServer: cannot listen on %s", qPrintable(error));
        }
        return 0;
    }

private:
    std::shared_ptr<Shared> m_shared;
    QList<QByteArray> m_hosts;
    QList<QTcpServer *> m_servers;
};

TestHttpServer::TestHttpServer(const QByteArray &host) : TestHttpServer(QList<QByteArray>{host}) { }

TestHttpServer::TestHttpServer(const QList<QByteArray> &hosts)
    : m_shared(std::make_shared<Shared>()), m_thread(new QThread), m_hosts(hosts)
{
    ensureCoreApplication();
    m_worker = new Worker(m_shared, m_hosts);
    m_worker->moveToThread(m_thread);
    m_thread->start();
    // The servers are created on the thread that will run them, and the blocking call means that
    // the port is known and connections are accepted when the constructor returns.
    QMetaObject::invokeMethod(
        m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

QList<QByteArray> TestHttpServer::loopbackHosts(int count)
{
    QList<QByteArray> hosts;
    for (int i = 1; i <= std::min(count, 254); ++i)
        hosts << "127.0.0." + QByteArray::number(i);
    return hosts;
}

TestHttpServer::~TestHttpServer()
{
    // The worker, its servers and their connections die on their own thread.
    QMetaObject::invokeMethod(
        m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    // Only now, because deleting the worker above needs the thread's event loop. The wait is
    // needed too: a QThread must not be destroyed while it runs.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QByteArray TestHttpServer::url(const QByteArray &path) const
{
    return url(0, path);
}

QByteArray TestHttpServer::url(int host, const QByteArray &path) const
{
    // The path is appended as it is, so it must begin with a slash to match its route.
    return "http://" + m_hosts.value(host) + ':' + QByteArray::number(m_port.load()) + path;
}

void TestHttpServer::cycle(const QByteArray &path, const QList<QPair<int, QByteArray>> &statuses)
{
    Route r;
    r.cycle = statuses;
    // Every answer of the cycle has this body; status and reason are filled in per request.
    r.body = "busy";
    route(path, r);
}

void TestHttpServer::route(const QByteArray &path, Route route)
{
    QMutexLocker lock(&m_shared->mutex);
    // Replaces an earlier route for the path as a whole, with effect from the next request whose
    // head is read.
    m_shared->routes[path] = std::move(route);
}

void TestHttpServer::serve(const QByteArray &path, const QByteArray &body, int delayMs)
{
    Route r;
    r.body = body;
    r.delayMs = delayMs;
    route(path, r);
}

void TestHttpServer::answer(const QByteArray &path, int status, const QByteArray &reason, const QByteArray &body)
{
    Route r;
    r.status = status;
    r.reason = reason;
    r.body = body;
    route(path, r);
}

void TestHttpServer::redirect(const QByteArray &path, const QByteArray &location, int status)
{
    Route r;
    r.status = status;
    r.reason = status == 301 ? "Moved Permanently" : "Found";
    r.headers << qMakePair(QByteArray("Location"), location);
    r.body = "Moved";
    route(path, r);
}

void TestHttpServer::stall(const QByteArray &path)
{
    Route r;
    r.kind = Route::Kind::Stall;
    r.body = QByteArray(1000, 's');
    route(path, r);
}

void TestHttpServer::dropMidBody(const QByteArray &path, const QByteArray &body)
{
    Route r;
    r.kind = Route::Kind::Drop;
    r.body = body;
    route(path, r);
}

void TestHttpServer::trickle(const QByteArray &path, const QByteArray &body, int intervalMs)
{
    Route r;
    r.kind = Route::Kind::Trickle;
    r.body = body;
    r.intervalMs = intervalMs;
    route(path, r);
}

void TestHttpServer::stream(const QByteArray &path, qint64 bytes, bool announceLength)
{
    Route r;
    r.kind = Route::Kind::Stream;
    r.streamBytes = bytes;
    r.announceLength = announceLength;
    route(path, r);
}

void TestHttpServer::endless(const QByteArray &path, int status, const QByteArray &reason, bool announceLength,
                             QList<QPair<QByteArray, QByteArray>> headers)
{
    Route r;
    r.kind = Route::Kind::Stream;
    r.status = status;
    r.reason = reason;
    r.headers = std::move(headers);
    // 2 to the power of 50 bytes, more than a test will ever read, yet a finite number that can be
    // announced as a Content-Length.
    r.streamBytes = qint64(1) << 50;
    r.announceLength = announceLength;
    route(path, r);
}

void TestHttpServer::floodHeaders(const QByteArray &path, bool oneLine)
{
    Route r;
    r.kind = oneLine ? Route::Kind::LongHeader : Route::Kind::HeaderFlood;
    route(path, r);
}

void TestHttpServer::serveVersioned(const QByteArray &path, const QByteArray &body, const QByteArray &etag,
                                    const QByteArray &lastModified, int delayMs)
{
    Route r;
    r.body = body;
    r.etag = etag;
    r.lastModified = lastModified;
    r.delayMs = delayMs;
    route(path, r);
}

int TestHttpServer::notModifiedCount(const QByteArray &path) const
{
    QMutexLocker lock(&m_shared->mutex);
    return int(m_shared->notModified.count(path));
}

qint64 TestHttpServer::bytesSent() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->bytesSent;
}

void TestHttpServer::setDefaultDelay(int ms)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->defaultDelayMs = ms;
}

int TestHttpServer::requestCount(const QByteArray &path) const
{
    QMutexLocker lock(&m_shared->mutex);
    return int(m_shared->log.count(path));
}

QList<QByteArray> TestHttpServer::requestLog() const
{
    QMutexLocker lock(&m_shared->mutex);
    // The copy is made under the lock, so requests logged later don't change what the test holds.
    return m_shared->log;
}

int TestHttpServer::maxConcurrent() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->maxConcurrent;
}

int TestHttpServer::maxConcurrent(const QByteArray &host) const
{
    QMutexLocker lock(&m_shared->mutex);
    // Looks the host up without adding it: an address that had no request yet gives 0.
    const auto it = m_shared->byHost.find(host);
    return it == m_shared->byHost.end() ? 0 : it->second.second;
}

int TestHttpServer::pending() const
{
    QMutexLocker lock(&m_shared->mutex);
    // Includes requests still in their delay and stalled ones, not just those being written.
    return m_shared->pending;
}
