#include "PageDownloader.h"

#include "RunData.h"
#include "data/LineFile.h"

#include <QDir>
#include <QMetaObject>

PageDownloader::PageDownloader(DownloadService &net, WindowServices &ui, const QString &folder, QObject *parent)
    : QObject(parent), m_net(net), m_ui(ui), m_folder(folder)
{
}

PageDownloader::~PageDownloader()
{
    stop();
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
// page, so that a burst of arrivals cannot hold the window.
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
    QPointer<PageDownloader> self(this);
    m_advancing = true;
    const int n = int(m_jobs.size());

    if (m_cursor == n) {
        const Step step = writeFile(endMarkerPath(), Text());
        if (!self)
            return;
        m_advancing = false;
        if (step == Step::Stopped)
            return;
        m_running = false;
        Q_EMIT finished();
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
    if (!slot.result) { // not there yet: its arrival schedules the next step
        m_advancing = false;
        return;
    }
    FetchResult result = std::move(*slot.result);
    slot.result.reset();
    const Step step = handlePage(index, std::move(result));
    if (!self)
        return;
    m_advancing = false;
    if (step == Step::Stopped || step == Step::Fetching)
        return;

    ++m_cursor;
    m_ui.advanceBar(WindowServices::Bar::Download);
    if (step == Step::Written)
        Q_EMIT pageWritten(index);
    if (self && m_running)
        scheduleAdvance();
}

PageDownloader::Step PageDownloader::handlePage(int index, FetchResult result)
{
    Text page;
    if (result.ok) {
        page = std::move(result.body);
    } else {
        switch (askAboutFailure(result.error)) {
        case WindowServices::Answer::Retry:
            startFetch(index);
            return Step::Fetching;
        case WindowServices::Answer::Ignore:
            break; // the page is written empty: the time finder counts the member failed
        default:
            return Step::Stopped;
        }
    }
    page += "\r\n";
    return writeFile(pagePath(m_jobs[index].SafeName), page);
}

PageDownloader::Step PageDownloader::writeFile(const QString &path, const Text &data)
{
    for (;;) {
        const QString error = writeFileAtomic(path, data);
        if (error.isEmpty())
            return Step::Written;
        switch (askAboutFailure(error)) {
        case WindowServices::Answer::Retry:
            continue;
        case WindowServices::Answer::Ignore:
            return Step::Skipped;
        default:
            return Step::Stopped;
        }
    }
}

// The download error box. Abort ends the download here; a Cancel while the box was
// open has stopped everything already, whatever the answer. Only Retry and Ignore come
// back for the caller to act on; anything else means: touch nothing more.
WindowServices::Answer PageDownloader::askAboutFailure(const QString &description)
{
    QPointer<PageDownloader> self(this);
    const WindowServices::Answer answer =
        m_ui.messageBox(QStringLiteral("Error during download: ") + description, QStringLiteral("Error"),
                        WindowServices::Icon::Error, WindowServices::Buttons::AbortRetryIgnore);
    if (!self || !m_running)
        return WindowServices::Answer::Abort;
    if (answer != WindowServices::Answer::Retry && answer != WindowServices::Answer::Ignore) {
        stop();
        Q_EMIT aborted();
        return WindowServices::Answer::Abort;
    }
    return answer;
}

// Compiled here, so that linking these classes needs no other class of the library.
#include "moc_PageDownloader.cpp"
