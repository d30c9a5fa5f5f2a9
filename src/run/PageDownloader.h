#pragma once
// DownloadPages: fetches every member's page into the download folder. Many fetches
// are in flight at once (64 in all, never more than 6 to one host), started in member
// order and refilled as soon as any of them ends; yet everything the operator and the
// files see follows member order: page file i is written only after page file i-1, and
// the progress, the download bar and any download error question come member by
// member, just as if the pages were fetched one at a time. It asks nothing itself: a
// question is signalled, and the download of that member waits for answer(); the
// question names the member and its address, and offers "Ignore All" for the rest of
// the run. Pages that arrive ahead of their turn wait in memory up to a byte budget;
// past it no further fetch starts until pages are written. After the last page the
// empty end marker is written. The files are written on a thread of their own, one
// after the other, so that a slow disk cannot hold the window; that thread also
// deletes the old pages first when asked to.
#include "model/Text.h"
#include "net/DownloadService.h"
#include "run/FetchScheduler.h"
#include "run/PageFiles.h"
#include "run/WindowServices.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>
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
    static constexpr int Pipelined = 64; // fetches in flight in all
    static constexpr int OneAtATime = 1;
    static constexpr int PerHost = DownloadService::MaxPerHost;
    static constexpr qint64 DefaultByteBudget = qint64(64) * 1024 * 1024;

    // folder is the download folder; net must outlive the downloader.
    PageDownloader(DownloadService &net, const QString &folder, QObject *parent = nullptr);
    ~PageDownloader() override;

    // How many fetches may be in flight at once (before start); never more than
    // PerHost of them to one host.
    void setMaxInFlight(int count);
    // How many bytes of pages may wait in memory for their turn before no further
    // fetch starts (the page written next is always fetched).
    void setByteBudget(qint64 bytes);
    // Before the first page is written, the writer thread writes the empty
    // tempfile.html and deletes every ".html" file of the folder: the old pages and the
    // old end marker. The fetches start meanwhile. Ends with oldPagesDeleted() or
    // cannotDeleteOldPages(). Off unless set (before start).
    void setDeleteOldPages(bool on);
    // Keeps each member's page in folder with the validators its server gave (off
    // unless set, before start): a fetch carries the validators kept for its member's
    // address, a page the server calls unchanged is written from its kept copy as a
    // fetched one would be, and a page that came without validators keeps no copy.
    // After the end marker, the copies of members not in this download are removed.
    void setKeptFolder(const QString &folder);

    // Starts the download and returns at once; the signals tell how it ends.
    void start(QList<PageJob> jobs);

    // The run's Cancel: stops every fetch; nothing more is written or signalled. A page
    // file being written when it comes is finished first, so none appears after it.
    void cancel();
    // The operator's answer to the question signalled last: Retry fetches (or writes)
    // the page again, Ignore goes on (a failed fetch is written as an empty page),
    // Abort stops everything as cancel() does and signals aborted().
    void answer(WindowServices::Answer answer);

    // A fetch is in flight (the run's StillExecuting).
    bool busy() const;
    // Started and neither finished, aborted nor cancelled.
    bool running() const { return m_running; }

    // The most bytes of pages that waited in memory at once during this download.
    qint64 peakBytesWaiting() const { return m_schedule.peakHeld(); }

    // The file a member's page is written to.
    QString pagePath(const Text &safeName) const;
    QString endMarkerPath() const;

    // A receiver of these signals may cancel the download, or answer a question at
    // once, but must not delete the downloader on the spot (deleteLater).
Q_SIGNALS:
    void progress(const WindowServices::Progress &p); // the member now downloaded
    void advanced();                                  // one member's page handled (written or passed over)
    void oldPagesDeleted();                           // no page of an earlier run is left
    void cannotDeleteOldPages(const QString &error);  // everything stopped; nothing was written
    void pageWritten(int index);                      // index into the jobs, 0-based
    void unchangedOnServer(int index);                // its page was written from its kept copy
    // Member index's page is written but its copy for the next run could not be kept.
    void cannotKeepPage(int index, const QString &error);
    // Member index's page was given up on (Ignore or Ignore All), with the reason.
    void fetchFailed(int index, const QString &reason);
    void question(const WindowServices::Question &q); // the download error box
    void finished();                                  // every page handled and the end marker written
    void aborted();                                   // the operator chose Abort in the download error box

private:
    struct Write : PageFile {
        int index; // the member, or the member count for the end marker
        bool underWay = true;
        QString error;         // once done: empty, or why the file could not be written
        bool skipped = false;  // a failed write passed over with Ignore
        qint64 held = 0;       // of the bytes waiting in memory
        bool keptGone = false; // once done: the kept copy was missing or not this page's
        QString keepError;     // once done: why the copy could not be kept
    };

    void scheduleAdvance();
    void advance();
    void launch();
    void startFetch(int index);
    void onFetched(int index, const FetchResult &result);
    void beginDelete();
    void beginWrite();
    void finishWrite();
    // The download error question for member index (the member count: the end marker);
    // step tells a fetch from a write. After "Ignore All" it is answered Ignore unasked.
    void ask(int index, const QString &step, const QString &reason, bool retryable);
    void stop();

    struct Slot {
        QPointer<DownloadReply> reply;
        // Arrived, not yet written. Held apart: a slot per member, and few hold one.
        std::unique_ptr<FetchResult> result;
        bool unconditional = false; // its kept copy proved unusable: fetched whole
    };
    QString keptPath(int index) const;
    Write pageWrite(int index, Text data, const FetchResult &result);

    // What the open question is about: the answer applies to it.
    enum class Asked { Nothing, Fetch, Write };

    DownloadService &m_net;
    QString m_folder;
    int m_maxInFlight = Pipelined;
    qint64 m_byteBudget = DefaultByteBudget;
    bool m_deleteOldPages = false;
    QString m_keptFolder;
    bool m_deleting = false; // the old pages are being deleted
    QList<PageJob> m_jobs;
    std::vector<Slot> m_slots;
    FetchScheduler m_schedule; // its cursor is the member whose page is written next
    int m_statusFor = -1;      // the member the status line shows
    bool m_launchQueued = false;
    bool m_running = false;
    Asked m_asked = Asked::Nothing;
    QString m_failure;        // the reason the open question gives
    bool m_ignoreAll = false; // "Ignore All": further failures of this run are ignored unasked
    bool m_advanceQueued = false;
    std::optional<Write> m_write;     // the file being written, or written and not yet handled
    std::atomic<int> m_generation{0}; // counts stops: a write queued before a stop never starts
    QMutex m_writing;                 // held by the writer thread while a page file is written
    QThread *m_writerThread;
    QObject *m_writer; // lives on m_writerThread
};
