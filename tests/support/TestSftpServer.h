#pragma once
// A real SFTP server for tests: Debian's OpenSSH sshd on 127.0.0.1 and a free port,
// run by the test with its own host key, serving a fresh folder (the login directory)
// to the key in its authorized_keys. Beside it a
// client folder stands in for ~/.ssh: a key pair and, on request, known_hosts.
#include <QString>
#include <QTemporaryDir>
#include <memory>

class QProcess;

class TestSftpServer
{
public:
    TestSftpServer();
    ~TestSftpServer();
    TestSftpServer(const TestSftpServer &) = delete;
    TestSftpServer &operator=(const TestSftpServer &) = delete;

    // Starts sshd; false (with the reason in error()) when it does not come up.
    bool start();
    void stop();

    int port() const { return m_port; }
    QString error() const { return m_error; }
    QString serverText() const { return QStringLiteral("sftp://127.0.0.1:%1").arg(m_port); }
    // The folder the client logs in to.
    QString root() const;
    // The client's stand-in for ~/.ssh, holding id_ed25519 (authorized by the server).
    QString clientFolder() const;
    QString knownHostsFile() const;
    // Writes known_hosts with the server's own key, or with another key (as after the
    // server's key was replaced, or by someone in the middle).
    void writeKnownHosts(bool rightKey);
    // The SHA-256 fingerprint of the server's host key, as ssh-keygen -l shows it.
    QString hostKeyFingerprint() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_error;
};
