#pragma once
// The FTP password in the desktop's credential store (Secret Service via QtKeychain).
// Jobs are asynchronous and end within a time-out: a store that opens a prompt
// nobody answers must not hold the program.
#include <QObject>
#include <QString>
#include <functional>

struct PasswordResult {
    enum Status { Ok, NotFound, Unavailable, Failed };
    Status status = Failed;
    QString password; // Ok only
    QString error;    // the store's reason, for the operator
};

class PasswordStore : public QObject
{
    Q_OBJECT
public:
    // The service name under which every working folder's password is kept.
    static constexpr const char *ServiceName = "quorvane-updater";

    explicit PasswordStore(QObject *parent = nullptr, int timeoutMs = 10000);

    // `done` is called once, from the event loop, when the store answers or the
    // time-out passes (Unavailable). No store on the desktop also gives Unavailable.
    void read(const QString &key, std::function<void(const PasswordResult &)> done);
    void write(const QString &key, const QString &password, std::function<void(const PasswordResult &)> done);
    // Removes the entry; an entry that is not there is removed already (Ok).
    void remove(const QString &key, std::function<void(const PasswordResult &)> done);
    // For callers without a window (the command-line runner): waits for the job.
    PasswordResult readBlocking(const QString &key);

    // The key under which a working folder's password is kept.
    static QString keyFor(const QString &workingFolder);

private:
    int m_timeoutMs;
};
