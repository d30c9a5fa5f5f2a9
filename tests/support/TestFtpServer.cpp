/*
 * Runs a Python FTP server as a child process and steers and watches it through files in one
 * temporary folder. A start passes the options as arguments and waits for the port line on the
 * child's output; closing its input ends it. Flag files switch refusals and faults on and off
 * while it runs, and the server's log file is read back afresh for each query and filtered by line
 * prefix. The folder outlives a stop, so a later start finds the same uploads and flags, but an
 * empty log.
 */
#include "TestFtpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // processEvents() returns as soon as nothing is pending, so the short sleep keeps this loop
    // from taking a whole core while it waits.
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    // Asked once more, so a condition met during the last round counts even when the time ran out
    // in it.
    return done();
}

TestCertificate makeTestCertificate(const QString &folder, const QString &name, const QString &subject,
                                    const QString &san)
{
    TestCertificate c{QDir(folder).filePath(name + QStringLiteral("-cert.pem")),
                      QDir(folder).filePath(name + QStringLiteral("-key.pem"))};
    // The key is left unencrypted (-nodes), so it loads without a passphrase. The certificate is
    // valid for two days: make it during the test run, don't store it.
    QStringList args{QStringLiteral("req"),
                     QStringLiteral("-x509"),
                     QStringLiteral("-newkey"),
                     QStringLiteral("rsa:2048"),
                     QStringLiteral("-nodes"),
                     QStringLiteral("-keyout"),
                     c.keyFile,
                     QStringLiteral("-out"),
                     c.certFile,
                     QStringLiteral("-days"),
                     QStringLiteral("2"),
                     QStringLiteral("-subj"),
                     subject};
    if (!san.isEmpty())
        args << QStringLiteral("-addext") << QStringLiteral("subjectAltName=") + san;
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), args);
    openssl.waitForFinished(30000);
    return c;
}

TestFtpServer::TestFtpServer()
{
    // The user's folder is a subfolder, which keeps the log, the flag files and server.err out of
    // what the client can list or overwrite.
    QDir(m_dir.path()).mkpath(QStringLiteral("root"));
}

TestFtpServer::~TestFtpServer()
{
    stop();
}

QString TestFtpServer::root() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("root"));
}

bool TestFtpServer::start(const Options &options)
{
    // Ends a server from an earlier start before its log is removed below. Flag files stay, so a
    // fault set before a start or left from the last one is still set.
    stop();
    m_options = options;
    QFile::remove(QDir(m_dir.path()).filePath(QStringLiteral("events.log"))); // each start logs afresh
    const QString tls = options.tls == Tls::None       ? QStringLiteral("none")
                        : options.tls == Tls::Explicit ? QStringLiteral("explicit")
                                                       : QStringLiteral("implicit");
    QStringList args{QStringLiteral(QUORVANE_TEST_SCRIPTS "/ftp_server.py"),
                     QStringLiteral("--root"),
                     root(),
                     QStringLiteral("--user"),
                     options.user,
                     QStringLiteral("--password"),
                     options.password,
                     QStringLiteral("--port"),
                     QString::number(options.port),
                     QStringLiteral("--tls"),
                     tls,
                     QStringLiteral("--log"),
                     QDir(m_dir.path()).filePath(QStringLiteral("events.log")),
                     QStringLiteral("--deny-writes-flag"),
                     QDir(m_dir.path()).filePath(QStringLiteral("deny")),
                     QStringLiteral("--flags"),
                     m_dir.path()};
    if (options.echoPassword)
        args << QStringLiteral("--echo-password");
    if (options.echoUpper)
        args << QStringLiteral("--echo-upper");
    if (!options.perm.isEmpty())
        args << QStringLiteral("--perm") << options.perm;
    if (options.tls != Tls::None)
        args << QStringLiteral("--cert") << options.certificate.certFile << QStringLiteral("--key")
             << options.certificate.keyFile;
    m_process = std::make_unique<QProcess>();
    // The server's own chatter goes to a file: an unread pipe would fill and stall it.
    m_process->setStandardErrorFile(QDir(m_dir.path()).filePath(QStringLiteral("server.err")));
    m_process->start(QStringLiteral("/usr/bin/python3"), args);
    QDeadlineTimer deadline(15000);
    QByteArray out;
    // The line may come in pieces, so output is gathered until a line end. A child that exits
    // early ends the loop too, and the failure is reported without waiting out the 15 seconds.
    while (!out.contains('\n') && !deadline.hasExpired() && m_process->state() != QProcess::NotRunning) {
        m_process->waitForReadyRead(100);
        out += m_process->readAllStandardOutput();
    }
    if (!out.startsWith("PORT ")) {
        QFile err(QDir(m_dir.path()).filePath(QStringLiteral("server.err")));
        err.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("the FTP server did not start: ") + QString::fromUtf8(err.readAll());
        stop();
        return false;
    }
    // "PORT 40123" and its line end become 40123: five characters are cut, the line end is
    // trimmed.
    m_port = out.mid(5).trimmed().toInt();
    return true;
}

void TestFtpServer::stop()
{
    // Nothing runs before the first start or after an earlier stop, so the destructor can call
    // this in either state.
    if (!m_process)
        return;
    m_process->closeWriteChannel(); // the server ends when its input closes
    // A server that ignores the closed input for three seconds is killed; the second wait lets the
    // process end before its QProcess is destroyed.
    if (!m_process->waitForFinished(3000)) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
    m_process.reset();
}

QStringList TestFtpServer::events() const
{
    QFile log(QDir(m_dir.path()).filePath(QStringLiteral("events.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList TestFtpServer::waitForEvents(const std::function<bool(const QStringList &)> &done, int timeoutMs) const
{
    // Polls by sleeping, without running the event loop: a client living on this thread makes no
    // progress meanwhile. Let its work finish first, or use waitUntil().
    QStringList now = events();
    QDeadlineTimer deadline(timeoutMs);
    while (!done(now) && !deadline.hasExpired()) {
        QThread::msleep(5);
        now = events();
    }
    return now;
}

QStringList TestFtpServer::stored(qsizetype expected) const
{
    const auto storedIn = [](const QStringList &events) {
        QStringList out;
        for (const QString &e : events)
            if (e.startsWith(QLatin1String("STORED ")))
                out << e.mid(7);
        return out;
    };
    // With expected 0 the condition holds at once, so the log is read a single time and returned
    // as it stands. "STORED a/b.html" gives "a/b.html".
    return storedIn(waitForEvents([&](const QStringList &e) { return storedIn(e).size() >= expected; }));
}

void TestFtpServer::setFault(Fault fault, bool on, qint64 bytes, const QString &name)
{
    // Stor421 is the fall-through, so a new Fault needs a branch of its own here or it would
    // switch that one.
    const char *flagName = fault == Fault::NoRenameOver     ? "no-rename-over"
                           : fault == Fault::DropAfter      ? "drop-after"
                           : fault == Fault::ShortStore     ? "short-store"
                           : fault == Fault::RefuseRenameTo ? "refuse-rename-to"
                           : fault == Fault::OneConnection  ? "one-connection"
                                                            : "stor-421";
    // The file's presence is the switch and its content the parameter: DropAfter with 5000 bytes
    // writes "5000", RefuseRenameTo the file name, the others "1". The QFile closes on return, so
    // the content is on file before the test goes on.
    QFile flag(QDir(m_dir.path()).filePath(QLatin1String(flagName)));
    if (on) {
        flag.open(QIODevice::WriteOnly);
        flag.write(fault == Fault::DropAfter        ? QByteArray::number(bytes)
                   : fault == Fault::RefuseRenameTo ? name.toUtf8()
                                                    : QByteArray("1"));
    } else {
        flag.remove();
    }
}

QStringList TestFtpServer::commands(const QString &verb) const
{
    QStringList out;
    // The verb must be the whole word: STOR matches "CMD STOR a.txt", returned as "STOR a.txt",
    // but no longer verb that begins with the same letters.
    for (const QString &e : events())
        if (e == QStringLiteral("CMD ") + verb || e.startsWith(QStringLiteral("CMD ") + verb + QLatin1Char(' ')))
            out << e.mid(4);
    return out;
}

void TestFtpServer::setWritesDenied(bool denied)
{
    QFile flag(QDir(m_dir.path()).filePath(QStringLiteral("deny")));
    if (denied) {
        flag.open(QIODevice::WriteOnly);
    } else {
        flag.remove();
    }
}
