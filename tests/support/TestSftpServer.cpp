/*
 * Runs OpenSSH's sshd as a child process inside a temporary folder. The constructor creates the
 * folders and keys once; start() picks a port, writes the configuration and waits until sshd
 * reports that it listens. Since every start picks a new port and known_hosts names the port,
 * writeKnownHosts() belongs after start().
 */
#include "TestSftpServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

namespace {
// Returns standard output and errors together, as far as they came within 30 s. The exit code is
// not passed on.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAll());
}

// Leaves the private key in file and the public one in file.pub. Old ones are removed first
// because ssh-keygen would ask before overwriting.
void keygen(const QString &file)
{
    QFile::remove(file);
    QFile::remove(file + QStringLiteral(".pub"));
    run(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                       QStringLiteral("-N"), QString(), QStringLiteral("-f"), file});
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}
} // namespace

// The order matters: the client folder must exist before its key is made, and that key before its
// public half can be copied to authorized_keys. other_key is never given to sshd; it serves as the
// wrong key in writeKnownHosts().
TestSftpServer::TestSftpServer()
{
    const QDir d(m_dir.path());
    d.mkpath(QStringLiteral("served"));
    d.mkpath(QStringLiteral("client"));
    keygen(d.filePath(QStringLiteral("host_key")));
    keygen(d.filePath(QStringLiteral("other_key")));
    keygen(QDir(clientFolder()).filePath(QStringLiteral("id_ed25519")));
    writeAll(d.filePath(QStringLiteral("authorized_keys")),
             readAll(QDir(clientFolder()).filePath(QStringLiteral("id_ed25519.pub"))));
}

TestSftpServer::~TestSftpServer()
{
    // Runs before the members are destroyed, so sshd is gone when its folder is removed.
    stop();
}

QString TestSftpServer::root() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("served"));
}
QString TestSftpServer::clientFolder() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("client"));
}
QString TestSftpServer::knownHostsFile() const
{
    return QDir(clientFolder()).filePath(QStringLiteral("known_hosts"));
}

// May be called again: the keys and the served folder stay, the port is chosen anew.
bool TestSftpServer::start()
{
    stop();
    if (!QFile::exists(QStringLiteral("/usr/sbin/sshd"))) {
        m_error = QStringLiteral("/usr/sbin/sshd is missing (package openssh-server)");
        return false;
    }
    QDir().mkpath(QStringLiteral("/run/sshd")); // sshd's privilege separation folder
    {
        // Port 0 lets the system choose a free port. The block closes the probe before sshd has to
        // bind that number.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
    }
    const QDir d(m_dir.path());
    // Leaves public keys as the way to log in. StrictModes is off because sshd would otherwise
    // check the owner and modes of the folders above authorized_keys. ForceCommand turns every
    // session into SFTP, beginning in root().
    const QByteArray config = "Port " + QByteArray::number(m_port) + "\nListenAddress 127.0.0.1\nHostKey "
                              + d.filePath(QStringLiteral("host_key")).toUtf8() + "\nPidFile "
                              + d.filePath(QStringLiteral("sshd.pid")).toUtf8() + "\nAuthorizedKeysFile "
                              + d.filePath(QStringLiteral("authorized_keys")).toUtf8()
                              + "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                                "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                                "Subsystem sftp internal-sftp\nForceCommand internal-sftp -d "
                              + root().toUtf8() + "\nLogLevel VERBOSE\n";
    writeAll(d.filePath(QStringLiteral("sshd_config")), config);
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // -D keeps sshd in the foreground, so the process held here is the server itself and stop()
    // reaches it. -e sends its log to standard error, which the loop below reads.
    m_process->start(
        QStringLiteral("/usr/sbin/sshd"),
        {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), d.filePath(QStringLiteral("sshd_config"))});
    QDeadlineTimer deadline(15000);
    QByteArray out;
    // Output is collected because the message may arrive in pieces. The loop also ends after 15 s
    // or when sshd exits, so the text is checked again afterwards.
    while (!out.contains("Server listening") && !deadline.hasExpired() && m_process->state() != QProcess::NotRunning) {
        m_process->waitForReadyRead(100);
        out += m_process->readAll();
    }
    if (!out.contains("Server listening")) {
        m_error = QStringLiteral("sshd did not start: ") + QString::fromUtf8(out);
        stop();
        return false;
    }
    return true;
}

// Asks sshd to end, and kills it if it is still there after 3 s. Does nothing when no process is
// held.
void TestSftpServer::stop()
{
    if (!m_process)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(3000)) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
    m_process.reset();
}

void TestSftpServer::writeKnownHosts(bool rightKey)
{
    const QList<QByteArray> pub =
        readAll(
            QDir(m_dir.path()).filePath(rightKey ? QStringLiteral("host_key.pub") : QStringLiteral("other_key.pub")))
            .trimmed()
            .split(' ');
    writeAll(knownHostsFile(),
             "[127.0.0.1]:" + QByteArray::number(m_port) + ' ' + pub.value(0) + ' ' + pub.value(1) + '\n');
}

// Fields count from 0, so field 1 is the "SHA256:" part. Reads the key file, so sshd need not be
// running.
QString TestSftpServer::hostKeyFingerprint() const
{
    // "256 SHA256:xxxx comment (ED25519)"
    return run(QStringLiteral("ssh-keygen"), {QStringLiteral("-l"), QStringLiteral("-f"),
                                              QDir(m_dir.path()).filePath(QStringLiteral("host_key.pub"))})
        .section(QLatin1Char(' '), 1, 1);
}
