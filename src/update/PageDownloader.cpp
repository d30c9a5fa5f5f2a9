#include "PageDownloader.h"

#include "RunData.h"
#include "data/LineFile.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <QMetaObject>
#include <QThread>

PageDownloader::PageDownloader(DownloadService &net, WindowServices &ui, const QString &folder, QObject *parent)
    : QObject(parent), m_net(net), m_ui(ui), m_folder(folder), m_writerThread(new QThread(this)),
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
    m_advancing = false; // a step with its box still open sees the stop and ends itself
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
    // A box of an earlier step may be open in a nested loop: that step carries on itself.
    if (!m_running || m_advancing)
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
        m_ui.setStatus(QStringLiteral("Downloading page (%1 of %2): %3")
                           .arg(index + 1)
                           .arg(n)
                           .arg(toDisplay(m_jobs[index].Alias)));
        m_statusFor = index;
    }
    launch();

    Slot &slot = m_slots[index];
    if (!slot.result)
        return; // not there yet: its arrival schedules the next step
    FetchResult result = std::move(*slot.result);
    slot.result.reset();

    Text page;
    if (result.ok) {
        page = std::move(result.body);
    } else {
        m_advancing = true;
        const WindowServices::Answer answer =
            askAboutFailure(index, QStringLiteral("fetch"), result.error, !result.permanent);
        if (answer == WindowServices::Answer::Abort)
            return; // stopped, perhaps gone: touch nothing
        m_advancing = false;
        if (answer == WindowServices::Answer::Retry) {
            startFetch(index);
            return;
        }
        QPointer<PageDownloader> self(this);
        Q_EMIT fetchFailed(index, result.error);
        if (!self || !m_running)
            return;
        // Ignore: the page is written empty, and the time finder counts the member failed.
    }
    page += "\r\n";
    m_write = Write{index, pagePath(m_jobs[index].SafeName), std::move(page)};
    beginWrite();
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
            const QString error = writeFileReplace(path, data);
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
    const bool written = m_write->error.isEmpty();
    if (!written) {
        m_advancing = true;
        // A name the file system cannot hold stays too long on a retry.
        const bool retryable = !m_write->error.contains(QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)));
        const WindowServices::Answer answer =
            askAboutFailure(m_write->index, QStringLiteral("write"), m_write->error, retryable);
        if (answer == WindowServices::Answer::Abort)
            return; // stopped, perhaps gone: touch nothing
        m_advancing = false;
        if (answer == WindowServices::Answer::Retry) {
            beginWrite();
            return;
        }
        // Ignore: the file stays unwritten and the download goes on.
    }
    const int index = m_write->index;
    const QString error = m_write->error;
    m_write.reset();
    if (index == int(m_jobs.size())) {
        m_running = false;
        Q_EMIT finished();
        return;
    }
    ++m_cursor;
    m_ui.advanceBar(WindowServices::Bar::Download);
    QPointer<PageDownloader> self(this);
    if (written)
        Q_EMIT pageWritten(index);
    else
        Q_EMIT fetchFailed(index, error);
    if (self && m_running)
        scheduleAdvance();
}

// The download error box. Abort ends the download here; a Cancel while the box was
// open has stopped everything already, whatever the answer. Only Retry and Ignore come
// back for the caller to act on; Abort means: stopped, touch nothing more.
WindowServices::Answer PageDownloader::askAboutFailure(int index, const QString &step, const QString &reason,
                                                       bool retryable)
{
    if (m_ignoreAll)
        return WindowServices::Answer::Ignore;
    QPointer<PageDownloader> self(this);
    const int generation = m_generation;
    // The end marker has no member: its failure names the file alone.
    const bool member = index < int(m_jobs.size());
    const QString whose = member ? QStringLiteral("%1 (%2): ").arg(toDisplay(m_jobs[index].Alias),
                                                                   toDisplay(m_jobs[index].Page).trimmed())
                                 : QString();
    QuestionContext context{QuestionKind::DownloadError, QStringLiteral("%1 %2").arg(step).arg(index), retryable};
    WindowServices::Answer answer =
        m_ui.messageBox(QStringLiteral("Error during download: ") + whose + reason, QStringLiteral("Error"),
                        WindowServices::Icon::Error, WindowServices::Buttons::AbortRetryIgnoreAll, context);
    if (!self || generation != m_generation)
        return WindowServices::Answer::Abort;
    if (answer == WindowServices::Answer::IgnoreAll) {
        m_ignoreAll = true;
        answer = WindowServices::Answer::Ignore;
    }
    if (answer != WindowServices::Answer::Retry && answer != WindowServices::Answer::Ignore) {
        stop();
        Q_EMIT aborted();
        return WindowServices::Answer::Abort;
    }
    return answer;
}

// Compiled here, so that linking these classes needs no other class of the library.
#include "moc_PageDownloader.cpp"
