#include "Uploader.h"

#include "data/SettingsFile.h"
#include "update/FtpClient.h"

namespace {

void addFile(QList<UploadStep> &steps, const QString &name)
{
    const Text bytes = name.toLatin1();
    steps.append({"PUT upload\\" + bytes + ' ' + bytes, QStringLiteral("Uploading file: ") + name, true});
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
    for (const SettingsLine &line : settingsLines())
        if (line.count > 0 && s.*line.state == 1)
            for (const QString &name : pageFiles(line))
                addFile(steps, name);
    return steps;
}

Uploader::Uploader(const QString &workingFolder, WindowServices &ui, QObject *parent)
    : QObject(parent), m_folder(workingFolder), m_ui(ui)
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
    if (ok)
        completeStep();
    else if (!handleFailure(description))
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
