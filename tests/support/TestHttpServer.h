#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks, or on several loopback
// addresses at once (one port on all of them, the same routes everywhere). It runs on
// its own thread, so a client thread that is busy (or blocked) cannot slow its answers.
// Every path answers as its route says; an unknown path gets "404 Not Found".
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QStringList>
#include <atomic>
#include <map>
#include <memory>

class QThread;

// The server and the fetches need an application object; creates one when there is none.
void ensureCoreApplication();

class TestHttpServer
{
public:
    struct Route {
        enum class Kind {
            Answer,      // status line, headers, the whole body
            Stall,       // headers and half the body, then nothing, ever
            Drop,        // headers and half the body, then the connection is closed
            Trickle,     // the body one byte at a time, every intervalMs
            Stream,      // streamBytes of filler, sent as fast as the client takes them
            HeaderFlood, // the status line, then header lines without end, as fast as taken
            LongHeader,  // the status line, then one header line without end
        };
        Kind kind = Kind::Answer;
        int status = 200;
        QByteArray reason = "OK";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;            // before the answer starts (added to the default delay)
        int intervalMs = 0;         // Trickle
        qint64 streamBytes = 0;     // Stream
        bool announceLength = true; // Stream: send Content-Length (else the close ends the body)
        // Answer: the statuses (with their reasons) taken in turn by the requests of
        // this path, round and round; empty: status and reason.
        QList<QPair<int, QByteArray>> cycle;
        // Answer: sent as ETag and Last-Modified; a request that names the version
        // (If-None-Match, else If-Modified-Since, matched exactly) gets 304 without a body.
        QByteArray etag;
        QByteArray lastModified;
    };

    // Listens on host (127.0.0.2 to 127.0.0.254 are other hosts to a client).
    explicit TestHttpServer(const QByteArray &host = "127.0.0.1");
    // Listens on every one of hosts, on one port.
    explicit TestHttpServer(const QList<QByteArray> &hosts);
    // 127.0.0.1, 127.0.0.2, ... count addresses in all (at most 254).
    static QList<QByteArray> loopbackHosts(int count);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    quint16 port() const { return m_port; }
    // "http://HOST:PORT" followed by path, on the first host or on hosts()[host].
    QByteArray url(const QByteArray &path) const;
    QByteArray url(int host, const QByteArray &path) const;
    const QList<QByteArray> &hosts() const { return m_hosts; }

    void route(const QByteArray &path, Route route);
    void serve(const QByteArray &path, const QByteArray &body, int delayMs = 0);
    void answer(const QByteArray &path, int status, const QByteArray &reason, const QByteArray &body = {});
    void redirect(const QByteArray &path, const QByteArray &location, int status = 302);
    void stall(const QByteArray &path);
    void dropMidBody(const QByteArray &path, const QByteArray &body);
    void trickle(const QByteArray &path, const QByteArray &body, int intervalMs);
    void stream(const QByteArray &path, qint64 bytes, bool announceLength);
    // Answers the path with these statuses in turn, round and round.
    void cycle(const QByteArray &path, const QList<QPair<int, QByteArray>> &statuses);
    // An answer of status whose body never ends, announced as huge or ended by a close
    // that never comes.
    void endless(const QByteArray &path, int status, const QByteArray &reason, bool announceLength,
                 QList<QPair<QByteArray, QByteArray>> headers = {});
    void floodHeaders(const QByteArray &path, bool oneLine);
    // Serves body with these validators (either may be empty), answering 304 to a
    // request that names them.
    void serveVersioned(const QByteArray &path, const QByteArray &body, const QByteArray &etag,
                        const QByteArray &lastModified = {}, int delayMs = 0);

    // Added to every answer's delay.
    void setDefaultDelay(int ms);

    // What the server has seen so far.
    int requestCount(const QByteArray &path) const;
    QList<QByteArray> requestLog() const;               // paths, in arrival order
    int maxConcurrent() const;                          // most requests waiting for or receiving an answer at once
    int maxConcurrent(const QByteArray &host) const;    // the same, to one of the hosts
    int pending() const;                                // requests not yet fully answered (nor given up by the client)
    int notModifiedCount(const QByteArray &path) const; // requests of path answered 304
    qint64 bytesSent() const;                           // every byte written to clients

    // The state the server thread reads, guarded by one mutex.
    struct Shared {
        mutable QMutex mutex;
        std::map<QByteArray, Route> routes;
        int defaultDelayMs = 0;
        QList<QByteArray> log;
        QList<QByteArray> notModified; // paths answered 304, in order
        qint64 bytesSent = 0;
        int pending = 0;
        int maxConcurrent = 0;
        std::map<QByteArray, std::pair<int, int>> byHost; // pending and most at once
    };

private:
    std::shared_ptr<Shared> m_shared;
    QThread *m_thread;
    class Worker;
    Worker *m_worker;
    QList<QByteArray> m_hosts;
    // Set on the server's thread, read on the test's: atomic, so every tool sees the order
    // that the blocking hand-over gives.
    std::atomic<quint16> m_port = 0;
};
