#pragma once
// The upload's extra connections: opened once the main connection has sent a file,
// each takes the next file to send from the uploader and sends it. They never ask the
// operator anything and are never retried: one that fails (at its log-in, its
// directory, a file, or a question its client would ask) is closed, and the file it
// held goes back to the main connection, which asks about faults as ever.
#include "net/FtpJob.h"
#include "run/UploadPlan.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class FtpClient;

class ExtraConnections : public QObject
{
    Q_OBJECT
public:
    struct Hooks {
        std::function<FtpClient *()> makeClient;        // as the main connection's, owned by the caller
        std::function<std::optional<qsizetype>()> take; // the next step to send, marked taken
        std::function<const UploadStep &(qsizetype)> step;
        std::function<void(qsizetype, const FtpJobResult &, const QString &location)> sent;
        std::function<void(qsizetype)> giveBack; // the step goes back to the main connection
        std::function<void()> idle;              // a connection ended or a file arrived
    };

    explicit ExtraConnections(Hooks hooks, QObject *parent = nullptr);
    ~ExtraConnections() override;

    // Opens count connections; each first changes into the directory of the plan's
    // first step, when it is a change of directory.
    void open(int count, const std::optional<QByteArray> &directory);
    bool opened() const { return m_opened; }
    // Steps being sent by an extra connection now.
    int inFlight() const;
    // Stops them all at once; the files under way are given back.
    void closeAll();

private:
    struct Connection {
        QPointer<FtpClient> client;
        std::optional<qsizetype> step;
        bool inDirectory = false;
    };
    void next(Connection &c);
    void onFinished(Connection &c, bool ok);
    void close(Connection &c);

    Hooks m_hooks;
    QList<Connection *> m_connections;
    bool m_opened = false;
};
