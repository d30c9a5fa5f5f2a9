/*
 * Sends upload steps over several clients side by side. Each connection runs its own loop: next()
 * takes a step through the hooks and sends it, onFinished() reports it and calls next() again,
 * until no step is left or something fails and close() removes the connection. A step stays in
 * Connection::step from being taken until it is either reported sent or given back. close()
 * deletes the Connection, so a reference to one must not be used after close() or next().
 */
#include "run/ExtraConnections.h"

#include "net/FtpClient.h"

ExtraConnections::ExtraConnections(Hooks hooks, QObject *parent) : QObject(parent), m_hooks(std::move(hooks)) { }

ExtraConnections::~ExtraConnections()
{
    closeAll();
}

void ExtraConnections::open(int count, const std::optional<QByteArray> &directory)
{
    m_opened = true;
    for (int i = 0; i < count; ++i) {
        auto *c = new Connection;
        m_connections.append(c);
        c->client = m_hooks.makeClient(); // not a child: deleted later, like the main one
        connect(c->client, &FtpClient::finished, this, [this, c](bool ok, const QString &) { onFinished(*c, ok); });
        // A question (a certificate, a host key) is the main connection's to ask.
        connect(c->client, &FtpClient::trustAsked, this, [this, c] { close(*c); });
        if (!directory) {
            // With no directory to change into, the first finished signal already belongs to a
            // file.
            c->inDirectory = true;
            next(*c);
        } else if (!c->client->changeDirectory(*directory).isEmpty()) {
            close(*c);
        }
    }
}

int ExtraConnections::inFlight() const
{
    int n = 0;
    for (const Connection *c : m_connections)
        n += c->step ? 1 : 0;
    return n;
}

void ExtraConnections::next(Connection &c)
{
    c.step = m_hooks.take();
    if (!c.step) {
        close(c); // nothing left for it
        return;
    }
    const UploadStep &step = m_hooks.step(*c.step);
    if (!c.client->send(step.file, step.remoteName).isEmpty())
        close(c);
}

void ExtraConnections::onFinished(Connection &c, bool ok)
{
    if (!ok) {
        close(c);
        return;
    }
    if (!c.inDirectory) {
        c.inDirectory = true;
    } else if (c.step) {
        // The step is emptied before the hook runs, so inFlight() no longer counts it and a later
        // close() cannot give back a file that has been sent.
        const qsizetype step = *std::exchange(c.step, std::nullopt);
        m_hooks.sent(step, c.client->lastResult(), c.client->location());
    }
    // next() may delete c; from here on only members of this object are used.
    next(c);
    if (m_hooks.idle)
        m_hooks.idle();
}

void ExtraConnections::close(Connection &c)
{
    // Looks up the address alone, so a repeated close of a connection already removed ends here.
    // Removing it from the list before abort() covers a failure signalled during the abort.
    const qsizetype at = m_connections.indexOf(&c);
    if (at < 0)
        return;
    m_connections.removeAt(at);
    if (c.client) {
        c.client->abort();
        c.client->deleteLater(); // it may be emitting right now
    }
    if (c.step)
        m_hooks.giveBack(*c.step);
    delete &c;
    if (m_hooks.idle)
        m_hooks.idle();
}

void ExtraConnections::closeAll()
{
    // While the connections go, m_hooks is empty and idle is not called; the copy still gives back
    // the steps they held. The hooks are restored afterwards.
    const Hooks hooks = std::exchange(m_hooks, {});
    while (!m_connections.isEmpty()) {
        Connection *c = m_connections.takeLast();
        if (c->client) {
            c->client->abort();
            c->client->deleteLater();
        }
        if (c->step && hooks.giveBack)
            hooks.giveBack(*c->step);
        delete c;
    }
    m_hooks = hooks;
}
