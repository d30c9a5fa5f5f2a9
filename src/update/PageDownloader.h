#pragma once
// DownloadPages: fetches every member's page into the download folder. Up to six
// fetches are in flight at once (one per member), yet everything the operator and
// the files see follows member order: page file i is written only after page file
// i-1, and its progress and any download error question come member by member, just
// as if the pages were fetched one at a time. It asks nothing itself: a question is
// signalled, and the download of that member waits for answer(); the question names the
// member and its address, and offers "Ignore All" for the rest of the run. After the last page the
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

    // folder is the download folder; net must outlive the downloader.
    PageDownloader(DownloadService &net, const QString &folder, QObject *parent = nullptr);
    ~PageDownloader() override;

    // How many fetches may be in flight at once (before start).
    void setMaxInFlight(int count);

    // Starts the download and returns at once; the signals tell how it ends.
    void start(QList<PageJob> jobs);

    // The run's Cancel: stops every fetch; nothing more is written or signalled.
    void cancel();
    // The operator's answer to the question signalled last: Retry fetches (or writes)
    // the page again, Ignore goes on (a failed fetch is written as an empty page),
    // Abort stops everything as cancel() does and signals aborted().
    void answer(WindowServices::Answer answer);

    // A fetch is in flight (the run's StillExecuting).
    bool busy() const;
    // Started and neither finished, aborted nor cancelled.
    bool running() const { return m_running; }

    // The file a member's page is written to.
    QString pagePath(const Text &safeName) const;
    QString endMarkerPath() const;

    // A receiver of these signals may cancel the download, or answer a question at
    // once, but must not delete the downloader on the spot (deleteLater).
Q_SIGNALS:
    void progress(const WindowServices::Progress &p); // the member now downloaded
    void advanced();             // one member's page handled (written or passed over)
    void pageWritten(int index); // index into the jobs, 0-based
    // Member index's page was given up on (Ignore or Ignore All), with the reason.
    void fetchFailed(int index, const QString &reason);
    void question(const WindowServices::Question &q); // the download error box
    void finished();             // every page handled and the end marker written
    void aborted();              // the operator chose Abort in the download error box

private:
    struct Write {
        int index;     // the member, or the member count for the end marker
        QString path;
        Text data;
        bool underWay = true;
        QString error;        // once done: empty, or why the file could not be written
        bool skipped = false; // a failed write passed over with Ignore
    };

    void scheduleAdvance();
    void advance();
    void launch();
    void startFetch(int index);
    void onFetched(int index, const FetchResult &result);
    void beginWrite();
    void finishWrite();
    // The download error question for member index (the member count: the end marker);
    // step tells a fetch from a write. After "Ignore All" it is answered Ignore unasked.
    void ask(int index, const QString &step, const QString &reason, bool retryable);
    void stop();

    struct Slot {
        QPointer<DownloadReply> reply;
        std::optional<FetchResult> result; // arrived, not yet written
    };

    // What the open question is about: the answer applies to it.
    enum class Asked { Nothing, Fetch, Write };

    DownloadService &m_net;
    QString m_folder;
    int m_maxInFlight = Pipelined;
    QList<PageJob> m_jobs;
    std::vector<Slot> m_slots;
    int m_cursor = 0;     // the member whose page is written next
    int m_nextFetch = 0;  // the next member whose fetch has not started
    int m_statusFor = -1; // the member the status line shows
    int m_inFlight = 0;
    bool m_running = false;
    Asked m_asked = Asked::Nothing;
    QString m_failure;        // the reason the open question gives
    bool m_ignoreAll = false; // "Ignore All": further failures of this run are ignored unasked
    bool m_advanceQueued = false;
    std::optional<Write> m_write;     // the file being written, or written and not yet handled
    std::atomic<int> m_generation{0}; // counts stops: a write queued before a stop never starts
    QThread *m_writerThread;
    QObject *m_writer;                // lives on m_writerThread
};
