// The upload's extra connections, as the uploader hands files to them (see
// ExtraConnections.h).
#include "run/ExtraConnections.h"
#include "run/Uploader.h"

#include "net/FtpClient.h"
#include "run/FtpClientFactory.h"

#include <QMetaObject>

void Uploader::openExtraConnections()
{
    ExtraConnections::Hooks hooks;
    hooks.makeClient = [this] {
        // The main connection's settings, but not its log-in budget: a refused extra
        // log-in only closes that connection.
        FtpClientOptions options = m_options;
        options.logins.reset();
        QString error;
        return makeFtpClient(m_folder, m_settings, options, error); // the main one read the same text
    };
    hooks.take = [this] { return takeForExtra(); };
    hooks.step = [this](qsizetype step) -> const UploadStep & { return m_steps[step]; };
    hooks.sent = [this](qsizetype step, const FtpJobResult &sent, const QString &location) {
        sentByExtra(step, sent, location);
    };
    hooks.giveBack = [this](qsizetype step) {
        m_stepState[step] = 0;
        if (step < m_index)
            m_givenBack.append(step);
    };
    // Later, not from within the extra connections' own call: the upload may end there.
    hooks.idle = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_waiting && m_running && m_asked == Asked::Nothing) {
                    m_waiting = false;
                    proceed();
                }
            },
            Qt::QueuedConnection);
    };
    qsizetype left = 0;
    for (qsizetype i = m_index; i < m_steps.size(); ++i)
        left += !m_steps[i].file.isEmpty() && m_stepState[i] == 0 && sends(reasonFor(i)) ? 1 : 0;
    // The main connection keeps one file of its own.
    const int count = int(std::min<qsizetype>(m_connections - 1, left - 1));
    if (count <= 0)
        return;
    m_extra = std::make_unique<ExtraConnections>(std::move(hooks));
    m_extra->open(count, !m_steps.isEmpty() && m_steps.first().kind == UploadStep::Kind::ChangeDirectory
                             ? std::optional<QByteArray>(m_steps.first().directory)
                             : std::nullopt);
}

// Extra connections take files from the end of the list, the main one from the start.
std::optional<qsizetype> Uploader::takeForExtra()
{
    if (!m_running)
        return std::nullopt;
    for (qsizetype i = m_steps.size() - 1; i > m_index; --i) {
        if (m_steps[i].file.isEmpty() || m_stepState[i] != 0)
            continue;
        const UploadReason reason = reasonFor(i);
        if (!sends(reason))
            continue; // the main connection passes it over as unchanged
        m_stepState[i] = 1;
        if (!m_steps[i].status.isEmpty())
            emit progress({WindowServices::Stage::Upload, m_steps[i].status, int(i), int(m_steps.size())});
        return i;
    }
    return std::nullopt;
}

void Uploader::sentByExtra(qsizetype step, const FtpJobResult &sent, const QString &location)
{
    m_stepState[step] = 2;
    ++m_tally.sent;
    recordSent(step, sent, location);
    if (m_steps[step].counts())
        emit advanced();
}
