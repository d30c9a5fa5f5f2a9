// Pages over https: fetched from a server whose certificate the system trusts, refused
// from one it does not (a self-signed certificate), never fetched unchecked.
#include "net/DownloadService.h"
#include "support/TestHttpServer.h"

#include <QEventLoop>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

namespace {

// A one-page https server on 127.0.0.1 with a fresh self-signed certificate.
class HttpsServer
{
public:
    // Each failure returns early and leaves the server not listening, so a test must ask ready()
    // before it uses url().
    HttpsServer()
    {
        const QString key = m_dir.filePath(QStringLiteral("key.pem")),
                      cert = m_dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        // -nodes leaves the key without a passphrase, so QSslKey can read it below. The
        // subjectAltName entry carries the IP address that url() uses, which the client compares
        // with the host.
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
                       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        // waitForFinished is false also when openssl could not be started, so a machine without it
        // ends here.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return;
        QFile k(key), c(cert);
        if (!k.open(QIODevice::ReadOnly) || !c.open(QIODevice::ReadOnly))
            return;
        certificate = QSslCertificate(c.readAll());
        certificateFile = cert;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(certificate);
        conf.setPrivateKey(QSslKey(k.readAll(), QSsl::Rsa));
        // The server asks the client for no certificate; the check under test is the client's.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(conf);
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, &m_server, [this] {
            // One signal may stand for several connections, so the queue is drained until it
            // returns null.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    // Content-Length 11 is the length of "secure page". disconnectFromHost closes
                    // only after the written bytes have gone out.
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\nsecure page");
                    s->disconnectFromHost();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool ready() const { return m_server.isListening() && !certificate.isNull(); }
    QByteArray url() const { return "https://127.0.0.1:" + QByteArray::number(m_server.serverPort()) + "/page"; }

    QSslCertificate certificate;
    QString certificateFile;

private:
    // Holds the key and certificate files; it lasts as long as the server object, so
    // certificateFile stays readable for setCaFile.
    QTemporaryDir m_dir;
    QSslServer m_server;
};

// Runs an event loop until the reply reports its result. An empty optional means that 20 seconds
// passed without one. The connection must be made before the signal comes, so reply has to be
// fresh from fetch.
std::optional<FetchResult> await(DownloadReply *reply)
{
    std::optional<FetchResult> got;
    QEventLoop loop;
    QObject::connect(reply, &DownloadReply::finished, &loop, [&](const FetchResult &r) {
        got = r;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    return got;
}

} // namespace

TEST(HttpsDownload, CertificateIsChecked)
{
    ensureCoreApplication();
    HttpsServer server;
    ASSERT_TRUE(server.ready()) << "no test certificate (openssl) or no port";

    {
        DownloadService service;
        const std::optional<FetchResult> refused = await(service.fetch(server.url()));
        ASSERT_TRUE(refused);
        EXPECT_FALSE(refused->ok);
        EXPECT_TRUE(refused->body.isEmpty());
        EXPECT_TRUE(refused->error.contains(QLatin1String("certificate"), Qt::CaseInsensitive))
            << refused->error.toStdString();
    }

    // Once the certificate is trusted, as a real site's is, the page arrives.
    {
        DownloadService service;
        service.setCaFile(server.certificateFile);
        const std::optional<FetchResult> fetched = await(service.fetch(server.url()));
        ASSERT_TRUE(fetched);
        EXPECT_TRUE(fetched->ok) << fetched->error.toStdString();
        EXPECT_EQ(fetched->body, QByteArray("secure page"));
    }
}
