// FTP with TLS (explicit "ftpes://" and implicit "ftps://") against a real server with
// certificates made for the test: the operator's question, pinning, a changed
// certificate, and that no password leaves before the certificate is accepted.
#include "net/FtpClient.h"
#include "support/ScriptedServices.h"
#include "support/StageRoutes.h"
#include "support/TestFtpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Tls = TestFtpServer::Tls;
using Answer = WindowServices::Answer;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// SHA-256 of the certificate's DER bytes, as the operator is shown it.
QByteArray fingerprintOf(const TestCertificate &c)
{
    QByteArray base64;
    for (const QByteArray &line : readAll(c.certFile).split('\n'))
        if (!line.startsWith("-----"))
            base64 += line.trimmed();
    return QCryptographicHash::hash(QByteArray::fromBase64(base64), QCryptographicHash::Sha256).toHex(':').toUpper();
}

struct Certificates {
    QTemporaryDir dir;
    TestCertificate good, replaced, elsewhere;
    Certificates()
    {
        const QString ip = QStringLiteral("IP:127.0.0.1,DNS:localhost");
        good = makeTestCertificate(dir.path(), QStringLiteral("good"), QStringLiteral("/CN=127.0.0.1"), ip);
        replaced = makeTestCertificate(dir.path(), QStringLiteral("replaced"), QStringLiteral("/CN=127.0.0.1"), ip);
        elsewhere = makeTestCertificate(dir.path(), QStringLiteral("elsewhere"),
                                        QStringLiteral("/CN=elsewhere.example"), QString());
    }
};

const Certificates &certificates()
{
    static const Certificates made;
    return made;
}

class FtpTlsTest : public ::testing::TestWithParam<Tls>
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("upload")));
        QFile page(QDir(work.path()).filePath(QStringLiteral("upload/tavro.htm")));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(content);
    }

    void startServer(const TestCertificate &cert, int port = 0)
    {
        TestFtpServer::Options o;
        o.tls = GetParam();
        o.certificate = cert;
        o.port = port;
        ASSERT_TRUE(server.start(o)) << server.error().toStdString();
    }

    QString serverText() const
    {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(GetParam() == Tls::Explicit ? QStringLiteral("ftpes") : QStringLiteral("ftps"))
            .arg(server.port());
    }

    // Sends tavro.htm under each name in turn (by default its own); returns the first
    // failure's description, "" when all succeed.
    QString upload(const QString &caFile = {}, const QList<QByteArray> &remoteNames = {"tavro.htm"})
    {
        FtpClient client(work.path());
        routeQuestions(client, ui);
        EXPECT_EQ(client.setURL(serverText().toUtf8()), QString());
        client.setUserName(server.options().user.toUtf8());
        client.setPassword(server.options().password.toUtf8());
        if (!caFile.isEmpty())
            client.setCertificateAuthorities(caFile);
        bool done = false, ok = false;
        QString description;
        QObject::connect(&client, &FtpClient::finished, [&](bool o, const QString &d) {
            done = true;
            ok = o;
            description = d;
        });
        for (const QByteArray &remoteName : remoteNames) {
            done = false;
            EXPECT_EQ(client.send("tavro.htm", remoteName), QString());
            EXPECT_TRUE(waitUntil([&] { return done; }));
            EXPECT_EQ(ok, description.isEmpty());
            if (!ok)
                break;
        }
        EXPECT_FALSE(description.contains(server.options().password));
        return description;
    }

    QString arrived() const { return QDir(server.root()).filePath(QStringLiteral("tavro.htm")); }
    QString trustFile() const { return QDir(work.path()).filePath(QStringLiteral("trusted-certificates.txt")); }
    bool passwordSent() const
    {
        return !server.commands(QStringLiteral("PASS")).isEmpty() || !server.commands(QStringLiteral("USER")).isEmpty();
    }

    const QByteArray content = QByteArray("<html>\r\n\x01\xff\x80</html>\r\n", 20);
    QTemporaryDir work;
    ScriptedServices ui;
    TestFtpServer server;
};

TEST_P(FtpTlsTest, UntrustedCertificateDeclinedSendsNothingNotEvenThePassword)
{
    startServer(certificates().good);
    ui.answers = {Answer::No};
    EXPECT_EQ(upload(), QStringLiteral("The certificate of the FTP server 127.0.0.1:%1 was not accepted, so nothing "
                                       "was sent.")
                            .arg(server.port()));
    ASSERT_EQ(ui.boxes.size(), 1);
    const ScriptedServices::Box &box = ui.boxes[0];
    EXPECT_EQ(box.title, QStringLiteral("Untrusted Certificate"));
    EXPECT_EQ(box.icon, WindowServices::Icon::Question);
    EXPECT_EQ(box.buttons, WindowServices::Buttons::YesNo);
    EXPECT_EQ(box.topic, WindowServices::Topic::Certificate);
    EXPECT_TRUE(box.text.contains(QString::fromLatin1(fingerprintOf(certificates().good)))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QLatin1String("Subject: CN=127.0.0.1")));
    EXPECT_TRUE(box.text.contains(QLatin1String("Valid from 20")));
    EXPECT_TRUE(box.text.contains(QLatin1String("self-signed"))) << box.text.toStdString();
    EXPECT_FALSE(passwordSent()) << server.events().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFile::exists(arrived()));
    EXPECT_FALSE(QFile::exists(trustFile()));
}

TEST_P(FtpTlsTest, TrustedCertificateIsRememberedAndAcceptedSilentlyNextTime)
{
    startServer(certificates().good);
    ui.answers = {Answer::Yes};
    EXPECT_EQ(upload(), QString());
    EXPECT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(readAll(arrived()), content);
    EXPECT_EQ(readAll(trustFile()), QStringLiteral("127.0.0.1:%1 ").arg(server.port()).toLatin1()
                                        + fingerprintOf(certificates().good) + "\r\n");

    QFile::remove(arrived());
    server.stop();
    startServer(certificates().good, server.port());
    EXPECT_EQ(upload({}, {"tavro.htm", "copy.htm"}), QString());
    EXPECT_EQ(ui.boxes.size(), 1); // no second question
    EXPECT_EQ(readAll(arrived()), content);
    EXPECT_EQ(readAll(QDir(server.root()).filePath(QStringLiteral("copy.htm"))), content);
    EXPECT_EQ(server.events().count(QStringLiteral("CONNECT")), 1); // one TLS connection for both
}

TEST_P(FtpTlsTest, ChangedCertificateOfATrustedServerIsRefusedWithoutAsking)
{
    startServer(certificates().good);
    ui.answers = {Answer::Yes};
    ASSERT_EQ(upload(), QString());
    const int port = server.port();
    server.stop();
    startServer(certificates().replaced, port);

    const QString description = upload();
    EXPECT_TRUE(description.startsWith(
        QStringLiteral("The certificate of the FTP server 127.0.0.1:%1 has changed since it was trusted").arg(port)))
        << description.toStdString();
    EXPECT_TRUE(description.contains(QString::fromLatin1(fingerprintOf(certificates().replaced))));
    EXPECT_EQ(ui.boxes.size(), 1);
    EXPECT_FALSE(passwordSent());
    EXPECT_TRUE(readAll(trustFile()).contains(fingerprintOf(certificates().good)));
}

TEST_P(FtpTlsTest, CertificateFromATrustedAuthorityNeedsNoQuestionUnlessItNamesAnotherServer)
{
    startServer(certificates().good);
    EXPECT_EQ(upload(certificates().good.certFile), QString());
    EXPECT_EQ(ui.boxes.size(), 0);
    EXPECT_EQ(readAll(arrived()), content);
    server.stop();

    startServer(certificates().elsewhere);
    ui.answers = {Answer::No};
    EXPECT_FALSE(upload(certificates().elsewhere.certFile).isEmpty());
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].text.contains(QLatin1String("CN=elsewhere.example")));
    EXPECT_TRUE(ui.boxes[0].text.contains(QLatin1String("mismatch"))) << ui.boxes[0].text.toStdString();
    EXPECT_FALSE(passwordSent());
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpTlsTest, ::testing::Values(Tls::Explicit, Tls::Implicit),
                         [](const auto &mode) { return mode.param == Tls::Explicit ? "Explicit" : "Implicit"; });

TEST(FtpTlsRequired, ServerWithoutTlsIsRefusedBeforeTheLogIn)
{
    ensureCoreApplication();
    QTemporaryDir work;
    QDir(work.path()).mkpath(QStringLiteral("upload"));
    TestFtpServer server;
    ASSERT_TRUE(server.start({}));
    ScriptedServices ui;
    FtpClient client(work.path());
    routeQuestions(client, ui);
    ASSERT_EQ(client.setURL(QStringLiteral("ftpes://127.0.0.1:%1").arg(server.port()).toUtf8()), QString());
    client.setUserName("keeper");
    client.setPassword(server.options().password.toUtf8());
    QString description;
    bool done = false;
    QObject::connect(&client, &FtpClient::finished, [&](bool, const QString &d) {
        done = true;
        description = d;
    });
    ASSERT_EQ(client.changeDirectory(""), QString());
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(description.startsWith(QLatin1String("The FTP server 127.0.0.1:")));
    EXPECT_TRUE(description.contains(QLatin1String("does not offer an encrypted connection")))
        << description.toStdString();
    EXPECT_TRUE(server.commands(QStringLiteral("USER")).isEmpty());
    EXPECT_TRUE(server.commands(QStringLiteral("PASS")).isEmpty());
}

} // namespace
