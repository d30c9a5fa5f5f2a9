#include "run/PageDownloader.h"

#include "files/KeptPage.h"
#include "model/RunData.h"
#include "run/PageFiles.h"

#include <QDir>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QUrl>
#include <cerrno>
#include <cstring>

#include <utility>

namespace {

// The host and port a page address connects to: the one the limit per host counts.
QString hostKey(const Text &address)
{
    QString error;
    const QUrl url = DownloadService::pageUrl(address, &error);
    if (!error.isEmpty())
        return {}; // fails at once, without a connection
    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    return url.host() + QLatin1Char(':') + QString::number(url.port(secure ? 443 : 80));
}

} // namespace

PageDownloader::PageDownloader(DownloadService &net, const QString &folder, QObject *parent)
    : QObject(parent), m_net(net), m_folder(folder), m_writerThread(new QThread(this)), m_writer(new QObject)
{
    m_writerThread->setObjectName(QStringLiteral("PageWriter"));
    m_writer->moveToThread(m_writerThread);
    connect(m_writerThread, &QThread::finished, m_writer, &QObject::deleteLater);
    m_writerThread->start();
}

PageDownloader::~PageDownloader()
{
    stop();
    // A deletion under way sees the stop and ends; its report is dropped with this object.
    m_writerThread->quit();
    m_writerThread->wait();
}

void PageDownloader::setMaxInFlight(int count)
{
    m_maxInFlight = std::max(1, count);
}

void PageDownloader::setByteBudget(qint64 bytes)
{
    m_byteBudget = std::max<qint64>(0, bytes);
}

void PageDownloader::setDeleteOldPages(bool on)
{
    m_deleteOldPages = on;
}

void PageDownloader::setKeptFolder(const QString &folder)
{
    m_keptFolder = folder;
}

QString PageDownloader::keptPath(int index) const
{
    return m_keptFolder.isEmpty() ? QString()
                                  : QDir(m_keptFolder).filePath(keptPageFileName(m_jobs.at(index).SafeName));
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
    return m_schedule.inFlight() > 0;
}

void PageDownloader::start(QList<PageJob> jobs)
{
    stop();
    m_jobs = std::move(jobs);
    m_slots.clear();
    m_slots.resize(m_jobs.size());
    m_schedule.reset(int(m_jobs.size()), [this](int index) { return hostKey(m_jobs.at(index).Page); },
                     {m_maxInFlight, PerHost, m_byteBudget});
    m_statusFor = -1;
    m_ignoreAll = false;
    m_running = true;
    QDir().mkpath(m_folder);
    if (m_deleteOldPages)
        beginDelete();
    launch(); // the fetches touch no file: they need not wait for the deletion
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
    // A page file being written is finished before the stop returns; none starts after.
    m_writing.lock();
    m_writing.unlock();
    m_write.reset();
    m_deleting = false;
    for (Slot &slot : m_slots) {
        if (slot.reply)
            slot.reply->cancel();
        slot = Slot{};
    }
    m_schedule.reset(0, {}, {});
}

// Starts the fetches the schedule allows, and comes back from the event loop when it
// asks for a break.
void PageDownloader::launch()
{
    while (m_running) {
        const int index = m_schedule.next();
        if (index == FetchScheduler::Later) {
            if (!m_launchQueued) {
                m_launchQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_launchQueued = false;
                        launch();
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        if (index < 0)
            return;
        startFetch(index);
    }
}

void PageDownloader::startFetch(int index)
{
    Slot &slot = m_slots[index];
    Validators validators;
    if (!m_keptFolder.isEmpty() && !slot.unconditional) {
        const std::optional<KeptPage> kept = readKeptPageHead(keptPath(index));
        if (kept && kept->address == m_jobs.at(index).Page)
            validators = {kept->etag, kept->lastModified};
    }
    DownloadReply *reply = m_net.fetch(m_jobs.at(index).Page, validators);
    slot.reply = reply;
    slot.result.reset();
    connect(reply, &DownloadReply::finished, this, [this, index](const FetchResult &r) { onFetched(index, r); });
}

void PageDownloader::onFetched(int index, const FetchResult &result)
{
    Slot &slot = m_slots[index];
    slot.reply = nullptr;
    slot.result = std::make_unique<FetchResult>(result);
    m_schedule.ended(index, result.body.size());
    // Pages after the one awaited stay in memory until their turn comes.
    if (index == m_schedule.cursor())
        scheduleAdvance();
    launch();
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
    const int n = int(m_jobs.size());
    const int index = m_schedule.cursor();
    if (index < n && m_statusFor != index) {
        m_statusFor = index;
        Q_EMIT progress({WindowServices::Stage::Download,
                         QStringLiteral("Downloading page (%1 of %2): %3")
                             .arg(index + 1)
                             .arg(n)
                             .arg(toDisplay(m_jobs.at(index).Alias)),
                         index, n});
    }
    if (m_deleting)
        return; // its end schedules the next step
    if (m_write) {
        if (!m_write->underWay)
            finishWrite();
        return; // else its end schedules the next step
    }
    if (index == n) {
        m_write = Write{{endMarkerPath(), Text()}, n};
        beginWrite();
        return;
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
    const qint64 held = result.body.size();
    Text page = std::move(result.body);
    if (!result.notModified)
        page += "\r\n";
    m_write = pageWrite(index, std::move(page), result);
    m_write->held = held;
    beginWrite();
}

PageDownloader::Write PageDownloader::pageWrite(int index, Text data, const FetchResult &result)
{
    Write write{{pagePath(m_jobs.at(index).SafeName), std::move(data)}, index};
    write.keptPath = keptPath(index);
    write.address = m_jobs.at(index).Page;
    write.validators = result.validators;
    write.fromKept = result.notModified;
    return write;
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
            m_schedule.retry(m_schedule.cursor()); // before any other member, as soon as its host has room
            launch();
            return;
        }
        // Ignore: the page is written empty, and the time finder counts the member failed.
        const int index = m_schedule.cursor();
        Q_EMIT fetchFailed(index, m_failure);
        if (!m_running)
            return; // a receiver stopped the download
        m_write = Write{{pagePath(m_jobs.at(index).SafeName), Text("\r\n")}, index};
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

// The writer thread deletes the old pages; the first page is written after it.
void PageDownloader::beginDelete()
{
    m_deleting = true;
    const int generation = m_generation;
    QMetaObject::invokeMethod(
        m_writer,
        [this, generation, folder = m_folder] {
            const QString error = deleteOldPages(folder, [this, generation] { return m_generation != generation; });
            QMetaObject::invokeMethod(
                this,
                [this, generation, error] {
                    if (generation != m_generation)
                        return;
                    m_deleting = false;
                    if (!error.isEmpty()) {
                        stop();
                        Q_EMIT cannotDeleteOldPages(error);
                        return;
                    }
                    Q_EMIT oldPagesDeleted();
                    if (m_running)
                        scheduleAdvance();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// Hands the file to the writer thread. A write queued before a stop never starts.
void PageDownloader::beginWrite()
{
    m_write->underWay = true;
    const int generation = m_generation;
    const bool last = m_write->index == int(m_jobs.size());
    const QList<PageJob> kept = last && !m_keptFolder.isEmpty() ? m_jobs : QList<PageJob>();
    QMetaObject::invokeMethod(
        m_writer,
        [this, generation, file = PageFile(*m_write), kept, folder = m_keptFolder] {
            PageFileWritten outcome;
            {
                QMutexLocker lock(&m_writing);
                if (generation != m_generation)
                    return;
                // One page per member: replaced whole, without a sync each.
                outcome = writePageFile(file);
                if (!kept.isEmpty() && outcome.error.isEmpty()) {
                    QSet<QString> names;
                    names.reserve(kept.size());
                    for (const PageJob &job : kept)
                        names.insert(keptPageFileName(job.SafeName));
                    pruneKeptPages(folder, names, [this, generation] { return m_generation != generation; });
                }
            }
            QMetaObject::invokeMethod(
                this,
                [this, generation, outcome] {
                    if (generation != m_generation || !m_write)
                        return;
                    m_write->underWay = false;
                    m_write->error = outcome.error;
                    m_write->keptGone = outcome.keptGone;
                    m_write->keepError = outcome.keepError;
                    scheduleAdvance();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void PageDownloader::finishWrite()
{
    if (m_write->keptGone) {
        // The server called the page unchanged, but its copy is gone: fetched whole.
        const int index = m_write->index;
        m_write.reset();
        m_slots[index].unconditional = true;
        m_schedule.retry(index);
        launch();
        return;
    }
    if (!m_write->error.isEmpty()) {
        m_asked = Asked::Write;
        // A name the file system cannot hold stays too long on a retry.
        const bool retryable = !m_write->error.contains(QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)));
        ask(m_write->index, QStringLiteral("write"), m_write->error, retryable);
        return;
    }
    const bool written = !m_write->skipped;
    const int index = m_write->index;
    const bool unchanged = written && m_write->fromKept;
    const QString keepError = std::move(m_write->keepError);
    const qint64 held = m_write->held;
    m_write.reset();
    if (index == int(m_jobs.size())) {
        m_running = false;
        Q_EMIT finished();
        return;
    }
    m_schedule.handled(held);
    Q_EMIT advanced();
    if (unchanged)
        Q_EMIT unchangedOnServer(index);
    if (!keepError.isEmpty())
        Q_EMIT cannotKeepPage(index, keepError);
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
    const QString whose =
        member
            ? QStringLiteral("%1 (%2): ").arg(toDisplay(m_jobs[index].Alias), toDisplay(m_jobs[index].Page).trimmed())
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
