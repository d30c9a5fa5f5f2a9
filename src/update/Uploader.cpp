#include "Uploader.h"

#include "update/FtpClient.h"

namespace {

void addFile(QList<UploadStep> &steps, const QString &name)
{
    const Text bytes = name.toLatin1();
    steps.append({"PUT upload\\" + bytes + ' ' + bytes, QStringLiteral("Uploading file: ") + name, true, name});
}

} // namespace

WindowServices::Answer ShowUploadError(WindowServices &ui, const QString &description, const QuestionContext &context)
{
    return ui.messageBox(QStringLiteral("Error during FTP: ") + description, QStringLiteral("Error"),
                         WindowServices::Icon::Error, WindowServices::Buttons::AbortRetryIgnore, context);
}

namespace {
const QString ConnectionStep = QStringLiteral("upload connection");

QuestionContext connectionQuestion(bool retryable)
{
    return {QuestionKind::UploadError, ConnectionStep, retryable, true};
}
} // namespace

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
    m_tally = {};
    m_loginRefusals = 0;
    m_refused = false;
    for (const UploadStep &step : m_steps)
        m_tally.chosen += step.counts ? 1 : 0;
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
        // The server text is read once per run: a retry meets the same text.
        if (!handleConnectionFault(error, false, false))
            return;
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
    if (ok) {
        m_tally.sent += m_steps[m_index].counts ? 1 : 0;
        completeStep();
    } else if (!handleFailure(description)) {
        return;
    }
    proceed();
}

bool Uploader::handleFailure(const QString &description)
{
    if (m_client && m_client->lastFault() == FtpFault::Connection)
        return handleConnectionFault(description, m_client->lastRetryable(), m_client->lastLoginRefused());

    // One file failed; the next may well go. The box names the file.
    const UploadStep &step = m_steps[m_index];
    const QString text = step.file.isEmpty() || description.contains(step.file)
                             ? description
                             : step.file + QStringLiteral(": ") + description;
    QPointer<Uploader> self(this);
    const bool retryable = !m_client || m_client->lastRetryable();
    const WindowServices::Answer answer =
        ShowUploadError(m_ui, text, {QuestionKind::UploadError, QStringLiteral("upload file ") + step.file, retryable});
    if (!self || !m_running)
        return false; // cancelled or gone while the box was open
    switch (answer) {
    case WindowServices::Answer::Retry:
        return true; // the same step again
    case WindowServices::Answer::Ignore:
        m_tally.failed += step.counts ? 1 : 0;
        completeStep();
        return true;
    default:
        end(false);
        return false;
    }
}

bool Uploader::handleConnectionFault(const QString &description, bool retryable, bool loginRefused)
{
    QPointer<Uploader> self(this);
    if (loginRefused || !retryable)
        m_refused = true;
    if (loginRefused && ++m_loginRefusals >= MaxLogins) {
        // Servers block an address that keeps failing to log in: no further try.
        m_ui.messageBox(QStringLiteral("Error during FTP: ") + description +
                            QStringLiteral(" The log-in was refused %1 times; no more are tried in this run, and the "
                                           "files left are not sent.")
                                .arg(m_loginRefusals),
                        QStringLiteral("Error"), WindowServices::Icon::Error, WindowServices::Buttons::Ok,
                        connectionQuestion(false));
        if (!self || !m_running)
            return false;
        stopSending(description);
        return false;
    }
    const WindowServices::Answer answer = ShowUploadError(m_ui, description, connectionQuestion(retryable));
    if (!self || !m_running)
        return false;
    switch (answer) {
    case WindowServices::Answer::Retry:
        return true; // the connection, or the directory, again
    case WindowServices::Answer::Ignore:
        stopSending(description);
        return false;
    default:
        end(false);
        return false;
    }
}

void Uploader::stopSending(const QString &reason)
{
    m_tally.stoppedBy = reason;
    for (qsizetype i = m_index; i < m_steps.size(); ++i)
        m_tally.skipped += m_steps[i].counts ? 1 : 0;
    end(true);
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
