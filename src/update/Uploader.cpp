#include "Uploader.h"

#include "update/FtpClient.h"

#include <QDir>

namespace {

void addFile(QList<UploadStep> &steps, const QString &name)
{
    const Text bytes = name.toLatin1();
    steps.append({"PUT upload\\" + bytes + ' ' + bytes, QStringLiteral("Uploading file: ") + name, true, bytes});
}

} // namespace

WindowServices::Answer ShowUploadError(WindowServices &ui, const QString &description)
{
    return ui.messageBox(QStringLiteral("Error during FTP: ") + description, QStringLiteral("Error"),
                         WindowServices::Icon::Error, WindowServices::Buttons::AbortRetryIgnore);
}

QList<UploadStep> UploadSteps(const Settings &s)
{
    QList<UploadStep> steps;
    if (s.Directory == 1)
        steps.append({"CD " + s.DirectoryText, QString(), false});
    if (s.Tavro == 1)
        addFile(steps, QStringLiteral("tavro.htm"));
    if (s.Tavro2 == 1)
        addFile(steps, QStringLiteral("tavro2.htm"));
    if (s.Stage == 1)
        for (int n = 1; n <= 21; ++n)
            addFile(steps, QStringLiteral("stage%1.htm").arg(n));
    if (s.Diff == 1)
        for (int n = 1; n <= 3; ++n) {
            addFile(steps, QStringLiteral("diffp-%1.htm").arg(n));
            addFile(steps, QStringLiteral("difft-%1.htm").arg(n));
        }
    if (s.Leaders == 1)
        addFile(steps, QStringLiteral("leaders.htm"));
    if (s.Roster == 1)
        addFile(steps, QStringLiteral("roster.htm"));
    if (s.Points == 1)
        addFile(steps, QStringLiteral("points.htm"));
    if (s.Pic == 1)
        addFile(steps, QStringLiteral("tavro.jpg"));
    return steps;
}

QString UploadLocationFor(const Settings &s)
{
    const ServerAddress address = parseServerText(s.Server);
    const RemoteDirectory directory = s.Directory == 1 ? address.start.cd(s.DirectoryText.trimmed()) : address.start;
    return uploadLocation(address.endpoint, s.Username, directory);
}

QList<PlannedFile> PlanUpload(const QString &workingFolder, const Settings &settings, bool changedOnly)
{
    UploadManifest manifest(QDir(workingFolder).filePath(QString::fromLatin1(UploadManifest::FileName)));
    if (changedOnly)
        manifest.load(); // unreadable: every file counts as changed
    const QString location = UploadLocationFor(settings);
    QList<PlannedFile> out;
    for (const UploadStep &step : UploadSteps(settings)) {
        if (step.file.isEmpty())
            continue;
        PlannedFile p;
        p.name = QString::fromLatin1(step.file);
        const auto local = fingerprintFile(QDir(workingFolder).filePath(QStringLiteral("upload/") + p.name));
        p.missing = !local;
        p.size = local ? local->size : 0;
        p.unchanged = changedOnly && local && manifest.find(location, step.file) == local;
        out.append(p);
    }
    return out;
}

Uploader::Uploader(const QString &workingFolder, WindowServices &ui, QObject *parent)
    : QObject(parent), m_folder(workingFolder), m_ui(ui),
      m_manifest(QDir(workingFolder).filePath(QString::fromLatin1(UploadManifest::FileName)))
{
}

Uploader::~Uploader()
{
    // The client may be the very sender whose signal led here: never delete it on
    // the spot. A command under way is cancelled.
    if (m_client) {
        m_client->abort();
        m_client->deleteLater();
    }
}

void Uploader::UploadPages(const Settings &settings)
{
    if (m_running)
        return; // one upload at a time
    m_settings = settings;
    m_steps = UploadSteps(settings);
    m_index = 0;
    m_running = true;
    m_manifestWarned = false;
    // An unreadable manifest only means that every file goes again.
    if (!m_manifest.load().isEmpty())
        m_manifest = UploadManifest(m_manifest.path());
    // The pages as they are now, all at once and while the log-in runs: what each step
    // compares with the manifest.
    m_local.clear();
    if (!m_sendAll && m_settings.ChangedOnly == 1) {
        QStringList paths;
        for (const UploadStep &step : m_steps)
            paths << (step.file.isEmpty() ? QString()
                                          : QDir(m_folder).filePath(QStringLiteral("upload/") +
                                                                    QString::fromLatin1(step.file)));
        m_pendingLocal = std::async(std::launch::async, [paths] { return fingerprintFiles(paths); });
    }
    if (m_steps.isEmpty()) {
        end(true); // nothing to send: no connection at all
        return;
    }
    setUp();
}

void Uploader::setUp()
{
    for (;;) {
        if (m_client)
            m_client->deleteLater();
        m_client = new FtpClient(m_folder, m_ui); // not a child: see the destructor
        connect(m_client, &FtpClient::finished, this, &Uploader::onCommandFinished);
        if (!m_caFile.isEmpty())
            m_client->setCertificateAuthorities(m_caFile);
        m_client->setNetrcFallback(m_netrcFallback);
        if (!m_sshFolder.isEmpty())
            m_client->setSshFolder(m_sshFolder);
        m_client->setUserName(m_settings.Username);
        m_client->setPassword(m_settings.Password);
        const QString error = m_client->setURL(m_settings.Server);
        if (error.isEmpty())
            break;
        QPointer<Uploader> self(this);
        const WindowServices::Answer answer = ShowUploadError(m_ui, error);
        if (!self || !m_running)
            return; // cancelled or gone while the box was open
        if (answer == WindowServices::Answer::Abort) {
            end(false);
            return;
        }
        if (answer == WindowServices::Answer::Ignore)
            break; // every command will then fail with the same reason, and ask
    }
    proceed();
}

void Uploader::proceed()
{
    while (m_running && m_index < m_steps.size()) {
        const UploadStep &step = m_steps[m_index];
        if (!step.file.isEmpty() && m_pendingLocal.valid())
            m_local = m_pendingLocal.get();
        if (unchanged(m_index)) {
            m_ui.setStatus(QStringLiteral("Unchanged: ") + QString::fromLatin1(step.file));
            completeStep();
            continue;
        }
        if (!step.status.isEmpty())
            m_ui.setStatus(step.status);
        const QString refused = m_client->Execute(step.command);
        if (refused.isEmpty())
            return; // onCommandFinished goes on
        if (!handleFailure(refused))
            return;
    }
    if (m_running)
        end(true);
}

void Uploader::onCommandFinished(bool ok, const QString &description)
{
    if (!m_running)
        return;
    if (ok) {
        if (!recordSent(m_steps[m_index]) || !m_running)
            return; // gone or cancelled while a box was open
        completeStep();
    } else if (!handleFailure(description))
        return;
    proceed();
}

bool Uploader::handleFailure(const QString &description)
{
    QPointer<Uploader> self(this);
    const WindowServices::Answer answer = ShowUploadError(m_ui, description);
    if (!self || !m_running)
        return false; // cancelled or gone while the box was open
    switch (answer) {
    case WindowServices::Answer::Retry:
        return true; // the same step again
    case WindowServices::Answer::Ignore:
        completeStep();
        return true;
    default:
        end(false);
        return false;
    }
}

void Uploader::completeStep()
{
    // A file passed over with Ignore still counts, so the bar shows how far the list got.
    if (m_steps[m_index].counts)
        m_ui.advanceBar(WindowServices::Bar::Upload);
    ++m_index;
}

bool Uploader::unchanged(qsizetype i) const
{
    const UploadStep &step = m_steps[i];
    if (step.file.isEmpty() || i >= m_local.size() || !m_local[i] || !m_client)
        return false;
    return m_manifest.find(m_client->location(), step.file) == m_local[i];
}

bool Uploader::recordSent(const UploadStep &step)
{
    if (step.file.isEmpty() || !m_client)
        return true;
    const FtpJobResult &sent = m_client->lastResult();
    const QString error = m_manifest.record(m_client->location(), step.file, {sent.sentSize, sent.sentSha256});
    if (error.isEmpty() || m_manifestWarned)
        return true;
    // The file did arrive; it only goes again next time. Said once a run.
    m_manifestWarned = true;
    QPointer<Uploader> self(this);
    m_ui.messageBox(QStringLiteral("Cannot write %1: %2\nThe files sent in this run will be sent again next time.")
                        .arg(QString::fromLatin1(UploadManifest::FileName), error),
                    QStringLiteral("Upload"), WindowServices::Icon::Warning, WindowServices::Buttons::Ok);
    return !self.isNull();
}

void Uploader::cancel()
{
    if (!m_running)
        return;
    m_running = false;
    if (m_client)
        m_client->abort();
}

void Uploader::end(bool completed)
{
    m_running = false;
    if (m_client) {
        m_client->deleteLater(); // closes the connection; it may be emitting right now
        m_client = nullptr;
    }
    emit finished(completed); // last: a receiver may delete this uploader
}

#include "moc_Uploader.cpp"
