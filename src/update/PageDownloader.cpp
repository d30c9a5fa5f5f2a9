#include "PageDownloader.h"

#include "RunData.h"
#include "data/LineFile.h"

#include <QDir>
#include <QMetaObject>
#include <cerrno>
#include <cstring>
#include <QThread>

PageDownloader::PageDownloader(DownloadService &net, const QString &folder, QObject *parent)
    : QObject(parent), m_net(net), m_folder(folder), m_writerThread(new QThread(this)),
      m_writer(new QObject)
{
    m_writerThread->setObjectName(QStringLiteral("PageWriter"));
    m_writer->moveToThread(m_writerThread);
    connect(m_writerThread, &QThread::finished, m_writer, &QObject::deleteLater);
    m_writerThread->start();
}

PageDownloader::~PageDownloader()
{
    stop();
    // A write under way finishes; its report to this object is dropped with it.
    m_writerThread->quit();
    m_writerThread->wait();
}

void PageDownloader::setMaxInFlight(int count)
{
    m_maxInFlight = std::max(1, count);
}

QString PageDownloader::pagePath(const Text &safeName) const
{
    return QDir(m_folder).filePath(pageFileName(safeName));
}

QString PageDownloader::endMarkerPath() const
{
    return QDir(m_folder).filePath(EndMarkerName);
}

bool PageDownloader::busy() const
{
    return m_inFlight > 0;
}

void PageDownloader::start(QList<PageJob> jobs)
{
    stop();
    m_jobs = std::move(jobs);
    m_slots.assign(m_jobs.size(), Slot{});
    m_cursor = 0;
    m_nextFetch = 0;
    m_statusFor = -1;
    m_ignoreAll = false;
    m_running = true;
    QDir().mkpath(m_folder);
    scheduleAdvance();
}

void PageDownloader::cancel()
{
    stop();
}

void PageDownloader::stop()
{
    m_running = false;
    m_asked = Asked::Nothing;
    ++m_generation;
    m_write.reset();
    for (Slot &slot : m_slots) {
        if (slot.reply)
            slot.reply->cancel();
        slot = Slot{};
    }
    m_inFlight = 0;
}

// Fetches run ahead of the writing, but never more than m_maxInFlight members past the
// page written next: the pages waiting in memory stay few, whatever their size.
void PageDownloader::launch()
{
    const int end = std::min<int>(m_jobs.size(), m_cursor + m_maxInFlight);
    while (m_nextFetch < end && m_inFlight < m_maxInFlight)
        startFetch(m_nextFetch++);
}

void PageDownloader::startFetch(int index)
{
    DownloadReply *reply = m_net.fetch(m_jobs[index].Page);
    m_slots[index].reply = reply;
    m_slots[index].result.reset();
    ++m_inFlight;
    connect(reply, &DownloadReply::finished, this, [this, index](const FetchResult &r) { onFetched(index, r); });
}

void PageDownloader::onFetched(int index, const FetchResult &result)
{
    Slot &slot = m_slots[index];
    slot.reply = nullptr;
    slot.result = result;
    --m_inFlight;
    // Pages after the one awaited stay in memory until their turn comes.
    if (index == m_cursor)
        scheduleAdvance();
}

// Every step runs from the event loop, never inside a reply's signal, and handles one
// page at a time.
void PageDownloader::scheduleAdvance()
{
    if (m_advanceQueued)
        return;
    m_advanceQueued = true;
    QMetaObject::invokeMethod(this, &PageDownloader::advance, Qt::QueuedConnection);
}

void PageDownloader::advance()
{
    m_advanceQueued = false;
    // With a question open, the member waits for its answer.
    if (!m_running || m_asked != Asked::Nothing)
        return;
    if (m_write) {
        if (!m_write->underWay)
            finishWrite();
        return; // else its end schedules the next step
    }

    const int n = int(m_jobs.size());
    if (m_cursor == n) {
        m_write = Write{n, endMarkerPath(), Text()};
        beginWrite();
        return;
    }

    const int index = m_cursor;
    if (m_statusFor != index) {
        m_statusFor = index;
        Q_EMIT progress({WindowServices::Stage::Download,
                         QStringLiteral("Downloading page (%1 of %2): %3")
                             .arg(index + 1)
                             .arg(n)
                             .arg(toDisplay(m_jobs[index].Alias)),
                         index, n});
    }
    launch();

    Slot &slot = m_slots[index];
    if (!slot.result)
        return; // not there yet: its arrival schedules the next step
    FetchResult result = std::move(*slot.result);
    slot.result.reset();

    if (!result.ok) {
        m_asked = Asked::Fetch;
        ask(index, QStringLiteral("fetch"), result.error, !result.permanent);
        return;
    }
    Text page = std::move(result.body);
    page += "\r\n";
    m_write = Write{index, pagePath(m_jobs[index].SafeName), std::move(page)};
    beginWrite();
}

void PageDownloader::answer(WindowServices::Answer answer)
{
    const Asked asked = std::exchange(m_asked, Asked::Nothing);
    if (!m_running || asked == Asked::Nothing)
        return;
    if (answer == WindowServices::Answer::IgnoreAll) {
        m_ignoreAll = true;
        answer = WindowServices::Answer::Ignore;
    }
    if (answer != WindowServices::Answer::Retry && answer != WindowServices::Answer::Ignore) {
        stop();
        Q_EMIT aborted();
        return;
    }
    if (asked == Asked::Fetch) {
        if (answer == WindowServices::Answer::Retry) {
            startFetch(m_cursor);
            return;
        }
        // Ignore: the page is written empty, and the time finder counts the member failed.
        const int index = m_cursor;
        Q_EMIT fetchFailed(index, m_failure);
        if (!m_running)
            return; // a receiver stopped the download
        m_write = Write{index, pagePath(m_jobs[index].SafeName), Text("\r\n")};
        beginWrite();
        return;
    }
    if (answer == WindowServices::Answer::Retry) {
        beginWrite();
        return;
    }
    // Ignore: the file stays unwritten and the download goes on.
    if (m_write->index < int(m_jobs.size())) {
        Q_EMIT fetchFailed(m_write->index, m_failure);
        if (!m_running)
            return;
    }
    m_write->error.clear();
    m_write->skipped = true;
    finishWrite();
}

// Hands the file to the writer thread. A write queued before a stop never starts.
void PageDownloader::beginWrite()
{
    m_write->underWay = true;
    const int generation = m_generation;
    QMetaObject::invokeMethod(
        m_writer,
        [this, generation, path = m_write->path, data = m_write->data] {
            if (generation != m_generation)
                return;
            // One page per member: replaced whole, without a sync each.
            const QString error = writeFileReplace(path, data).text();
            QMetaObject::invokeMethod(
                this,
                [this, generation, error] {
                    if (generation != m_generation || !m_write)
                        return;
                    m_write->underWay = false;
                    m_write->error = error;
                    scheduleAdvance();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void PageDownloader::finishWrite()
{
    if (!m_write->error.isEmpty()) {
        m_asked = Asked::Write;
        // A name the file system cannot hold stays too long on a retry.
        const bool retryable = !m_write->error.contains(QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)));
        ask(m_write->index, QStringLiteral("write"), m_write->error, retryable);
        return;
    }
    const bool written = !m_write->skipped;
    const int index = m_write->index;
    m_write.reset();
    if (index == int(m_jobs.size())) {
        m_running = false;
        Q_EMIT finished();
        return;
    }
    ++m_cursor;
    Q_EMIT advanced();
    if (written)
        Q_EMIT pageWritten(index);
    // A receiver may have cancelled the download meanwhile.
    if (m_running)
        scheduleAdvance();
}

void PageDownloader::ask(int index, const QString &step, const QString &reason, bool retryable)
{
    m_failure = reason;
    if (m_ignoreAll) {
        answer(WindowServices::Answer::Ignore); // still listed at the end, through fetchFailed
        return;
    }
    // The end marker has no member: its failure names the file alone.
    const bool member = index < int(m_jobs.size());
    const QString whose = member ? QStringLiteral("%1 (%2): ").arg(toDisplay(m_jobs[index].Alias),
                                                                   toDisplay(m_jobs[index].Page).trimmed())
                                 : QString();
    WindowServices::Question q{WindowServices::Topic::DownloadError,
                               QStringLiteral("Error during download: ") + whose + reason, QStringLiteral("Error"),
                               WindowServices::Icon::Error, WindowServices::Buttons::AbortRetryIgnoreAll};
    q.step = QStringLiteral("%1 %2").arg(step).arg(index);
    q.retryable = retryable;
    Q_EMIT question(q);
}

// Compiled here, so that linking these classes needs no other class of the library.
#include "moc_PageDownloader.cpp"
