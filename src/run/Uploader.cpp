#include "run/Uploader.h"

#include "files/SettingsFile.h"
#include "net/FtpClient.h"
#include "pages/HistoryPages.h"

#include "files/LineFile.h"
#include "files/Workspace.h"

namespace {

void addFile(QList<UploadStep> &steps, const QString &name)
{
    const Text bytes = name.toLatin1();
    steps.append({"PUT upload\\" + bytes + ' ' + bytes, QStringLiteral("Uploading file: ") + name, true});
}

} // namespace

WindowServices::Question UploadErrorQuestion(const QString &description)
{
    return {WindowServices::Topic::UploadError, QStringLiteral("Error during FTP: ") + description,
            QStringLiteral("Error"), WindowServices::Icon::Error, WindowServices::Buttons::AbortRetryIgnore};
}

QList<UploadStep> UploadSteps(const Settings &s, const QString &workingFolder)
{
    QList<UploadStep> steps;
    if (s.Directory == 1)
        steps.append({"CD " + s.DirectoryText, QString(), false});
    for (const SettingsLine &line : settingsLines())
        if (line.count > 0 && s.*line.state == 1)
            for (const QString &name : pageFiles(line))
                addFile(steps, name);
    if (s.History == 1 && !workingFolder.isEmpty())
        for (const PageSpec &page : HistoryPages(Workspace(workingFolder)))
            addFile(steps, page.outputName);
    return steps;
}

Uploader::Uploader(const QString &workingFolder, QObject *parent) : QObject(parent), m_folder(workingFolder) {}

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
    m_steps = UploadSteps(settings, m_folder);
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
    if (m_client)
        m_client->deleteLater();
    m_client = new FtpClient(m_folder); // not a child: see the destructor
    connect(m_client, &FtpClient::finished, this, &Uploader::onCommandFinished);
    connect(m_client, &FtpClient::question, this, [this](const WindowServices::Question &q) {
        m_asked = Asked::Client;
        emit question(q);
    });
    if (!m_caFile.isEmpty())
        m_client->setCertificateAuthorities(m_caFile);
    m_client->setNetrcFallback(m_netrcFallback);
    m_client->setUserName(m_settings.Username);
    m_client->setPassword(m_settings.Password);
    const QString error = m_client->setURL(m_settings.Server);
    if (!error.isEmpty()) {
        ask(Asked::SetUp, error);
        return;
    }
    proceed();
}

void Uploader::proceed()
{
    if (!m_running)
        return;
    if (m_index == m_steps.size()) {
        end(true);
        return;
    }
    const UploadStep &step = m_steps[m_index];
    if (!step.status.isEmpty())
        emit progress({WindowServices::Stage::Upload, step.status, int(m_index), int(m_steps.size())});
    if (const QString refused = m_client->Execute(step.command); !refused.isEmpty())
        ask(Asked::Command, refused); // else onCommandFinished goes on
}

void Uploader::onCommandFinished(bool ok, const QString &description)
{
    if (!m_running)
        return;
    if (!ok) {
        ask(Asked::Command, description);
        return;
    }
    completeStep();
    proceed();
}

void Uploader::ask(Asked about, const QString &description)
{
    m_asked = about;
    emit question(UploadErrorQuestion(description));
}

void Uploader::answer(WindowServices::Answer answer)
{
    const Asked asked = std::exchange(m_asked, Asked::Nothing);
    if (!m_running || asked == Asked::Nothing)
        return;
    if (asked == Asked::Client) {
        m_client->answer(answer);
        return;
    }
    switch (answer) {
    case WindowServices::Answer::Retry:
        if (asked == Asked::SetUp)
            setUp();
        else
            proceed(); // the same step again
        return;
    case WindowServices::Answer::Ignore:
        // Ignored at the set-up, every command then fails with the same reason, and asks.
        if (asked == Asked::Command)
            completeStep();
        proceed();
        return;
    default:
        end(false);
        return;
    }
}

void Uploader::completeStep()
{
    // A file passed over with Ignore still counts, so the bar shows how far the list got.
    if (m_steps[m_index].counts)
        emit advanced();
    ++m_index;
}

void Uploader::cancel()
{
    if (!m_running)
        return;
    m_running = false;
    m_asked = Asked::Nothing;
    if (m_client)
        m_client->abort();
}

void Uploader::end(bool completed)
{
    m_running = false;
    m_asked = Asked::Nothing;
    if (m_client) {
        m_client->deleteLater(); // closes the connection; it may be emitting right now
        m_client = nullptr;
    }
    emit finished(completed); // last: a receiver may delete this uploader
}

#include "moc_Uploader.cpp"
