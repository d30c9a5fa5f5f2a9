#pragma once
// A window open on a working folder answers a second start on the same folder: the second
// start asks it to come to the front instead of only saying that the folder is in use.
// The channel is a local socket in the user's own runtime folder (0700), named after the
// folder's path, so only the same user on the same machine reaches it.
#include <QObject>
#include <QString>

class QLocalServer;

class WindowChannel : public QObject
{
    Q_OBJECT
public:
    explicit WindowChannel(const QString &workingFolder, QObject *parent = nullptr);
    ~WindowChannel() override;

    // Starts answering (the window holds the folder's lock, so a socket left by a copy
    // that crashed is stale and replaced). False, with error() set, when it cannot.
    bool listen();
    QString error() const { return m_error; }

    // Asks the window open on the folder to come to the front; true when one answered
    // within the time given.
    bool askToRaise(int timeoutMs = 2000) const;

    // The socket's path.
    const QString &name() const { return m_name; }

Q_SIGNALS:
    void raiseRequested();

private:
    QString m_name;
    QString m_error;
    QLocalServer *m_server = nullptr;
};
