#pragma once
// A real FTP server for tests: Debian's pyftpdlib on 127.0.0.1 (tests/scripts/ftp_server.py),
// serving a fresh folder for one user, plain or with TLS. It logs what the client did,
// so tests can see which commands reached it.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <ostream>

class QProcess;

// Tests that need an event loop (queued signals, timers) call this first (it lives
// beside the HTTP test server).
void ensureCoreApplication();
// Runs the event loop until done() holds or the time is up; returns done().
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 20000);

struct TestCertificate {
    QString certFile, keyFile;
};
// A self-signed certificate made with openssl in folder. subject as "/CN=..."; san as
// for -addext "subjectAltName=..." (empty: none).
TestCertificate makeTestCertificate(const QString &folder, const QString &name, const QString &subject,
                                    const QString &san);

class TestFtpServer
{
public:
    enum class Tls { None, Explicit, Implicit };
    struct Options {
        QString user = QStringLiteral("keeper");
        QString password = QStringLiteral("Pa55-word!x");
        Tls tls = Tls::None;
        TestCertificate certificate;
        int port = 0;              // 0: a free port
        bool echoPassword = false; // a wrong password is repeated in the 530 reply
        bool echoUpper = false;    // ... in capitals
        QString perm;              // the user's rights as pyftpdlib spells them; empty: all
    };

    TestFtpServer();
    ~TestFtpServer();
    TestFtpServer(const TestFtpServer &) = delete;
    TestFtpServer &operator=(const TestFtpServer &) = delete;

    // Starts the server (again: the same folder, a fresh log); false (with the reason in error()) when it does not come up.
    bool start(const Options &options);
    void stop();

    int port() const { return m_port; }
    const Options &options() const { return m_options; }
    QString error() const { return m_error; }
    // The folder the user logs in to.
    QString root() const;
    // "CONNECT", "CMD <verb> [arg]" (never the password), "RECEIVED <path>" (a file
    // written, under its temporary name) and "STORED <path>" (a file renamed into place)
    // lines, as far as the server has written them.
    QStringList events() const;
    // The log once done() holds for it, or as it stands when the time is up: the server
    // may log a little after its reply reached the client.
    QStringList waitForEvents(const std::function<bool(const QStringList &)> &done, int timeoutMs = 10000) const;
    QStringList commands(const QString &verb) const;
    // The files renamed into place, in order, relative to the root, once at least
    // `expected` of them are logged (or the time is up).
    QStringList stored(qsizetype expected = 0) const;
    // While set, every write is refused ("550 Not enough privileges.").
    void setWritesDenied(bool denied);
    enum class Fault { NoRenameOver, DropAfter, ShortStore, RefuseRenameTo, Stor421, OneConnection };
    // Switches a fault on (for DropAfter, past `bytes` of an upload; for RefuseRenameTo,
    // onto the file `name`) or off.
    void setFault(Fault fault, bool on, qint64 bytes = 0, const QString &name = {});

private:
    Options m_options;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_error;
};

inline void PrintTo(TestFtpServer::Tls tls, std::ostream *os)
{
    *os << (tls == TestFtpServer::Tls::None       ? "plain"
            : tls == TestFtpServer::Tls::Explicit ? "explicit TLS"
                                                  : "implicit TLS");
}
