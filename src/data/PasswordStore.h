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

    using Done = std::function<void(const PasswordResult &)>;

    // Each job returns at once; `done` is called once, from the event loop, when the
    // store answers or the time-out passes (Unavailable), and never once `context` is
    // destroyed. No store on the desktop also gives Unavailable.
    void read(const QString &key, const QObject *context, Done done);
    void write(const QString &key, const QString &password, const QObject *context, Done done);
    // Removes the entry; an entry that is not there is removed already (Ok).
    void remove(const QString &key, const QObject *context, Done done);

    // The key under which a working folder's password is kept.
    static QString keyFor(const QString &workingFolder);

private:
    int m_timeoutMs;
};
