/*
 * Tries out the connection settings as a short chain of client jobs driven by signals. start()
 * makes the client and begins with a directory change or, without one, the listing; onFinished()
 * follows a directory change with the listing, and end() reports the outcome. m_running guards
 * against signals and answers that come after the test is over, and m_listing tells which of the
 * two jobs a finished signal belongs to.
 */
#include "run/ConnectionTest.h"

#include "net/FtpClient.h"
#include "run/FtpClientFactory.h"
#include "run/RunQuestions.h"
#include "run/WindowServices.h"

namespace {
QString protocolText(const FtpEndpoint &e)
{
    switch (e.security) {
        case FtpEndpoint::Security::Plain: return QStringLiteral("FTP, not encrypted");
        case FtpEndpoint::Security::ExplicitTls: return QStringLiteral("FTP with TLS (ftpes://)");
        case FtpEndpoint::Security::ImplicitTls: return QStringLiteral("FTP over TLS from the first byte (ftps://)");
        case FtpEndpoint::Security::Ssh: return QStringLiteral("SFTP over SSH");
    }
    return {};
}
} // namespace

ConnectionTest::ConnectionTest(const QString &workingFolder, WindowServices &ui, QObject *parent)
    : QObject(parent), m_folder(workingFolder), m_ui(ui)
{ }

ConnectionTest::~ConnectionTest()
{
    // The client may be the sender whose signal led here: never deleted on the spot.
    if (m_client) {
        m_client->abort();
        m_client->deleteLater();
    }
}

void ConnectionTest::start(const Settings &settings)
{
    // A second start during a test is ignored, so m_settings and m_client stay those of the test
    // under way.
    if (m_running)
        return;
    m_settings = settings;
    m_running = true;
    m_listing = false;
    // The client of an earlier test goes by deleteLater because a receiver of done() may call
    // start() while that client's finished signal is still being delivered.
    if (m_client)
        m_client->deleteLater();
    // A text left in refused, by the set-up or by a job call, means that no finished signal is
    // waited for: the test ends at the bottom of this method.
    QString refused;
    m_client = makeFtpClient(m_folder, settings, m_options, refused); // not a child: see the destructor
    connect(m_client, &FtpClient::finished, this, &ConnectionTest::onFinished);
    // A certificate or host key to accept: asked as in a run. The answer goes back on a
    // later turn of the event loop, even when the front end answers at once.
    connect(m_client, &FtpClient::trustAsked, this, [this](const TrustRequest &request) {
        m_ui.ask(TrustQuestion(request), this, [this](WindowServices::Answer a) {
            QMetaObject::invokeMethod(
                this,
                [this, a] {
                    // By the time this queued call runs the test may have been cancelled or the
                    // client deleted; the QPointer is null in the latter case.
                    if (m_running && m_client)
                        m_client->decide(a == WindowServices::Answer::Yes);
                },
                Qt::QueuedConnection);
        });
    });
    if (refused.isEmpty()) {
        if (settings.Directory == 1) {
            refused = m_client->changeDirectory(settings.DirectoryText);
        } else {
            m_listing = true;
            refused = m_client->list();
        }
    }
    if (!refused.isEmpty())
        end(false, refused);
}

void ConnectionTest::onFinished(bool ok, const QString &description)
{
    if (!m_running)
        return;
    if (!ok) {
        end(false, description);
        return;
    }
    // A successful listing is the end of the chain. Otherwise the directory change has just
    // succeeded and the listing is still to come.
    if (m_listing) {
        end(true, successReport());
        return;
    }
    m_listing = true;
    const QString refused = m_client->list();
    if (!refused.isEmpty())
        end(false, refused);
}

// Called only after a successful listing, so lastResult() is the listing's and fileCount counts
// the files of the directory shown.
QString ConnectionTest::successReport() const
{
    const FtpJobResult &found = m_client->lastResult();
    const FtpEndpoint &e = m_client->endpoint();
    QStringList lines;
    lines << QStringLiteral("Logged in to %1 as %2.").arg(e.hostPort(), toDisplay(m_settings.Username));
    lines << QStringLiteral("Protocol: %1").arg(protocolText(e));
    if (!found.details.isEmpty())
        lines << found.details;
    const QString dir = m_client->directoryShown();
    lines << QStringLiteral("Directory: %1").arg(dir.isEmpty() ? QStringLiteral("the login directory") : dir);
    lines << QStringLiteral("Files there: %1").arg(found.fileCount);
    return lines.join(QLatin1Char('\n'));
}

void ConnectionTest::cancel()
{
    if (!m_running)
        return;
    // Cleared before abort(), so that a finished signal raised by the abort is dropped in
    // onFinished() and done() does not follow.
    m_running = false;
    if (m_client)
        m_client->abort();
}

void ConnectionTest::end(bool ok, const QString &report)
{
    // Cleared before the signal, so that a receiver of done() can start the next test from its
    // slot.
    m_running = false;
    emit done(ok, report); // last: a receiver may delete this test
}

#include "moc_ConnectionTest.cpp"
