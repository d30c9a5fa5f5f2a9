/*
 * Runs the connection test behind a button: start() opens a progress box and starts the test with
 * the current settings, and onDone() closes the box and reports the result. The ConnectionTest is
 * made on first use and kept, while every run gets a new box that deletes itself when closed.
 */
#include "gui/ConnectionTestLink.h"

#include "run/ConnectionTest.h"
#include "run/WindowServices.h"
#include "state/AppState.h"

#include <QProgressDialog>
#include <QPushButton>

ConnectionTestLink::ConnectionTestLink(AppState &state, WindowServices &ui, QPushButton &button, QWidget *window,
                                       QObject *parent)
    : QObject(parent), m_state(state), m_ui(ui), m_window(window)
{
    connect(&button, &QPushButton::clicked, this, &ConnectionTestLink::start);
}

ConnectionTestLink::~ConnectionTestLink()
{
    if (m_test)
        m_test->cancel();
    // The box is a child of m_window, not of this object, so it could outlive it.
    delete m_progress;
}

void ConnectionTestLink::start()
{
    if (m_test && m_test->running())
        return;
    if (!m_test) {
        m_test = new ConnectionTest(m_state.workspace().folder(), m_ui, this);
        // Queued, so onDone() runs from the event loop, after the code that emitted done has
        // returned.
        connect(m_test, &ConnectionTest::done, this, &ConnectionTestLink::onDone, Qt::QueuedConnection);
    }
    auto *progress = new QProgressDialog(
        QStringLiteral("Testing the connection to %1...").arg(toDisplay(m_state.settings().Server).trimmed()),
        QStringLiteral("Cancel"), 0, 0, m_window);
    progress->setObjectName(QStringLiteral("dlgTestConnection"));
    progress->setWindowTitle(QStringLiteral("Test Connection"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    connect(progress, &QProgressDialog::canceled, this, [this] {
        if (m_test)
            m_test->cancel();
        if (m_progress)
            m_progress->close();
    });
    // Set before the test starts, so that the cancel and done handlers find this run's box.
    m_progress = progress;
    progress->open();
    m_test->start(m_state.settings());
}

void ConnectionTestLink::onDone(bool ok, const QString &report)
{
    if (m_progress) {
        m_progress->blockSignals(true); // closing is not a cancel
        m_progress->close();
    }
    m_ui.tell({WindowServices::Topic::Notice, ok ? report : QStringLiteral("The connection test failed: ") + report,
               QStringLiteral("Test Connection"), ok ? WindowServices::Icon::Information : WindowServices::Icon::Error,
               WindowServices::Buttons::Ok});
}
