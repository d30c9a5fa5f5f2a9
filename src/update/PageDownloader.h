#pragma once
// DownloadPages: fetches every member's page into the download folder. Up to six
// fetches are in flight at once (one per member), yet everything the operator and
// the files see follows member order: page file i is written only after page file
// i-1, and the status line, the download bar and any download error box come member
// by member, just as if the pages were fetched one at a time. After the last page the
// empty end marker is written. The files are written on a thread of their own, one
// after the other, so that a slow disk cannot hold the window.
#include "DownloadService.h"
#include "data/Text.h"
#include "data/WindowServices.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <optional>
#include <vector>

class QThread;

struct PageJob {
    Text Alias;    // shown in the status line
    Text Page;     // the address to fetch
    Text SafeName; // the page file is SafeName + ".html"
};

class PageDownloader : public QObject
{
    Q_OBJECT
public:
    static constexpr int Pipelined = 6;
    static constexpr int OneAtATime = 1;

    // folder is the download folder; net and ui must outlive the downloader.
    PageDownloader(DownloadService &net, WindowServices &ui, const QString &folder, QObject *parent = nullptr);
    ~PageDownloader() override;

    // How many fetches may be in flight at once (before start).
    void setMaxInFlight(int count);

    // Starts the download and returns at once; the signals tell how it ends.
    void start(QList<PageJob> jobs);

    // The run's Cancel: stops every fetch; nothing more is written or signalled.
    void cancel();

    // A fetch is in flight (the run's StillExecuting).
    bool busy() const;
    // Started and neither finished, aborted nor cancelled.
    bool running() const { return m_running; }

    // The file a member's page is written to.
    QString pagePath(const Text &safeName) const;
    QString endMarkerPath() const;

Q_SIGNALS:
    void pageWritten(int index); // index into the jobs, 0-based
    // Member index's page was given up on (Ignore, Ignore All or Abort), with the reason.
    void fetchFailed(int index, const QString &reason);
    void finished();             // every page handled and the end marker written
    void aborted();              // the operator chose Abort in the download error box

private:
    struct Write {
        int index;     // the member, or the member count for the end marker
        QString path;
        Text data;
        bool underWay = true;
        QString error; // once done: empty, or why the file could not be written
    };

    void scheduleAdvance();
    void advance();
    void launch();
    void startFetch(int index);
    void onFetched(int index, const FetchResult &result);
    void beginWrite();
    void finishWrite();
    // The download error box for member index; step tells a fetch from a write.
    WindowServices::Answer askAboutFailure(int index, const QString &step, const QString &reason, bool retryable);
    void stop();

    struct Slot {
        QPointer<DownloadReply> reply;
        std::optional<FetchResult> result; // arrived, not yet written
    };

    DownloadService &m_net;
    WindowServices &m_ui;
    QString m_folder;
    int m_maxInFlight = Pipelined;
    QList<PageJob> m_jobs;
    std::vector<Slot> m_slots;
    int m_cursor = 0;     // the member whose page is written next
    int m_nextFetch = 0;  // the next member whose fetch has not started
    int m_statusFor = -1; // the member the status line shows
    int m_inFlight = 0;
    bool m_running = false;
    bool m_advancing = false; // a step is under way (perhaps with a box open)
    bool m_advanceQueued = false;
    bool m_ignoreAll = false; // "Ignore All": further failures of this run are ignored unasked
    std::optional<Write> m_write;     // the file being written, or written and not yet handled
    std::atomic<int> m_generation{0}; // counts stops: a write queued before a stop never starts
    QThread *m_writerThread;
    QObject *m_writer;                // lives on m_writerThread
};
