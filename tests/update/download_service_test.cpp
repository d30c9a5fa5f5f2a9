// The HTTP client against a real server on 127.0.0.1: what each failure tells the
// operator, the body as received, the time without progress, redirects and cancel.
#include "support/TestHttpServer.h"
#include "update/DownloadService.h"

#include <QEventLoop>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Runs the event loop until the fetch reports, or gives up after limitMs.
std::optional<FetchResult> await(DownloadReply *reply, int limitMs = 20000)
{
    // Stays empty if the time runs out, which sets "never reported" apart from a reported failure.
    std::optional<FetchResult> got;
    QEventLoop loop;
    // With the loop as context, the connection ends with this function, so a late report cannot
    // touch its dead locals. A report made before this line would be missed.
    QObject::connect(reply, &DownloadReply::finished, &loop, [&](const FetchResult &r) {
        got = r;
        loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return got;
}

// Gives every test its own server and client, so routes, counters and a changed timeout do not
// carry over.
class DownloadServiceTest : public ::testing::Test
{
protected:
    DownloadServiceTest() { ensureCoreApplication(); }

    // Fetches one address and waits for it. With no report the test is marked as failed but goes
    // on, with a default result.
    FetchResult fetch(const QByteArray &address)
    {
        auto result = await(service.fetch(address));
        if (!result)
            ADD_FAILURE() << "no answer for " << address.constData();
        return result.value_or(FetchResult{});
    }

    // Declared before the service, so the application object exists when the service is built, and
    // the server is still running when the service is destroyed.
    TestHttpServer server;
    DownloadService service;
};

// The body holds all 256 byte values, so a cut at a zero byte or a text conversion would show.
TEST_F(DownloadServiceTest, BodyArrivesAsTheBytesSent)
{
    QByteArray body;
    for (int i = 0; i < 256; ++i)
        body += char(i);
    body += "\r\nno final newline\r"; // line ends and a lone CR are not touched
    server.serve("/page", body);

    const FetchResult r = fetch(server.url("/page"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.body, body);
    EXPECT_FALSE(service.busy());
}

TEST_F(DownloadServiceTest, EachFailureSaysWhatWentWrong)
{
    // Keeps the /stall case down to one second and fixes the number in its expected message.
    service.setTimeoutMs(1000);
    server.answer("/missing", 404, "Not Found", "sorry");
    server.answer("/broken", 500, "Internal Server Error");
    // The reason is left empty here, yet "Service Unavailable" is expected below: the client has
    // to supply the name itself.
    server.answer("/terse", 503, "");
    server.answer("/moved-nowhere", 302, "Found"); // a redirect without a Location
    server.stall("/stall");
    server.redirect("/loop", "/loop");
    // Announces 4000 bytes, sends 2000 and closes, so the client can tell that the body is short.
    server.dropMidBody("/drop", QByteArray(4000, 'd'));
    // Both streams are four times the 16 MiB limit. The first can be refused by its
    // Content-Length; the second gives no length, so the bytes have to be counted as they come.
    server.stream("/huge", 64 * 1024 * 1024, true);
    server.stream("/huge-unannounced", 64 * 1024 * 1024, false);
    server.redirect("/to-ftp", "ftp://127.0.0.1/file");

    // A port nobody listens on.
    QTcpServer probe;
    // Listening on port 0 and closing again yields a port number that refuses connections.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QByteArray refused = "http://127.0.0.1:" + QByteArray::number(probe.serverPort()) + "/";
    probe.close();

    const struct {
        QByteArray address;
        QString error;
    } cases[] = {
        {server.url("/missing"), "HTTP 404 Not Found"},
        {server.url("/broken"), "HTTP 500 Internal Server Error"},
        {server.url("/terse"), "HTTP 503 Service Unavailable"},
        {server.url("/moved-nowhere"), "HTTP 302 Found"},
        {refused, "Connection refused"},
        {server.url("/stall"), "Timed out after 1 s"},
        {server.url("/loop"), "Too many redirects"},
        {server.url("/drop"), "The server closed the connection before the page was complete"},
        {server.url("/huge"), "Page larger than 16 MiB"},
        {server.url("/huge-unannounced"), "Page larger than 16 MiB"},
        {server.url("/to-ftp"), "Redirected to an address that is not HTTP: ftp://127.0.0.1/file"},
        {"ftp://127.0.0.1/page", "Not an HTTP address: ftp://127.0.0.1/page"},
        {"  ", "The member has no page address"},
    };
    // The cases run in turn on one service, so a failure that left something behind would disturb
    // the next. The body must be empty even where bytes did arrive, as with "sorry" from /missing
    // or the 2000 bytes of /drop.
    for (const auto &c : cases) {
        const FetchResult r = fetch(c.address);
        EXPECT_FALSE(r.ok) << c.address.constData();
        EXPECT_EQ(r.error.toStdString(), c.error.toStdString()) << c.address.constData();
        EXPECT_TRUE(r.body.isEmpty()) << c.address.constData();
    }
    EXPECT_FALSE(service.busy());
}

TEST_F(DownloadServiceTest, TenRedirectsAreFollowedButNotEleven)
{
    server.serve("/r0", "landed");
    // Builds a chain in which /rN leads to /r(N-1), so /r10 takes ten redirects to reach /r0 and
    // /r11 takes eleven.
    for (int i = 1; i <= 11; ++i)
        server.redirect("/r" + QByteArray::number(i), "/r" + QByteArray::number(i - 1));

    const FetchResult ten = fetch(server.url("/r10"));
    ASSERT_TRUE(ten.ok) << ten.error.toStdString();
    EXPECT_EQ(ten.body, "landed");

    const FetchResult eleven = fetch(server.url("/r11"));
    EXPECT_EQ(eleven.error, "Too many redirects");
}

TEST_F(DownloadServiceTest, AddressesAsMembersTypeThem)
{
    server.serve("/me", "mine");
    const QByteArray hostAndPort = "127.0.0.1:" + QByteArray::number(server.port());

    for (const QByteArray &typed : {"  " + server.url("/me") + " ", hostAndPort + "/me"}) {
        const FetchResult r = fetch(typed);
        ASSERT_TRUE(r.ok) << typed.constData() << ": " << r.error.toStdString();
        EXPECT_EQ(r.body, "mine");
    }
}

TEST_F(DownloadServiceTest, ProgressKeepsASlowPageAlive)
{
    // 1.8 s in all, but never 1 s without a byte.
    service.setTimeoutMs(1000);
    // Ten bytes at 180 ms take longer than the 1 s timeout in all, while each gap is far below it.
    // A limit on the total time would fail here.
    server.trickle("/slow", "0123456789", 180);

    const FetchResult r = fetch(server.url("/slow"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.body, "0123456789");
}

TEST_F(DownloadServiceTest, CancelAllStopsEveryFetchSilently)
{
    server.stall("/a");
    server.stall("/b");
    // QPointer turns null when its reply is deleted, which is how the end of the test sees that
    // both are gone.
    QPointer<DownloadReply> a = service.fetch(server.url("/a"));
    QPointer<DownloadReply> b = service.fetch(server.url("/b"));
    int reports = 0;
    for (DownloadReply *r : {a.data(), b.data()})
        QObject::connect(r, &DownloadReply::finished, [&] { ++reports; });
    ASSERT_TRUE(service.busy());

    // Let both requests reach the server, then cancel.
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    // Stalled requests stay pending until the client disconnects, so the count is 2 however soon
    // they arrived within the 300 ms.
    EXPECT_EQ(server.pending(), 2);
    service.cancelAll();
    EXPECT_FALSE(service.busy());

    // Gives the event loop time to delete the replies, to deliver any report that should not come,
    // and to let the server notice the closed connections.
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(a.isNull() && b.isNull()); // the replies cleaned up after themselves
    EXPECT_EQ(server.pending(), 0);        // and the connections are closed
}

} // namespace
