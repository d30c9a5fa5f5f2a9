// The FTP client against a real FTP server on 127.0.0.1.
#include "net/FtpClient.h"
#include "support/ScriptedServices.h"
#include "support/StageRoutes.h"
#include "support/TestFtpServer.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    bool finished = false;
    bool ok = false;
    QString description; // or why the command was refused before it started
    bool refused = false;
};

// Starts one command and waits for its outcome.
Outcome run(FtpClient &client, const std::function<QString(FtpClient &)> &start, const QByteArray &what)
{
    Outcome o;
    const auto c = QObject::connect(&client, &FtpClient::finished, [&o](bool ok, const QString &d) {
        o.finished = true;
        o.ok = ok;
        o.description = d;
    });
    o.description = start(client);
    o.refused = !o.description.isEmpty();
    if (!o.refused) {
        EXPECT_TRUE(waitUntil([&] { return o.finished; })) << what.constData();
    }
    EXPECT_FALSE(client.StillExecuting());
    QObject::disconnect(c);
    return o;
}

Outcome cd(FtpClient &client, const QByteArray &dir)
{
    return run(
        client, [&](FtpClient &c) { return c.changeDirectory(dir); }, "cd " + dir);
}

Outcome put(FtpClient &client, const QByteArray &name, const QByteArray &remote)
{
    return run(
        client, [&](FtpClient &c) { return c.send(name, remote); }, "send " + name + " as " + remote);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort(); // closed again when probe goes
}

class FtpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("upload")));
        ASSERT_TRUE(server.start({})) << server.error().toStdString();
    }

    std::unique_ptr<FtpClient> client(const QString &serverText = {})
    {
        auto c = std::make_unique<FtpClient>(work.path());
        routeQuestions(*c, ui);
        EXPECT_EQ(
            c->setURL((serverText.isEmpty() ? QStringLiteral("127.0.0.1:%1").arg(server.port()) : serverText).toUtf8()),
            QString());
        c->setUserName(server.options().user.toUtf8());
        c->setPassword(server.options().password.toUtf8());
        return c;
    }

    QString upload(const QString &name) const { return QDir(work.path()).filePath(QStringLiteral("upload/") + name); }
    QString remote(const QString &name) const { return QDir(server.root()).filePath(name); }

    QTemporaryDir work;
    ScriptedServices ui;
    TestFtpServer server;
};

TEST_F(FtpClientTest, FilesArriveByteForByteInTheDirectoryOverOneConnection)
{
    QByteArray page;
    for (int i = 0; i < 256; ++i)
        page += char(i);
    page += "line one\r\nline two\r\n\r\n";
    QByteArray picture(300 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(picture.data()), picture.size() / 4);
    writeFile(upload(QStringLiteral("tavro.htm")), page);
    writeFile(upload(QStringLiteral("tavro.jpg")), picture);
    ASSERT_TRUE(QDir(server.root()).mkpath(QStringLiteral("site/www")));

    auto c = client();
    // The command runs off the window's thread: it returns at once and the
    // event loop keeps turning while it runs.
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = ticked || c->StillExecuting(); });
    bool done = false;
    QObject::connect(c.get(), &FtpClient::finished, [&] { done = true; });
    ASSERT_EQ(c->changeDirectory("site/www"), QString());
    EXPECT_TRUE(c->StillExecuting());
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(ticked);

    EXPECT_TRUE(put(*c, "tavro.htm", "tavro.htm").ok);
    EXPECT_TRUE(put(*c, "tavro.jpg", "tavro.jpg").ok);
    EXPECT_TRUE(put(*c, "tavro.htm", "copy.htm").ok);

    EXPECT_EQ(readAll(remote(QStringLiteral("site/www/tavro.htm"))), page);
    EXPECT_EQ(readAll(remote(QStringLiteral("site/www/tavro.jpg"))), picture);
    EXPECT_EQ(readAll(remote(QStringLiteral("site/www/copy.htm"))), page);
    EXPECT_EQ(server.events().count(QStringLiteral("CONNECT")), 1);
    EXPECT_EQ(server.commands(QStringLiteral("PASS")).size(), 1);
}

TEST_F(FtpClientTest, ServerTextsAndDirectoriesDecideWhereFilesLand)
{
    writeFile(upload(QStringLiteral("a.htm")), "a\r\n");
    for (const char *dir : {"site", "site/www", "other"})
        ASSERT_TRUE(QDir(server.root()).mkpath(QString::fromLatin1(dir)));
    const QString port = QString::number(server.port());
    struct Case {
        QString serverText;
        QList<QByteArray> cds;
        QString lands; // relative to the login folder
    } cases[] = {
        {QStringLiteral("127.0.0.1:") + port, {}, QStringLiteral("a.htm")},
        {QStringLiteral("ftp://127.0.0.1:") + port, {""}, QStringLiteral("a.htm")},
        {QStringLiteral("  FTP://127.0.0.1:") + port + QStringLiteral("/site  "), {}, QStringLiteral("site/a.htm")},
        {QStringLiteral("ftp://127.0.0.1:") + port + QStringLiteral("/site"),
         {"www"},
         QStringLiteral("site/www/a.htm")},
        {QStringLiteral("127.0.0.1:") + port, {"site/www", "../../other"}, QStringLiteral("other/a.htm")},
        {QStringLiteral("127.0.0.1:") + port, {"site", "/other"}, QStringLiteral("other/a.htm")},
        // A directory that does not exist fails and leaves the directory as it was.
        {QStringLiteral("127.0.0.1:") + port, {"site", "missing"}, QStringLiteral("site/a.htm")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.serverText.toStdString() + " " + k.lands.toStdString());
        QFile::remove(remote(k.lands));
        auto c = client(k.serverText);
        for (const QByteArray &dir : k.cds) {
            const Outcome o = cd(*c, dir);
            if (dir == "missing") {
                EXPECT_FALSE(o.ok);
                EXPECT_TRUE(o.description.contains(QLatin1String("\"missing\""))) << o.description.toStdString();
                EXPECT_TRUE(o.description.contains(QLatin1String("550"))) << o.description.toStdString();
            } else {
                EXPECT_TRUE(o.ok) << o.description.toStdString();
            }
        }
        EXPECT_TRUE(put(*c, "a.htm", "a.htm").ok);
        EXPECT_EQ(readAll(remote(k.lands)), "a\r\n");
    }
}

TEST_F(FtpClientTest, CommandsThatCouldReachOutsideTheirFolderAreRefusedUnsent)
{
    writeFile(QDir(work.path()).filePath(QStringLiteral("settings.dat")), "secret");
    auto c = client();
    const struct {
        QByteArray name, remote; // a file of upload/ and its name on the server
    } sends[] = {{"..\\settings.dat", "x"}, {"../settings.dat", "x"}, {"..", "x"},   {"", "x"},
                 {"a.htm", "../a.htm"},     {"a.htm", "/tmp/a.htm"},  {"a.htm", ""}, {"a.htm", "a\r\nDELE b"}};
    for (const auto &k : sends) {
        SCOPED_TRACE((k.name + " as " + k.remote).constData());
        const Outcome o = put(*c, k.name, k.remote);
        EXPECT_TRUE(o.refused);
        EXPECT_FALSE(o.finished);
    }
    const Outcome o = cd(*c, "a\r\nDELE b");
    EXPECT_TRUE(o.refused);
    EXPECT_FALSE(o.finished);
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(server.events(), QStringList());
}

TEST_F(FtpClientTest, UnusableServerTextsAreRefusedWithoutRepeatingAPassword)
{
    FtpClient c(work.path());
    routeQuestions(c, ui);
    struct Case {
        QByteArray text;
        const char *says;
    } cases[] = {
        {"", "No FTP server is set."},
        {"   ", "No FTP server is set."},
        {"scp://example.net", "\"scp\""},
        {"http://example.net", "\"http\""},
        {"ftp://keeper:hunter2@example.net", "user name or password"},
        {"keeper:hunter2@example.net", "user name or password"},
        {"ftp://exa mple.net", "not an FTP server"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text.constData());
        const QString error = c.setURL(k.text);
        EXPECT_TRUE(error.contains(QLatin1String(k.says))) << error.toStdString();
        EXPECT_FALSE(error.contains(QLatin1String("hunter2")));
        EXPECT_EQ(c.changeDirectory("x"), error); // commands fail with the same reason
    }
}

TEST_F(FtpClientTest, WrongPasswordShowsTheServersReplyButNotThePassword)
{
    writeFile(upload(QStringLiteral("a.htm")), "a");
    auto c = client();
    c->setPassword("Wrong-Secret-77");
    const Outcome o = put(*c, "a.htm", "a.htm");
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.description, QStringLiteral("The server refused the log-in: 530 Authentication failed."));
    EXPECT_FALSE(QFile::exists(remote(QStringLiteral("a.htm"))));

    c->setPassword(server.options().password.toUtf8());
    EXPECT_TRUE(put(*c, "a.htm", "a.htm").ok);
}

TEST_F(FtpClientTest, PasswordRepeatedByTheServerIsBlankedOut)
{
    // As typed, and folded to capitals as some servers repeat it.
    for (const bool upper : {false, true}) {
        SCOPED_TRACE(upper ? "in capitals" : "as typed");
        TestFtpServer::Options o;
        o.echoPassword = true;
        o.echoUpper = upper;
        ASSERT_TRUE(server.start(o));
        writeFile(upload(QStringLiteral("a.htm")), "a");
        auto c = client();
        c->setPassword("Wrong-Secret-77");
        const Outcome o2 = put(*c, "a.htm", "a.htm");
        EXPECT_EQ(o2.description, QStringLiteral("The server refused the log-in: 530 Password **** is wrong."));
    }
}

TEST_F(FtpClientTest, ConnectionTheServerDroppedMeanwhileIsOpenedAgain)
{
    writeFile(upload(QStringLiteral("a.htm")), "a");
    ASSERT_TRUE(QDir(server.root()).mkpath(QStringLiteral("site")));
    auto c = client();
    ASSERT_TRUE(cd(*c, "site").ok);
    // As when the server hangs up while an error box stands open for a while.
    const int port = server.port();
    server.stop();
    TestFtpServer::Options o;
    o.port = port;
    ASSERT_TRUE(server.start(o));
    const Outcome again = put(*c, "a.htm", "a.htm");
    EXPECT_TRUE(again.ok) << again.description.toStdString();
    EXPECT_EQ(readAll(remote(QStringLiteral("site/a.htm"))), "a"); // still in the directory set before
}

TEST_F(FtpClientTest, ServerThatIsDownGivesAPlainDescription)
{
    const int port = freePort();
    auto c = client(QStringLiteral("127.0.0.1:%1").arg(port));
    const Outcome o = cd(*c, "");
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.description,
              QStringLiteral("Could not connect to the FTP server 127.0.0.1:%1 (Connection refused).").arg(port));
}

TEST_F(FtpClientTest, RefusedUploadCarriesTheReplyAndSucceedsOnceTheFaultIsCleared)
{
    writeFile(upload(QStringLiteral("a.htm")), "page");
    auto c = client();
    server.setWritesDenied(true);
    Outcome o = put(*c, "a.htm", "a.htm");
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.description, QStringLiteral("The server refused the file a.htm: 550 Not enough privileges."));

    o = put(*c, "gone.htm", "gone.htm");
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.description.startsWith(QLatin1String("Cannot read upload/gone.htm: ")))
        << o.description.toStdString();

    server.setWritesDenied(false);
    EXPECT_TRUE(put(*c, "a.htm", "a.htm").ok);
    EXPECT_EQ(readAll(remote(QStringLiteral("a.htm"))), "page");
}

TEST_F(FtpClientTest, AbortedCommandNeverReportsAndTheClientGoesOn)
{
    writeFile(upload(QStringLiteral("big.bin")), QByteArray(20 * 1024 * 1024, 'x'));
    writeFile(upload(QStringLiteral("small.htm")), "small");
    auto c = client();
    int reports = 0;
    bool lastOk = false;
    QObject::connect(c.get(), &FtpClient::finished, [&](bool ok) {
        ++reports;
        lastOk = ok;
    });
    ASSERT_EQ(c->send("big.bin", "big.bin"), QString());
    c->abort();
    EXPECT_FALSE(c->StillExecuting());
    ASSERT_EQ(c->send("small.htm", "small.htm"), QString());
    ASSERT_TRUE(waitUntil([&] { return reports > 0 && !c->StillExecuting(); }));
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(lastOk);
    EXPECT_EQ(readAll(remote(QStringLiteral("small.htm"))), "small");

    // A client that goes while a command runs neither hangs nor reports.
    ASSERT_EQ(c->send("big.bin", "big2.bin"), QString());
    c.reset();
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(reports, 1);
}

} // namespace
