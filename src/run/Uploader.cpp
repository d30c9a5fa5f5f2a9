#include "run/Uploader.h"

#include "net/FileFingerprint.h"
#include "net/FtpClient.h"
#include "run/ExtraConnections.h"
#include "run/FtpClientFactory.h"
#include "run/RunQuestions.h"

#include "files/LineFile.h"
#include "files/Workspace.h"
#include <QDir>
#include <QSet>

#include <algorithm>

WindowServices::Question UploadErrorQuestion(const QString &description, const QString &step, bool retryable)
{
    WindowServices::Question q{WindowServices::Topic::UploadError, QStringLiteral("Error during FTP: ") + description,
                               QStringLiteral("Error"), WindowServices::Icon::Error,
                               WindowServices::Buttons::AbortRetryIgnore};
    q.step = step;
    q.retryable = retryable;
    return q;
}

namespace {
// Every connection fault is one step, whichever file met it.
const QString ConnectionStep = QStringLiteral("upload connection");
} // namespace

QString UploadLocationFor(const Settings &s)
{
    const ServerAddress address = parseServerText(s.Server);
    const RemoteDirectory directory = s.Directory == 1 ? address.start.cd(s.DirectoryText.trimmed()) : address.start;
    return uploadLocation(address.endpoint, s.Username, directory);
}

Uploader::Uploader(const QString &workingFolder, QObject *parent)
    : QObject(parent), m_folder(workingFolder),
      m_manifest(QDir(workingFolder).filePath(QString::fromLatin1(UploadManifest::FileName)))
{ }

Uploader::~Uploader()
{
    // The client may be the very sender whose signal led here: never delete it on
    // the spot. A command under way is cancelled.
    if (m_client) {
        m_client->abort();
        m_client->deleteLater();
    }
    stopFingerprints();
    if (m_manifestWriter.joinable())
        m_manifestWriter.join();
    saveManifest(); // what arrived before the uploader went
}

void Uploader::stopFingerprints()
{
    if (!m_fingerprinter.joinable())
        return;
    m_stopFingerprints = true;
    m_fingerprinter.join();
    m_stopFingerprints = false;
}

void Uploader::UploadPages(const Settings &settings)
{
    UploadPages(UploadSteps(settings, m_folder), settings);
}

void Uploader::UploadPages(const QList<UploadStep> &plan, const Settings &settings)
{
    if (m_running)
        return; // one upload at a time
    if (m_manifestWriter.joinable())
        m_manifestWriter.join(); // the last upload's, cancelled while it wrote
    m_savingManifest = false;
    m_settings = settings;
    m_steps = plan;
    m_index = 0;
    m_running = true;
    m_manifestDirty = false;
    m_tally = {};
    m_loginRefusals = 0;
    m_options.logins = std::make_shared<LoginBudget>(MaxLogins);
    m_renamed = false;
    m_refused = false;
    for (const UploadStep &step : m_steps)
        m_tally.chosen += step.file.isEmpty() ? 0 : 1;
    // An unreadable manifest only means that every file goes again.
    if (!m_manifest.load().isEmpty())
        m_manifest = UploadManifest(m_manifest.path());
    // The pages as they are now, all at once and while the log-in runs: what each step
    // compares with the manifest, and what the manifest keeps of a file sent (its
    // digest without the date), whatever this run sends.
    m_local.clear();
    QStringList paths;
    for (const UploadStep &step : m_steps)
        paths << (step.file.isEmpty()
                      ? QString()
                      : QDir(m_folder).filePath(QStringLiteral("upload/") + QString::fromLatin1(step.file)));
    stopFingerprints();
    m_localKnown = false;
    m_awaitingLocal = false;
    const int generation = ++m_fingerprintRun;
    m_fingerprinter = std::thread([this, paths, stamp = m_stamp, generation] {
        QList<std::optional<SentFile>> local = fingerprintFiles(paths, stamp, &m_stopFingerprints);
        QMetaObject::invokeMethod(
            this, [this, generation, local = std::move(local)]() mutable { localKnown(generation, std::move(local)); },
            Qt::QueuedConnection);
    });
    m_plan.clear();
    m_extra.reset();
    m_stepState = QList<char>(m_steps.size(), 0);
    m_givenBack.clear();
    m_waiting = false;
    m_remote.clear();
    m_leftovers.clear();
    m_removing = false;
    // Someone else may have removed or damaged files on the server: one listing before
    // the first file says what is really there.
    m_listing = changedOnly() && m_tally.chosen > 0 ? Listing::Due : Listing::NotNeeded;
    if (m_steps.isEmpty() || (m_planOnly && m_listing == Listing::NotNeeded)) {
        proceed(); // nothing to ask the server: no connection at all
        return;
    }
    setUp();
}

void Uploader::setUp()
{
    if (m_client)
        m_client->deleteLater();
    QString error;
    m_client = makeFtpClient(m_folder, m_settings, m_options, error); // not a child: see the destructor
    connect(m_client, &FtpClient::finished, this, &Uploader::onCommandFinished);
    connect(m_client, &FtpClient::trustAsked, this, [this](const TrustRequest &request) {
        m_asked = Asked::Client;
        emit question(TrustQuestion(request));
    });
    if (!error.isEmpty()) {
        failed(true, error);
        return;
    }
    proceed();
}

void Uploader::proceed()
{
    if (!m_running)
        return;
    for (;;) {
        if (m_index >= m_steps.size() && !m_givenBack.isEmpty())
            m_index = m_givenBack.takeFirst(); // an extra connection failed with it
        if (m_index >= m_steps.size())
            break;
        if (m_stepState[m_index] != 0) {
            ++m_index; // done, or under way on an extra connection
            continue;
        }
        const UploadStep &step = m_steps[m_index];
        if (step.file.isEmpty()) {
            if (m_planOnly && m_listing == Listing::NotNeeded) {
                completeStep(); // no connection, so no directory to change into
                continue;
            }
            break;
        }
        if (!m_localKnown) {
            m_awaitingLocal = true; // localKnown() goes on
            return;
        }
        // In the directory now, before the first file: the listing, then what an
        // earlier upload left there.
        if (m_listing == Listing::Due) {
            listRemote();
            return;
        }
        if (!m_leftovers.isEmpty() && !m_planOnly) {
            removeLeftover();
            return;
        }
        const UploadReason reason = reasonFor(m_index);
        if (m_planOnly) {
            m_plan.append({QString::fromLatin1(step.file),
                           m_index < m_local.size() && m_local[m_index] ? m_local[m_index]->size : 0, reason});
            completeStep();
            continue;
        }
        // A file that cannot be read is still tried, so its fault is asked about.
        if (sends(reason) || reason == UploadReason::MissingLocally)
            break;
        emit progress({WindowServices::Stage::Upload, QStringLiteral("Unchanged: ") + QString::fromLatin1(step.file),
                       int(m_index), int(m_steps.size())});
        ++m_tally.unchanged;
        completeStep();
    }
    if (m_index >= m_steps.size()) {
        if (m_extra && m_extra->inFlight() > 0) {
            m_waiting = true; // the extra connections' last files
            return;
        }
        end(true);
        return;
    }
    const UploadStep &step = m_steps[m_index];
    if (!step.status.isEmpty())
        emit progress({WindowServices::Stage::Upload, step.status, int(m_index), int(m_steps.size())});
    const QString refused = step.kind == UploadStep::Kind::ChangeDirectory ? m_client->changeDirectory(step.directory)
                                                                           : m_client->send(step.file, step.remoteName);
    if (!refused.isEmpty())
        failed(false, refused); // else onCommandFinished goes on
}

void Uploader::listRemote()
{
    m_listing = Listing::Running;
    if (const QString refused = m_client->listFiles(); !refused.isEmpty()) {
        m_listing = Listing::Due;
        failed(false, refused); // the server text: a fault of the connection
    }
}

void Uploader::removeLeftover()
{
    m_removing = true;
    if (const QString refused = m_client->remove(m_leftovers.first()); !refused.isEmpty()) {
        m_removing = false;
        failed(false, refused); // the server text: a fault of the connection
    }
}

void Uploader::onListed()
{
    m_listing = Listing::Read;
    m_remote = m_client->lastResult().files;
    // Only temporary names of our own making, for files this program may send.
    Settings every = m_settings;
    every.Tavro = every.Tavro2 = every.Stage = every.Diff = every.Leaders = every.Roster = every.Points = every.Pic =
        every.History = 1;
    QSet<QByteArray> ours;
    for (const UploadStep &step : UploadSteps(every, m_folder))
        if (!step.file.isEmpty())
            ours.insert('.' + step.file + ".part");
    for (auto it = m_remote.cbegin(); it != m_remote.cend(); ++it)
        if (ours.contains(it.key()))
            m_leftovers.append(it.key());
    std::sort(m_leftovers.begin(), m_leftovers.end());
}

void Uploader::onCommandFinished(bool ok, const QString &description)
{
    if (!m_running)
        return;
    if (m_listing == Listing::Running) {
        if (!ok) {
            m_listing = Listing::Due;
            sideStepFailed(Asked::Listing, description, QStringLiteral("Cannot list the directory on the server: "),
                           QStringLiteral("upload listing"));
            return;
        }
        onListed();
        proceed();
        return;
    }
    if (m_removing) {
        m_removing = false;
        if (!ok) {
            const QString name = QString::fromLatin1(m_leftovers.first());
            sideStepFailed(Asked::Leftover, description,
                           QStringLiteral("Cannot remove %1, left on the server by an earlier upload: ").arg(name),
                           QStringLiteral("upload leftover ") + name);
            return;
        }
        m_remote.remove(m_leftovers.takeFirst());
        proceed();
        return;
    }
    if (!ok) {
        failed(false, description);
        return;
    }
    m_refused = false; // a retry got through after all
    m_tally.sent += m_steps[m_index].file.isEmpty() ? 0 : 1;
    if (!m_steps[m_index].file.isEmpty())
        recordSent(m_index, m_client->lastResult(), m_client->location());
    completeStep();
    if (m_connections > 1 && !m_extra && !m_planOnly && m_tally.sent > 0)
        openExtraConnections();
    proceed();
}

void Uploader::ask(Asked about, const QString &description)
{
    m_asked = about;
    emit question(UploadErrorQuestion(description));
}

void Uploader::failed(bool setUp, const QString &description)
{
    FtpJobResult last;
    if (setUp || !m_client) {
        // The server text is read once a run: a retry meets the same text.
        last.fault = FtpFault::Connection;
        last.retryable = false;
    } else {
        last = m_client->lastResult();
    }
    if (last.loginsSpent) {
        giveUp(UploadErrorQuestion(description
                                       + QStringLiteral(" No more log-ins are tried, and the files left are not sent."),
                                   ConnectionStep, false));
        return;
    }
    if (last.renameRefused && !m_renamed) {
        // Every page would fail the same way; the old ones all stay as they are.
        giveUp({WindowServices::Topic::UploadError,
                QStringLiteral("The server does not allow renaming files: %1\n\nNo page on the server was changed. "
                               "Pages go up under a temporary name and are renamed into place, so that visitors never "
                               "see half a page. For a server that refuses this, check \"No renaming (risky)\" "
                               "on the Settings tab: each page is then written straight over the old one, and may "
                               "show half-sent while it goes.")
                    .arg(last.serverSaid.isEmpty() ? description : last.serverSaid),
                QStringLiteral("Error"), WindowServices::Icon::Error, WindowServices::Buttons::Ok},
               true);
        return;
    }
    if (last.fault != FtpFault::Connection) {
        // One file failed; the next may well go. The question names the file.
        const UploadStep &step = m_steps[m_index];
        const QString file = QString::fromLatin1(step.file);
        const QString text =
            file.isEmpty() || description.contains(file) ? description : file + QStringLiteral(": ") + description;
        m_asked = Asked::Command;
        emit question(UploadErrorQuestion(text, QStringLiteral("upload file ") + file, last.retryable));
        return;
    }
    if (last.loginRefused || !last.retryable)
        m_refused = true;
    m_fault = description;
    if (last.loginRefused && ++m_loginRefusals >= MaxLogins) {
        // Servers block an address that keeps failing to log in: no further try.
        m_asked = Asked::GaveUp;
        WindowServices::Question q = UploadErrorQuestion(
            description
                + QStringLiteral(" The log-in was refused %1 times; no more are tried in this run, and the "
                                 "files left are not sent.")
                      .arg(m_loginRefusals),
            ConnectionStep, false);
        q.buttons = WindowServices::Buttons::Ok;
        emit question(q);
        return;
    }
    m_asked = setUp ? Asked::SetUp : Asked::Connection;
    emit question(UploadErrorQuestion(description, ConnectionStep, last.retryable));
}

void Uploader::giveUp(const WindowServices::Question &notice, bool fileFailed)
{
    m_refused = true;
    m_fault = notice.text.section(QLatin1Char('\n'), 0, 0);
    m_stopFailsFile = fileFailed;
    m_asked = Asked::GaveUp;
    WindowServices::Question q = notice;
    q.buttons = WindowServices::Buttons::Ok;
    q.step = ConnectionStep;
    q.retryable = false;
    emit question(q);
}

void Uploader::sideStepFailed(Asked about, const QString &description, const QString &what, const QString &step)
{
    const FtpJobResult &last = m_client->lastResult();
    if (last.fault == FtpFault::Connection) {
        failed(false, description);
        return;
    }
    // Not a file of this run: Ignore goes on with the files (without the listing, the
    // manifest is believed; a leftover stays where it is).
    m_asked = about;
    emit question(UploadErrorQuestion(what + description, step, last.retryable));
}

void Uploader::stopSending(const QString &reason)
{
    m_tally.stoppedBy = reason;
    m_extra.reset(); // their files under way come back as not sent
    for (qsizetype i = 0; i < m_steps.size(); ++i)
        if (!m_steps[i].file.isEmpty() && m_stepState[i] == 0 && (i >= m_index || m_givenBack.contains(i)))
            ++m_tally.skipped;
    end(true);
}

void Uploader::answer(WindowServices::Answer answer)
{
    const Asked asked = std::exchange(m_asked, Asked::Nothing);
    if (!m_running || asked == Asked::Nothing)
        return;
    if (asked == Asked::Client) {
        m_client->decide(answer == WindowServices::Answer::Yes);
        return;
    }
    if (asked == Asked::Warning) {
        m_running = false;
        emit finished(m_endCompleted); // last: a receiver may delete this uploader
        return;
    }
    if (asked == Asked::GaveUp) {
        if (std::exchange(m_stopFailsFile, false)) {
            ++m_tally.failed;
            ++m_index;
        }
        stopSending(m_fault);
        return;
    }
    switch (answer) {
        case WindowServices::Answer::Retry:
            if (asked == Asked::SetUp)
                setUp();
            else
                proceed(); // the same step again: the file, or the connection or directory it met
            return;
        case WindowServices::Answer::Ignore:
            if (asked == Asked::Listing) {
                m_listing = Listing::Ignored;
                proceed();
                return;
            }
            if (asked == Asked::Leftover) {
                m_leftovers.removeFirst();
                proceed();
                return;
            }
            // Past a connection fault every file would fail too, or land in the wrong place.
            if (asked != Asked::Command) {
                stopSending(m_fault);
                return;
            }
            m_tally.failed += m_steps[m_index].file.isEmpty() ? 0 : 1;
            completeStep();
            proceed();
            return;
        default: end(false); return;
    }
}

void Uploader::completeStep()
{
    // A file passed over with Ignore still counts, so the bar shows how far the list got.
    if (m_steps[m_index].counts())
        emit advanced();
    m_stepState[m_index] = 2;
    ++m_index;
}

UploadReason Uploader::reasonFor(qsizetype i) const
{
    const QByteArray &file = m_steps[i].file;
    const std::optional<SentFile> local = i < m_local.size() ? m_local[i] : std::nullopt;
    const QString location = m_client ? m_client->location() : UploadLocationFor(m_settings);
    std::optional<RemoteEntry> remote;
    if (m_listing == Listing::Read) {
        const auto it = m_remote.constFind(file);
        remote = RemoteEntry{it != m_remote.cend(), it != m_remote.cend() ? it.value() : 0};
    }
    return chooseUpload(file, local, m_manifest.find(location, file), remote, changedOnly());
}

void Uploader::recordSent(qsizetype step, const FtpJobResult &sent, const QString &location)
{
    m_renamed = m_renamed || m_settings.DirectNames != 1;
    SentFile file{sent.sentSize, sent.sentSha256, {}};
    // The digest without the date holds for the bytes that went only when they are
    // the bytes fingerprinted before.
    if (step < m_local.size() && m_local[step] && m_local[step]->sameBytes(file))
        file.undated = m_local[step]->undated;
    m_manifest.note(location, m_steps[step].file, file);
    m_manifestDirty = true;
}

// The manifest is written once, when the upload ends however it ends; returns the
// reason it could not be, if so.
QString Uploader::saveManifest()
{
    if (!std::exchange(m_manifestDirty, false))
        return {};
    return m_manifest.save();
}

void Uploader::localKnown(int generation, QList<std::optional<SentFile>> local)
{
    if (generation != m_fingerprintRun)
        return; // of an upload before this one
    if (m_fingerprinter.joinable())
        m_fingerprinter.join(); // it has nothing left to do but end
    m_local = std::move(local);
    m_localKnown = true;
    if (std::exchange(m_awaitingLocal, false))
        proceed();
}

void Uploader::cancel()
{
    m_savingManifest = false; // a write under way ends whole, and nobody hears of it
    if (!m_running)
        return;
    m_running = false;
    m_asked = Asked::Nothing;
    m_extra.reset();
    stopFingerprints();
    if (m_client)
        m_client->abort();
    // Nobody waits for a word after Cancel: a manifest that cannot be written only
    // means that these files go again next time.
    saveManifest();
}

void Uploader::end(bool completed)
{
    m_running = false;
    m_asked = Asked::Nothing;
    m_extra.reset();
    if (m_client) {
        m_client->deleteLater(); // closes the connection; it may be emitting right now
        m_client = nullptr;
    }
    if (!std::exchange(m_manifestDirty, false)) {
        emit finished(completed); // last: a receiver may delete this uploader
        return;
    }
    // A sync on a busy disk takes far longer than the window may wait.
    m_savingManifest = true;
    m_manifestWriter = std::thread([this, manifest = m_manifest, completed] {
        const QString error = manifest.save();
        QMetaObject::invokeMethod(
            this, [this, error, completed] { manifestSaved(error, completed); }, Qt::QueuedConnection);
    });
}

void Uploader::manifestSaved(const QString &error, bool completed)
{
    if (m_manifestWriter.joinable())
        m_manifestWriter.join();
    if (!std::exchange(m_savingManifest, false))
        return; // cancelled meanwhile
    if (!error.isEmpty()) {
        // The files did arrive; they only go again next time. answer() then ends.
        m_running = true;
        m_endCompleted = completed;
        m_asked = Asked::Warning;
        emit question({WindowServices::Topic::Notice,
                       QStringLiteral("Cannot write %1: %2\nThe files sent in this run will be sent again next time.")
                           .arg(QString::fromLatin1(UploadManifest::FileName), error),
                       QStringLiteral("Upload"), WindowServices::Icon::Warning, WindowServices::Buttons::Ok});
        return;
    }
    emit finished(completed); // last: a receiver may delete this uploader
}

#include "moc_Uploader.cpp"
