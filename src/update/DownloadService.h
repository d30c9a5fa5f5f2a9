#pragma once
// The program's one HTTP client. Fetches run asynchronously on the window's thread:
// fetch() returns at once and the reply reports when it is over, so the event loop
// keeps running (timer ticks, repaints) and nothing ever waits in a nested loop.
//
// A fetch follows at most 10 redirects (to http or https addresses only), gives up
// after 30 s without progress, refuses a body over 16 MiB and counts any answer
// outside 2xx as a failure. The body is handed over as the bytes received.
#include "data/Text.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class DownloadService;

struct FetchResult {
    bool ok = false;
    QByteArray body; // the bytes received, when ok
    QString error;   // why it failed, in the operator's words, when !ok
    bool permanent = false; // a retry cannot change it (a 404, an address that is not HTTP)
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
    DownloadReply(DownloadService &service, int timeoutMs);

    void start(QNetworkAccessManager &manager, const QUrl &url);
    bool followRedirect(QNetworkAccessManager &manager);
    void failLater(const QString &error);
    void onReadyRead();
    void onMetaData();
    void onFinished(QNetworkAccessManager &manager);
    void giveUp(QString why);
    void complete(FetchResult result);
    // Ends the fetch once; false when it had ended already.
    bool finishOnce(bool abortTransfer);
    bool statusIsSuccess() const;

    DownloadService *m_service;
    QPointer<QNetworkReply> m_reply;
    QTimer *m_idle;
    int m_timeoutMs;
    int m_redirects = 0;
    QByteArray m_body;
    QString m_gaveUp; // set when this side stopped the transfer, with the reason
    bool m_done = false;
};

class DownloadService : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 30000;
    static constexpr int MaxRedirects = 10;
    static constexpr qint64 MaxBodyBytes = 16 * 1024 * 1024;

    explicit DownloadService(QObject *parent = nullptr);
    ~DownloadService() override;

    // Starts fetching a member's page address as typed (surrounding blanks ignored; no
    // scheme means http). Never fails at once: a bad address fails through the reply.
    DownloadReply *fetch(const Text &address);

    // Stops every fetch in flight; none of them reports anything more.
    void cancelAll();

    // True while a fetch is in flight (the run's StillExecuting).
    bool busy() const { return !m_active.isEmpty(); }
    int inFlight() const { return int(m_active.size()); }

    // How long a fetch may go without progress before it gives up.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }

    // The address a page text stands for, or the reason it is not one.
    static QUrl pageUrl(const Text &address, QString *error);

private:
    friend class DownloadReply;
    void release(DownloadReply *reply) { m_active.remove(reply); }

    QNetworkAccessManager *m_manager;
    QSet<DownloadReply *> m_active;
    int m_timeoutMs = DefaultTimeoutMs;
};
