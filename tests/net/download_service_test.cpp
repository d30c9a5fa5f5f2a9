// The HTTP client against a real server on 127.0.0.1: what each failure tells the
// operator, the body as received, the time without progress, redirects and cancel;
// hostile servers and redirects towards the keeper's own network.
#include "net/DownloadService.h"
#include "net/LocalAddress.h"
#include "support/TestHttpServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

// Runs the event loop until the fetch reports, or gives up after limitMs.
std::optional<FetchResult> await(DownloadReply *reply, int limitMs = 20000)
{
    std::optional<FetchResult> got;
    QEventLoop loop;
    QObject::connect(reply, &DownloadReply::finished, &loop, [&](const FetchResult &r) {
        got = r;
        loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return got;
}

class DownloadServiceTest : public ::testing::Test
{
protected:
    DownloadServiceTest() { ensureCoreApplication(); }

    FetchResult fetch(const QByteArray &address)
    {
        auto result = await(service.fetch(address));
        if (!result)
            ADD_FAILURE() << "no answer for " << address.constData();
        return result.value_or(FetchResult{});
    }

    TestHttpServer server;
    DownloadService service;
};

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
    service.setTimeoutMs(1000);
    server.answer("/missing", 404, "Not Found", "sorry");
    server.answer("/broken", 500, "Internal Server Error");
    server.answer("/terse", 503, "");
    server.answer("/moved-nowhere", 302, "Found"); // a redirect without a Location
    server.stall("/stall");
    server.redirect("/loop", "/loop");
    server.dropMidBody("/drop", QByteArray(4000, 'd'));
    server.stream("/huge", 64 * 1024 * 1024, true);
    server.stream("/huge-unannounced", 64 * 1024 * 1024, false);
    server.redirect("/to-ftp", "ftp://127.0.0.1/file");

    // A port nobody listens on.
    QTcpServer probe;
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
    // 3.5 s in all, but never 2 s without a byte. (The time without progress is judged
    // once a second, so a window of one second would be too coarse to test.)
    service.setTimeoutMs(2000);
    server.trickle("/slow", "0123456789", 350);

    const FetchResult r = fetch(server.url("/slow"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.body, "0123456789");
}

TEST_F(DownloadServiceTest, CancelAllStopsEveryFetchSilently)
{
    server.stall("/a");
    server.stall("/b");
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
    EXPECT_EQ(server.pending(), 2);
    service.cancelAll();
    EXPECT_FALSE(service.busy());

    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(a.isNull() && b.isNull()); // the replies cleaned up after themselves
    EXPECT_EQ(server.pending(), 0);        // and the connections are closed
}

// The process's peak resident memory since the last reset, in MiB (Linux).
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

qint64 peakMemoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    return -1;
}

struct Ended {
    FetchResult result;
    qint64 ms = -1; // after the start
};

// Starts every fetch at once and runs the event loop until all have ended (or limitMs).
std::map<QByteArray, Ended> fetchTogether(DownloadService &service, const QList<QByteArray> &addresses,
                                          int limitMs = 30000)
{
    std::map<QByteArray, Ended> ended;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    for (const QByteArray &address : addresses) {
        QObject::connect(service.fetch(address), &DownloadReply::finished, &loop, [&, address](const FetchResult &r) {
            ended[address] = {r, clock.elapsed()};
            if (ended.size() == size_t(addresses.size()))
                loop.quit();
        });
    }
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return ended;
}

TEST(LocalAddressTest, TheKeepersOwnMachineAndNetworkAreLocal)
{
    const struct {
        const char *address;
        bool local;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.255.255.254", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"172.15.255.255", false},
        {"192.168.1.1", true},
        {"192.169.0.1", false},
        {"169.254.10.10", true},
        {"0.0.0.0", true},
        {"8.8.8.8", false},
        // Shared, benchmarking, protocol and documentation blocks, and their edges.
        {"100.64.0.1", true},
        {"100.127.255.255", true},
        {"100.63.255.255", false},
        {"100.128.0.0", false},
        {"198.18.0.1", true},
        {"198.19.255.255", true},
        {"198.20.0.0", false},
        {"192.0.0.1", true},
        {"192.0.0.9", false}, // anycast services the registry calls globally reachable
        {"192.0.0.10", false},
        {"192.0.2.7", true},
        {"198.51.100.7", true},
        {"203.0.113.7", true},
        {"192.88.99.1", true},
        {"224.0.0.251", true},
        {"240.0.0.1", true},
        {"255.255.255.255", true},
        {"192.0.1.1", false},
        {"::1", true},
        {"fe80::1", true},
        {"fe80::1%lo", true},
        {"fec0::1", true},
        {"fd12:3456::1", true},
        {"fc00::1", true},
        {"::", true},
        {"ff02::1", true},
        {"100::1", true},
        {"::127.0.0.1", true}, // the old IPv4-compatible form
        {"::ffff:192.168.0.1", true},
        {"::ffff:100.64.0.1", true},
        {"::ffff:8.8.8.8", false},
        // Prefixes that carry an IPv4 address lead where that address leads.
        {"64:ff9b::7f00:1", true},
        {"64:ff9b::a00:1", true},
        {"64:ff9b::808:808", false},
        {"2002:7f00:1::1", true},
        {"2002:c0a8:101::1", true},
        {"2002:808:808::1", false},
        {"2001::1", true}, // Teredo
        {"2001:2::1", true},
        {"2001:db8::1", true},
        {"3fff::1", true},
        {"5f00::1", true},
        {"2001:4:112::1", false},
        {"2001:4860:4860::8888", false},
        {"2a00:1450:4001::200e", false},
        {"", true}, // no address at all is never taken for a public one
    };
    for (const auto &c : cases)
        EXPECT_EQ(isLocalAddress(QHostAddress(QString::fromLatin1(c.address))), c.local) << c.address;
}

TEST_F(DownloadServiceTest, HostileServersEndWithinTheDeadlineAndSpareTheOthers)
{
    constexpr int DeadlineMs = 4000;
    service.setTimeoutMs(2000);
    service.setDeadlineMs(DeadlineMs);
    // The hostile server on one host, a healthy one on another, all fetched at once.
    TestHttpServer healthy("127.0.0.2");
    const QByteArray page(200 * 1024, 'p');
    for (int i = 0; i < 4; ++i)
        healthy.serve("/member" + QByteArray::number(i), page, 100 * i);

    server.endless("/error-500", 500, "Internal Server Error", false);
    server.endless("/error-401", 401, "Unauthorized", true, {{"WWW-Authenticate", "Basic realm=\"x\""}});
    server.endless("/redirect-302", 302, "Found", true, {{"Location", "/never"}});
    server.endless("/redirect-302-close", 302, "Found", false, {{"Location", healthy.url("/member0")}});
    server.trickle("/trickle", QByteArray(1000, 't'), 250); // never 2 s without a byte
    server.floodHeaders("/header-flood", false);
    server.floodHeaders("/header-line", true);
    {
        // 64 MiB of zeros in a few kilobytes (qCompress puts a length before the zlib stream).
        TestHttpServer::Route bomb;
        bomb.body = qCompress(QByteArray(64 * 1024 * 1024, '\0'), 9).mid(4);
        bomb.headers << qMakePair(QByteArray("Content-Encoding"), QByteArray("deflate"));
        server.route("/deflate-bomb", bomb);
    }

    const std::map<QByteArray, QString> hostile = {
        {"/error-500", "HTTP 500 Internal Server Error"},
        {"/error-401", "HTTP 401 Unauthorized"},
        {"/redirect-302", "Page larger than 16 MiB"},
        {"/redirect-302-close", {}}, // the closing redirect is followed at once
        {"/trickle", "Not complete after 4 s"},
        {"/deflate-bomb", "Page larger than 16 MiB"},
        {"/header-flood", "The server's headers are larger than 64 KiB"},
        {"/header-line", "The server's headers are larger than 64 KiB"},
    };
    QList<QByteArray> addresses;
    for (const auto &[path, error] : hostile)
        addresses << server.url(path);
    for (int i = 0; i < 4; ++i)
        addresses << healthy.url("/member" + QByteArray::number(i));

    resetPeakMemory();
    const auto ended = fetchTogether(service, addresses);
    const qint64 peak = peakMemoryMiB();

    for (const auto &[path, error] : hostile) {
        const auto it = ended.find(server.url(path));
        ASSERT_NE(it, ended.end()) << path.constData() << " never ended";
        const Ended &e = it->second;
        EXPECT_EQ(e.result.error.toStdString(), error.toStdString()) << path.constData();
        EXPECT_LE(e.ms, DeadlineMs + 1000) << path.constData();
    }
    for (int i = 0; i < 4; ++i) {
        const auto it = ended.find(healthy.url("/member" + QByteArray::number(i)));
        ASSERT_NE(it, ended.end());
        EXPECT_TRUE(it->second.result.ok) << it->second.result.error.toStdString();
        EXPECT_EQ(it->second.result.body, page);
    }
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 300) << "peak resident memory in MiB";
    std::printf("hostile fetches: peak resident memory %lld MiB; ended after", qlonglong(peak));
    for (const auto &[path, error] : hostile)
        std::printf(" %s %lld ms;", path.constData(), qlonglong(ended.at(server.url(path)).ms));
    std::printf("\n");
    EXPECT_FALSE(service.busy());
}

TEST_F(DownloadServiceTest, ARedirectFromAPublicAddressNeverReachesALocalOne)
{
    // Loopback is all a test has: here 127.0.0.1 plays a public host, 127.0.0.2 and
    // 127.0.0.3 two hosts of the keeper's own network.
    TestHttpServer local("127.0.0.2");
    TestHttpServer intranet("127.0.0.3");
    service.setLocalAddressTest([](const QHostAddress &a) { return a != QHostAddress(QStringLiteral("127.0.0.1")); });
    server.serve("/page", "public page");
    local.serve("/page", "local page");
    intranet.serve("/page", "intranet page");
    server.redirect("/to-public", "/page");
    server.redirect("/to-local", local.url("/page"));
    server.redirect("/hop-then-local", "/to-local");
    local.redirect("/to-public", server.url("/page"));
    local.redirect("/to-local", "/page");
    local.redirect("/to-intranet", intranet.url("/page"));
    local.redirect("/out-and-back", server.url("/to-local"));
    local.redirect("/in-out-and-back", intranet.url("/to-public-to-local"));
    intranet.redirect("/to-public-to-local", server.url("/to-local"));

    const QString refused = "Redirected from a public address to a local one: " + local.url("/page");
    const struct {
        QByteArray address;
        QByteArray body; // or empty: refused
    } cases[] = {
        {server.url("/to-public"), "public page"},
        {server.url("/to-local"), {}},
        {server.url("/hop-then-local"), {}},
        {local.url("/to-public"), "public page"}, // the keeper's own address may lead out
        {local.url("/to-local"), "local page"},
        {local.url("/to-intranet"), "intranet page"}, // and around the keeper's network
        {local.url("/out-and-back"), {}},             // but not out and back in
        {local.url("/in-out-and-back"), {}},
    };
    for (const auto &c : cases) {
        const FetchResult r = fetch(c.address);
        if (c.body.isEmpty()) {
            EXPECT_EQ(r.error, refused) << c.address.constData();
        } else {
            EXPECT_TRUE(r.ok) << c.address.constData() << ": " << r.error.toStdString();
            EXPECT_EQ(r.body, c.body) << c.address.constData();
        }
    }
    // The refused hops never sent their request.
    EXPECT_EQ(local.requestCount("/page"), 1);
}

} // namespace
