/*
 * Runs keychain reads, writes and deletions as asynchronous jobs and hands each outcome to the
 * caller's callback as a PasswordResult. Each operation builds its own job, then shares runJob for
 * the time-out and resultOf for sorting the library's errors into statuses.
 */
#include "state/PasswordStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {
PasswordResult resultOf(const QKeychain::Job &job)
{
    PasswordResult r;
    r.error = job.errorString();
    switch (job.error()) {
        case QKeychain::NoError:
            r.status = PasswordResult::Ok;
            r.error.clear();
            break;
        case QKeychain::EntryNotFound: r.status = PasswordResult::NotFound; break;
        // No Secret Service on the bus (or no bus) comes back as OtherError.
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
        case QKeychain::OtherError: r.status = PasswordResult::Unavailable; break;
        default: r.status = PasswordResult::Failed; break;
    }
    return r;
}

// Starts the job and calls `done` once: when it finishes, or when the time-out passes
// first (a store prompting for a keyring password nobody types in never answers).
void runJob(QKeychain::Job *job, int timeoutMs, std::function<PasswordResult(const QKeychain::Job &)> result,
            const QObject *context, PasswordStore::Done done)
{
    // The first of the two ends calls `done`; the other finds it taken.
    auto once = std::make_shared<PasswordStore::Done>(std::move(done));
    // With a context given, destroying it drops both connections, so done is not called for an
    // owner that is gone.
    const QObject *receiver = context ? context : job;
    // As a child of the job, the timer goes when the job does.
    auto timer = new QTimer(job);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, receiver, [once, timeoutMs] {
        PasswordResult r;
        r.status = PasswordResult::Unavailable;
        r.error = QStringLiteral("the password store gave no answer within %1 s").arg(timeoutMs / 1000.0);
        // Emptied before the call, so the slot is already spent while d runs.
        if (auto d = std::exchange(*once, nullptr))
            d(r);
    });
    QObject::connect(job, &QKeychain::Job::finished, receiver, [once, result](QKeychain::Job *j) {
        if (auto d = std::exchange(*once, nullptr))
            d(result(*j));
    });
    // The job deletes itself after finishing. A time-out does not stop it: a write reported as
    // Unavailable may still reach the store later, its answer dropped.
    job->setAutoDelete(true);
    timer->start(timeoutMs);
    job->start();
}

} // namespace

PasswordStore::PasswordStore(QObject *parent, int timeoutMs) : QObject(parent), m_timeoutMs(timeoutMs) { }

void PasswordStore::read(const QString &key, const QObject *context, Done done)
{
    auto job = new QKeychain::ReadPasswordJob(QString::fromLatin1(ServiceName), this);
    job->setKey(key);
    runJob(
        job, m_timeoutMs,
        [](const QKeychain::Job &j) {
            PasswordResult r = resultOf(j);
            // The text is taken on success only; otherwise the password stays empty and the status
            // tells why.
            if (r.status == PasswordResult::Ok)
                r.password = static_cast<const QKeychain::ReadPasswordJob &>(j).textData();
            return r;
        },
        context, std::move(done));
}

void PasswordStore::write(const QString &key, const QString &password, const QObject *context, Done done)
{
    auto job = new QKeychain::WritePasswordJob(QString::fromLatin1(ServiceName), this);
    job->setKey(key);
    job->setTextData(password);
    runJob(job, m_timeoutMs, resultOf, context, std::move(done));
}

void PasswordStore::remove(const QString &key, const QObject *context, Done done)
{
    auto job = new QKeychain::DeletePasswordJob(QString::fromLatin1(ServiceName), this);
    job->setKey(key);
    runJob(
        job, m_timeoutMs,
        [](const QKeychain::Job &j) {
            PasswordResult r = resultOf(j);
            // An entry that is already absent is what the caller wanted, so it counts as success
            // and the error text is dropped.
            if (r.status == PasswordResult::NotFound)
                r = {PasswordResult::Ok, {}, {}};
            return r;
        },
        context, std::move(done));
}

QString PasswordStore::keyFor(const QString &workingFolder)
{
    const QFileInfo info(workingFolder);
    // The canonical path resolves symbolic links, so two routes to one folder share a key. It is
    // empty for a folder that does not exist, which would give all such folders the same key; they
    // use the absolute path instead.
    const QString path = info.exists() ? info.canonicalFilePath() : QDir(workingFolder).absolutePath();
    return QStringLiteral("ftp-password:") + path;
}

#include "moc_PasswordStore.cpp"
