#pragma once
// The program's one HTTP client. Fetches run asynchronously on the window's thread:
// fetch() returns at once and the reply reports when it is over, so the event loop
// keeps running (timer ticks, repaints) and nothing ever waits in a nested loop.
//
// Every fetch is bounded. It follows at most 10 redirects (to http or https addresses
// only, and never to one of the keeper's own network once a hop was public), gives up
// after 30 s without progress and after 90 s in all whatever the progress, refuses
// more than 64 KiB of headers in one answer and a body over 16 MiB, and counts any
// answer outside 2xx as a failure without reading its body. The body is handed over
// as the bytes received. Never more than MaxPerHost connections go to one host and port.
#include "model/Text.h"

#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class DownloadService;

// What a server said about a page's version: sent back on the next fetch of it, so
// that an unchanged page is answered "304 Not Modified" without its body.
struct Validators {
    QByteArray etag;         // the ETag, as sent (quotes and any W/ included)
    QByteArray lastModified; // the Last-Modified date, as sent
    bool any() const { return !etag.isEmpty() || !lastModified.isEmpty(); }
    bool operator==(const Validators &) const = default;
};

struct FetchResult {
    bool ok = false;
    QByteArray body;        // the bytes received, when ok
    QString error;          // why it failed, in the operator's words, when !ok
    bool permanent = false; // a retry cannot change it (a 404, an address that is not HTTP)
    // ok without a body: the page is the one the validators sent stand for.
    bool notModified = false;
    // Of the answer that ended the fetch (a 304 may bring new ones); empty when the
    // server sent none, or ones too long or malformed to send back.
    Validators validators;
};

// One fetch in flight. It emits finished once and then deletes itself (later), so a
// receiver copies what it needs in the slot; hold it in a QPointer.
class DownloadReply : public QObject
{
    Q_OBJECT
public:
    ~DownloadReply() override;

    // Stops the fetch: the reply emits nothing more and deletes itself.
    void cancel();

Q_SIGNALS:
    void finished(const FetchResult &result);

private:
    friend class DownloadService;
    struct Transfer;
    explicit DownloadReply(DownloadService &service);

    void failLater(const QString &error, bool permanent = false);
    void complete(FetchResult result);
    // Ends the fetch once; false when it had ended already.
    bool finishOnce();

    DownloadService *m_service;
    std::unique_ptr<Transfer> m_transfer; // while the transfer is under way
    bool m_done = false;
};

class DownloadService : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 30000;
    static constexpr int DefaultDeadlineMs = 90000;
    static constexpr int MaxRedirects = 10;
    static constexpr qint64 MaxBodyBytes = 16 * 1024 * 1024;
    static constexpr qint64 MaxHeaderBytes = 64 * 1024;
    // Connections to one host and port at once; further fetches to it wait their turn.
    static constexpr int MaxPerHost = 6;
    // Connections kept open at most, busy or idle, once their fetches are done.
    static constexpr int MaxOpenConnections = 64;

    // Tells whether an address is one of the keeper's own machine or network.
    using AddressTest = std::function<bool(const QHostAddress &)>;

    explicit DownloadService(QObject *parent = nullptr);
    ~DownloadService() override;

    // Starts fetching a member's page address as typed (surrounding blanks ignored; no
    // scheme means http). Never fails at once: a bad address fails through the reply.
    // With validators the fetch is conditional (If-None-Match, If-Modified-Since), and
    // a 304 answer ends it well, with notModified.
    DownloadReply *fetch(const Text &address, const Validators &validators = {});

    // The longest validator kept; a longer one is dropped.
    static constexpr int MaxValidatorBytes = 1024;

    // Stops every fetch in flight; none of them reports anything more.
    void cancelAll();

    // True while a fetch is in flight (the run's StillExecuting).
    bool busy() const { return !m_active.isEmpty(); }
    int inFlight() const { return int(m_active.size()); }

    // How long a fetch may go without progress before it gives up (whole seconds count).
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }
    // How long a fetch may take in all, redirects included.
    void setDeadlineMs(int ms) { m_deadlineMs = ms; }
    int deadlineMs() const { return m_deadlineMs; }

    // The certificate authorities https pages are checked against: a PEM file in place
    // of the system's store (a private authority); empty for the system's.
    void setCaFile(const QString &path) { m_caFile = path; }

    // Tells the addresses a redirect may not reach once a hop was public
    // (isLocalAddress unless set otherwise).
    void setLocalAddressTest(AddressTest test) { m_isLocal = std::move(test); }

    // The address a page text stands for, or the reason it is not one.
    static QUrl pageUrl(const Text &address, QString *error);

private:
    friend class DownloadReply;
    class Engine;
    void release(DownloadReply *reply) { m_active.remove(reply); }
    static void transferEnded(DownloadReply &reply, int code);

    std::unique_ptr<Engine> m_engine;
    QSet<DownloadReply *> m_active;
    int m_timeoutMs = DefaultTimeoutMs;
    int m_deadlineMs = DefaultDeadlineMs;
    QString m_caFile;
    AddressTest m_isLocal;
};
