// DownloadPages against a real server on 127.0.0.1: pipelined fetches, yet member
// order on screen and on disk; the download error box's Retry, Ignore and Abort; the
// run's Cancel during a stalled fetch. Then the same with many fetches in flight over
// many loopback hosts, the byte budget and the deletion of the old pages.
#include "run/PageDownloader.h"
#include "support/ScriptedServices.h"
#include "support/StageRoutes.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class DownloadPagesTest : public ::testing::Test
{
protected:
    DownloadPagesTest()
    {
        ensureCoreApplication();
        routeStage(downloader, ui, WindowServices::Bar::Download);
    }

    QByteArray path(int member) const { return "/p/" + QByteArray::number(member); }
    QString file(int member) const { return downloader.pagePath("m" + QByteArray::number(member)); }
    // The download error box's text for member m<member>.
    QString boxText(int member, const QString &reason) const
    {
        return QStringLiteral("Error during download: m%1 (%2): %3")
            .arg(member)
            .arg(QString::fromLatin1(server.url(path(member))), reason);
    }
    static QByteArray bodyOf(int member) { return "<html>page " + QByteArray::number(member) + "</html>"; }

    // Members m1..mN, each served its own page unless the test says otherwise.
    QList<PageJob> members(int count, bool serve = true)
    {
        QList<PageJob> jobs;
        for (int i = 1; i <= count; ++i) {
            const Text alias = "m" + QByteArray::number(i);
            jobs.append({alias, server.url(path(i)), alias});
            if (serve)
                server.serve(path(i), bodyOf(i));
        }
        return jobs;
    }

    enum class End { Finished, Aborted, Neither };
    End runToEnd(QList<PageJob> jobs, int limitMs = 15000)
    {
        End end = End::Neither;
        QEventLoop loop;
        auto f = QObject::connect(&downloader, &PageDownloader::finished, &loop, [&] {
            end = End::Finished;
            loop.quit();
        });
        auto a = QObject::connect(&downloader, &PageDownloader::aborted, &loop, [&] {
            end = End::Aborted;
            loop.quit();
        });
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        downloader.start(std::move(jobs));
        loop.exec();
        QObject::disconnect(f);
        QObject::disconnect(a);
        return end;
    }

    static QByteArray contents(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QStringList downloadStatuses(int count) const
    {
        QStringList out;
        for (int i = 1; i <= count; ++i)
            out << QStringLiteral("Downloading page (%1 of %2): m%1").arg(i).arg(count);
        return out;
    }

    QTemporaryDir dir;
    TestHttpServer server;
    DownloadService net;
    ScriptedServices ui;
    PageDownloader downloader{net, dir.filePath("download")};
};

TEST_F(DownloadPagesTest, ASlowFirstPageStillComesOutInMemberOrder)
{
    for (const int inFlight : {PageDownloader::Pipelined, PageDownloader::OneAtATime}) {
        SCOPED_TRACE(inFlight);
        QDir(dir.filePath("download")).removeRecursively();
        ui.statusHistory.clear();
        ui.values.clear();
        TestHttpServer fresh;
        const int n = 8;
        QList<PageJob> jobs;
        for (int i = 1; i <= n; ++i)
            jobs.append({"m" + QByteArray::number(i), fresh.url(path(i)), "m" + QByteArray::number(i)});
        QByteArray binary("\0\x01\xff\r\n\n\rend", 10); // no final line end
        for (int i = 1; i <= n; ++i)
            fresh.serve(path(i), i == 5 ? binary : bodyOf(i), i == 1 ? 600 : i == 3 ? 300 : 100);

        // When page i is written, every earlier page is on disk and no later one is:
        // the time finder reads page i only once page i+1 (or the end marker) exists.
        QList<int> written;
        auto c = QObject::connect(&downloader, &PageDownloader::pageWritten, [&](int index) {
            written << index;
            for (int j = 1; j <= n; ++j)
                EXPECT_EQ(QFile::exists(file(j)), j <= index + 1)
                    << "page " << j << " when page " << index + 1 << " was written";
            EXPECT_FALSE(QFile::exists(downloader.endMarkerPath()));
        });
        downloader.setMaxInFlight(inFlight);
        ASSERT_EQ(runToEnd(jobs), End::Finished);
        QObject::disconnect(c);

        EXPECT_EQ(written, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(ui.statusHistory, downloadStatuses(n));
        EXPECT_EQ(ui.barValue(WindowServices::Bar::Download), n);
        EXPECT_EQ(fresh.maxConcurrent(), std::min(inFlight, PageDownloader::PerHost));
        EXPECT_EQ(contents(downloader.endMarkerPath()), QByteArray());
        for (int i = 1; i <= n; ++i)
            EXPECT_EQ(contents(file(i)), (i == 5 ? binary : bodyOf(i)) + "\r\n") << "page " << i;
        EXPECT_TRUE(ui.boxes.isEmpty());
        EXPECT_FALSE(downloader.busy());
    }
}

TEST_F(DownloadPagesTest, RetryFetchesTheMemberAgainWhileLaterPagesWait)
{
    auto jobs = members(8);
    server.answer(path(2), 404, "Not Found");
    // The operator puts the page up, and takes a while to press Retry: the later
    // pages arrive while the box is open and must not be lost.
    ui.onQuestion = [&](const WindowServices::Question &) { server.serve(path(2), bodyOf(2)); };
    ui.answerDelayMs = 300;
    ui.answers = {WindowServices::Answer::Retry};

    ASSERT_EQ(runToEnd(jobs), End::Finished);

    ASSERT_EQ(ui.boxes.size(), 1);
    const auto &box = ui.boxes[0];
    EXPECT_EQ(box.text, boxText(2, "HTTP 404 Not Found"));
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.icon, WindowServices::Icon::Error);
    EXPECT_EQ(box.buttons, WindowServices::Buttons::AbortRetryIgnoreAll);
    EXPECT_EQ(box.topic, WindowServices::Topic::DownloadError);
    EXPECT_FALSE(box.retryable); // a 404 stays a 404 for a runner that cannot put the page up
    EXPECT_EQ(server.requestCount(path(2)), 2);
    EXPECT_EQ(server.requestCount(path(7)), 1);
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(contents(file(i)), bodyOf(i) + "\r\n") << "page " << i;
    EXPECT_EQ(ui.statusHistory, downloadStatuses(8));
    EXPECT_EQ(ui.barValue(WindowServices::Bar::Download), 8);
}

// "Ignore All" passes over every later failure of the run without asking, yet each
// member given up on is still reported; the next run asks again.
TEST_F(DownloadPagesTest, IgnoreAllPassesOverLaterFailuresAndReportsEach)
{
    auto jobs = members(6);
    for (int i : {2, 3, 5})
        server.answer(path(i), i == 3 ? 503 : 404, i == 3 ? "Service Unavailable" : "Not Found");
    QList<QPair<int, QString>> given;
    QObject::connect(&downloader, &PageDownloader::fetchFailed, [&](int index, const QString &reason) {
        given.append({index, reason});
    });
    ui.answers = {WindowServices::Answer::IgnoreAll};

    ASSERT_EQ(runToEnd(jobs), End::Finished);
    EXPECT_EQ(ui.boxTexts(), QStringList{boxText(2, "HTTP 404 Not Found")});
    EXPECT_EQ(given, (QList<QPair<int, QString>>{
                         {1, "HTTP 404 Not Found"}, {2, "HTTP 503 Service Unavailable"}, {4, "HTTP 404 Not Found"}}));
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(contents(file(i)), i == 2 || i == 3 || i == 5 ? QByteArray("\r\n") : bodyOf(i) + "\r\n") << i;

    ui.boxes.clear();
    ui.answers = {WindowServices::Answer::Ignore, WindowServices::Answer::Ignore, WindowServices::Answer::Ignore};
    ASSERT_EQ(runToEnd(members(6, false)), End::Finished);
    EXPECT_EQ(ui.boxes.size(), 3);
}

TEST_F(DownloadPagesTest, IgnoreWritesAnEmptyPageAndBoxesComeInMemberOrder)
{
    auto jobs = members(6);
    // Member 4 fails at once, member 2 only later: the boxes still come 2, then 4.
    TestHttpServer::Route slowFailure;
    slowFailure.status = 500;
    slowFailure.reason = "Internal Server Error";
    slowFailure.delayMs = 300;
    server.route(path(2), slowFailure);
    server.answer(path(4), 404, "Not Found");
    ui.answers = {WindowServices::Answer::Ignore, WindowServices::Answer::Ignore};

    ASSERT_EQ(runToEnd(jobs), End::Finished);

    EXPECT_EQ(ui.boxTexts(),
              (QStringList{boxText(2, "HTTP 500 Internal Server Error"), boxText(4, "HTTP 404 Not Found")}));
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(contents(file(i)), i == 2 || i == 4 ? QByteArray("\r\n") : bodyOf(i) + "\r\n") << "page " << i;
    EXPECT_TRUE(QFile::exists(downloader.endMarkerPath()));
    EXPECT_EQ(ui.barValue(WindowServices::Bar::Download), 6);
}

TEST_F(DownloadPagesTest, AbortCancelsEveryFetchAndWritesNothingMore)
{
    auto jobs = members(8, false);
    server.serve(path(1), bodyOf(1));
    server.answer(path(2), 404, "Not Found");
    for (int i = 3; i <= 8; ++i)
        server.stall(path(i)); // still in flight when the box opens
    ui.answers = {WindowServices::Answer::Abort};
    bool finished = false;
    QObject::connect(&downloader, &PageDownloader::finished, [&] { finished = true; });
    int abortsSeen = 0;
    QObject::connect(&downloader, &PageDownloader::aborted, [&] {
        ++abortsSeen;
        EXPECT_FALSE(downloader.busy());
        EXPECT_FALSE(net.busy());
        EXPECT_FALSE(downloader.running());
    });

    ASSERT_EQ(runToEnd(jobs), End::Aborted);
    spin(300);

    EXPECT_EQ(abortsSeen, 1);
    EXPECT_FALSE(finished);
    EXPECT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(QFile::exists(file(1)));
    for (int i = 2; i <= 8; ++i)
        EXPECT_FALSE(QFile::exists(file(i))) << "page " << i;
    EXPECT_FALSE(QFile::exists(downloader.endMarkerPath()));
    EXPECT_EQ(server.pending(), 0); // the connections were closed, not left hanging
    EXPECT_EQ(ui.barValue(WindowServices::Bar::Download), 1);
}

TEST_F(DownloadPagesTest, CancelDuringAStallStopsEverything)
{
    auto jobs = members(5);
    server.stall(path(2));
    bool ended = false;
    QObject::connect(&downloader, &PageDownloader::finished, [&] { ended = true; });
    QObject::connect(&downloader, &PageDownloader::aborted, [&] { ended = true; });
    // Cancel once page 1 is on disk and the stalled fetch is under way.
    QObject::connect(&downloader, &PageDownloader::pageWritten, [&](int index) {
        if (index == 0)
            QTimer::singleShot(300, &downloader, [&] {
                EXPECT_TRUE(downloader.busy());
                downloader.cancel();
                EXPECT_FALSE(downloader.busy());
            });
    });

    EXPECT_EQ(runToEnd(jobs, 1500), End::Neither);

    EXPECT_FALSE(ended);
    EXPECT_FALSE(downloader.running());
    EXPECT_TRUE(QFile::exists(file(1)));
    for (int i = 2; i <= 5; ++i)
        EXPECT_FALSE(QFile::exists(file(i))) << "page " << i;
    EXPECT_FALSE(QFile::exists(downloader.endMarkerPath()));
    EXPECT_EQ(server.pending(), 0);
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(DownloadPagesTest, AFileThatCannotBeWrittenIsADownloadError)
{
    auto jobs = members(4);
    // A folder where page 2 and page 4 belong.
    ASSERT_TRUE(QDir().mkpath(file(2)));
    ASSERT_TRUE(QDir().mkpath(file(4)));
    // For page 2 the operator clears the way and retries; page 4 is ignored.
    ui.onQuestion = [&](const WindowServices::Question &) {
        if (ui.boxes.isEmpty())
            QDir(file(2)).removeRecursively();
    };
    ui.answers = {WindowServices::Answer::Retry, WindowServices::Answer::Ignore};

    ASSERT_EQ(runToEnd(jobs), End::Finished);

    ASSERT_EQ(ui.boxes.size(), 2);
    for (const auto &box : ui.boxes)
        EXPECT_TRUE(
            box.text.contains(QRegularExpression("^Error during download: m[24] \\(http://[^)]+\\): Cannot write \"m")))
            << box.text.toStdString();
    EXPECT_EQ(server.requestCount(path(2)), 1); // the write is retried, not the fetch
    EXPECT_EQ(contents(file(2)), bodyOf(2) + "\r\n");
    EXPECT_TRUE(QFileInfo(file(4)).isDir());
    EXPECT_TRUE(QFile::exists(downloader.endMarkerPath()));
    EXPECT_EQ(ui.barValue(WindowServices::Bar::Download), 4);
}

TEST_F(DownloadPagesTest, NoMembersWritesTheEndMarkerAlone)
{
    ASSERT_EQ(runToEnd({}), End::Finished);
    EXPECT_TRUE(QFile::exists(downloader.endMarkerPath()));
    EXPECT_TRUE(ui.statusHistory.isEmpty());
}

} // namespace

// Many members over many hosts: the server listens on 16 loopback addresses, each a
// host of its own to the client.
class WideDownloadTest : public DownloadPagesTest
{
protected:
    static constexpr int Hosts = 16;

    // Members m1..mN; member i lives on host hostOf(i) and answers after delayOf(i) ms.
    QList<PageJob> spreadMembers(int count, const std::function<int(int)> &hostOf,
                                 const std::function<int(int)> &delayOf)
    {
        QList<PageJob> jobs;
        for (int i = 1; i <= count; ++i) {
            const Text alias = "m" + QByteArray::number(i);
            jobs.append({alias, wide.url(hostOf(i), path(i)), alias});
            wide.serve(path(i), bodyOf(i), delayOf(i));
        }
        return jobs;
    }

    QStringList pageFiles() const
    {
        return QDir(dir.filePath("download")).entryList({"*.html"}, QDir::Files, QDir::Name);
    }

    int mostToOneHost() const
    {
        int most = 0;
        for (const QByteArray &host : wide.hosts())
            most = std::max(most, wide.maxConcurrent(host));
        return most;
    }

    TestHttpServer wide{TestHttpServer::loopbackHosts(Hosts)};
};

TEST_F(WideDownloadTest, ManyFetchesInFlightYetPagesComeOutInMemberOrder)
{
    // The first 60 members share host 0, the slow first page among them; the others are
    // spread over the 15 other hosts. While the first page is awaited, the other hosts
    // must be kept busy, without ever more than 64 fetches in all or 6 to one host.
    const int n = 400;
    auto jobs = spreadMembers(
        n, [](int i) { return i <= 60 ? 0 : 1 + i % (Hosts - 1); },
        [](int i) { return i == 1    ? 800
                           : i <= 60 ? 200
                                     : 20 + (i * 37) % 5 * 10; });
    int requestsBeforeFirstPage = -1;
    QList<int> written;
    auto c = QObject::connect(&downloader, &PageDownloader::pageWritten, [&](int index) {
        if (written.isEmpty())
            requestsBeforeFirstPage = int(wide.requestLog().size());
        written << index;
        // The time finder reads page i once page i+1 exists: none may run ahead.
        EXPECT_TRUE(QFile::exists(file(index + 1)));
        if (index + 2 <= n) {
            EXPECT_FALSE(QFile::exists(file(index + 2))) << "page " << index + 2 << " before page " << index + 1;
        }
    });

    ASSERT_EQ(runToEnd(jobs), End::Finished);
    QObject::disconnect(c);

    QList<int> inOrder;
    for (int i = 0; i < n; ++i)
        inOrder << i;
    EXPECT_EQ(written, inOrder);
    EXPECT_EQ(ui.statusHistory, downloadStatuses(n));
    EXPECT_EQ(ui.barValue(WindowServices::Bar::Download), n);
    EXPECT_EQ(wide.maxConcurrent(wide.hosts()[0]), PageDownloader::PerHost);
    EXPECT_LE(mostToOneHost(), PageDownloader::PerHost);
    EXPECT_LE(wide.maxConcurrent(), PageDownloader::Pipelined);
    EXPECT_GT(wide.maxConcurrent(), 48);
    // Refilled whenever any fetch ends, not only when the awaited page arrives, and
    // never with members of a host that has no connection free: every member of the
    // other hosts was fetched while the first page was awaited.
    EXPECT_GT(requestsBeforeFirstPage, n - 60);
    for (int i = 1; i <= n; ++i)
        ASSERT_EQ(contents(file(i)), bodyOf(i) + "\r\n") << "page " << i;
    EXPECT_TRUE(QFile::exists(downloader.endMarkerPath()));
    EXPECT_EQ(wide.requestLog().size(), n);
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(WideDownloadTest, RetryAndIgnoreAmongManyInFlightKeepMemberOrder)
{
    const int n = 300;
    auto jobs = spreadMembers(
        n, [](int i) { return i % Hosts; }, [](int) { return 30; });
    wide.answer(path(100), 500, "Internal Server Error");
    wide.answer(path(200), 404, "Not Found");
    // The operator mends member 100's page and takes a while with each box: the fetches
    // in flight end meanwhile and their pages must wait their turn.
    ui.onQuestion = [&](const WindowServices::Question &) { wide.serve(path(100), bodyOf(100)); };
    ui.answerDelayMs = 300;
    ui.answers = {WindowServices::Answer::Retry, WindowServices::Answer::Ignore};
    QList<int> written;
    QObject::connect(&downloader, &PageDownloader::pageWritten, [&](int index) { written << index; });

    ASSERT_EQ(runToEnd(jobs), End::Finished);

    EXPECT_EQ(ui.boxTexts(),
              (QStringList{"Error during download: m100 (" + QString::fromLatin1(wide.url(100 % Hosts, path(100)))
                               + "): HTTP 500 Internal Server Error",
                           "Error during download: m200 (" + QString::fromLatin1(wide.url(200 % Hosts, path(200)))
                               + "): HTTP 404 Not Found"}));
    // The box names the member written next.
    EXPECT_EQ(ui.statusHistory, downloadStatuses(n));
    EXPECT_EQ(wide.requestCount(path(100)), 2);
    EXPECT_EQ(wide.requestCount(path(200)), 1);
    EXPECT_EQ(wide.requestLog().size(), n + 1);
    EXPECT_EQ(written.size(), n); // Ignore writes the empty page too
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
    for (int i = 1; i <= n; ++i)
        ASSERT_EQ(contents(file(i)), i == 200 ? QByteArray("\r\n") : bodyOf(i) + "\r\n") << "page " << i;
    EXPECT_LE(mostToOneHost(), PageDownloader::PerHost);
}

TEST_F(WideDownloadTest, AbortAmongManyInFlightStopsThemAllAndWritesNothingMore)
{
    const int n = 300;
    auto jobs = spreadMembers(
        n, [](int i) { return i % Hosts; }, [](int i) { return i <= 20 ? 10 : 400; });
    wide.answer(path(21), 404, "Not Found");
    ui.answers = {WindowServices::Answer::Abort};
    int inFlightAtBox = 0;
    ui.onQuestion = [&](const WindowServices::Question &) { inFlightAtBox = net.inFlight(); };

    ASSERT_EQ(runToEnd(jobs), End::Aborted);
    const QStringList atAbort = pageFiles();
    spin(600); // the answers under way when the box opened would have come by now

    EXPECT_EQ(inFlightAtBox, PageDownloader::Pipelined);
    EXPECT_EQ(atAbort.size(), 20);
    EXPECT_EQ(pageFiles(), atAbort);
    EXPECT_FALSE(QFile::exists(file(21)));
    EXPECT_FALSE(QFile::exists(downloader.endMarkerPath()));
    EXPECT_FALSE(net.busy());
    EXPECT_EQ(wide.pending(), 0);
    EXPECT_EQ(ui.boxes.size(), 1);
}

TEST_F(WideDownloadTest, CancelWithEveryFetchInFlightWritesNothingAfterIt)
{
    const int n = 400;
    auto jobs = spreadMembers(
        n, [](int i) { return i % Hosts; }, [](int) { return 200; });
    int inFlightAtCancel = 0;
    QStringList atCancel;
    QObject::connect(&downloader, &PageDownloader::pageWritten, [&](int index) {
        if (index != 0)
            return;
        // Pages 2 to 64 wait in memory; 64 further fetches are in flight.
        inFlightAtCancel = net.inFlight();
        downloader.cancel();
        atCancel = pageFiles();
    });

    EXPECT_EQ(runToEnd(jobs, 1500), End::Neither);

    EXPECT_EQ(inFlightAtCancel, PageDownloader::Pipelined);
    EXPECT_EQ(atCancel, QStringList{"m1.html"});
    EXPECT_EQ(pageFiles(), atCancel);
    EXPECT_FALSE(downloader.running());
    EXPECT_FALSE(net.busy());
    EXPECT_EQ(wide.pending(), 0);
    EXPECT_LT(wide.requestLog().size(), 200);
}

TEST_F(WideDownloadTest, PagesAheadOfASlowOneStayWithinTheByteBudget)
{
    // 100 KiB pages behind a slow first page. Past the budget no fetch ahead starts:
    // what waits is the budget and at most the pages already in flight when it was met
    // (later on, the page written next may be among them).
    const int n = 120;
    const int inFlight = 8;
    const qint64 budget = 1024 * 1024;
    const QByteArray big(100 * 1024, 'b');
    QList<PageJob> jobs;
    for (int i = 1; i <= n; ++i) {
        const Text alias = "m" + QByteArray::number(i);
        jobs.append({alias, wide.url(i % Hosts, path(i)), alias});
        wide.serve(path(i), i == 1 ? bodyOf(1) : big + QByteArray::number(i), i == 1 ? 1000 : 10);
    }
    downloader.setMaxInFlight(inFlight);
    downloader.setByteBudget(budget);
    int requestsBeforeFirstPage = -1;
    QObject::connect(&downloader, &PageDownloader::pageWritten, [&](int index) {
        if (index == 0)
            requestsBeforeFirstPage = int(wide.requestLog().size());
    });

    ASSERT_EQ(runToEnd(jobs), End::Finished);

    const qint64 page = big.size() + 3;
    EXPECT_GE(downloader.peakBytesWaiting(), budget);
    EXPECT_LE(downloader.peakBytesWaiting(), budget + inFlight * page);
    EXPECT_LE(requestsBeforeFirstPage, budget / page + inFlight + 1);
    for (int i = 2; i <= n; ++i)
        ASSERT_EQ(contents(file(i)), big + QByteArray::number(i) + "\r\n") << "page " << i;
}

TEST_F(WideDownloadTest, OldPagesGoOnTheWriterThreadBeforeTheFirstPage)
{
    const QDir folder(dir.filePath("download"));
    ASSERT_TRUE(folder.mkpath("."));
    for (const char *name : {"m1.html", "m3.html", "EndOfRoster.html", "gone.html", "m1.txt", "notes.HTML"}) {
        QFile old(folder.filePath(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("last run's");
    }
    auto jobs = spreadMembers(
        3, [](int i) { return i % Hosts; }, [](int) { return 10; });
    downloader.setDeleteOldPages(true);
    QStringList events;
    QObject::connect(&downloader, &PageDownloader::oldPagesDeleted, [&] {
        events << "deleted";
        // Only what is no page is left: backups and files of other endings.
        EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name), (QStringList{"m1.txt", "notes.HTML"}));
    });
    QObject::connect(&downloader, &PageDownloader::pageWritten, [&](int index) { events << QString::number(index); });

    ASSERT_EQ(runToEnd(jobs), End::Finished);

    EXPECT_EQ(events, (QStringList{"deleted", "0", "1", "2"}));
    EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name),
              (QStringList{"EndOfRoster.html", "m1.html", "m1.txt", "m2.html", "m3.html", "notes.HTML"}));
    EXPECT_EQ(contents(file(3)), bodyOf(3) + "\r\n");
}

// Each page is kept with its server's validators; the next download asks whether it
// changed, and an unchanged one is written from its copy as a fetched one would be.
TEST_F(DownloadPagesTest, AnUnchangedPageComesFromItsKeptCopyAndAChangedOneReplacesIt)
{
    const QString kept = dir.filePath("page-cache");
    ASSERT_TRUE(QDir().mkpath(kept));
    downloader.setKeptFolder(kept);
    QList<int> unchanged;
    QObject::connect(&downloader, &PageDownloader::unchangedOnServer, [&](int index) { unchanged << index + 1; });
    QStringList keepFailures;
    QObject::connect(&downloader, &PageDownloader::cannotKeepPage,
                     [&](int, const QString &why) { keepFailures << why; });

    // m1 by ETag and m2 by date; m3 sends no validators; m4 moves to another address
    // whose server would call the old version unchanged; m5's copy vanishes while its
    // fetch is under way; m6 is dropped from the roster before the second download.
    const QByteArray date = "Tue, 05 Mar 2024 10:00:00 GMT";
    auto jobs = members(6, false);
    server.serveVersioned(path(1), bodyOf(1), "\"v1\"");
    server.serveVersioned(path(2), bodyOf(2), {}, date);
    server.serve(path(3), bodyOf(3));
    server.serveVersioned(path(4), bodyOf(4), "\"v1\"");
    server.serveVersioned(path(5), bodyOf(5), "W/\"v1\"", date, 400);
    server.serveVersioned(path(6), bodyOf(6), "\"v1\"");
    ASSERT_EQ(runToEnd(jobs), End::Finished);
    EXPECT_TRUE(unchanged.isEmpty());
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(contents(file(i)), bodyOf(i) + "\r\n") << "page " << i;
    EXPECT_EQ(QDir(kept).entryList(QDir::Files, QDir::Name),
              (QStringList{"m1.page", "m2.page", "m4.page", "m5.page", "m6.page"}));

    // The second download: the folder emptied first, as a run does.
    QDir(dir.filePath("download")).removeRecursively();
    server.serveVersioned(path(2), "<html>new times</html>", {}, "Wed, 06 Mar 2024 10:00:00 GMT");
    server.serveVersioned("/moved/4", "<html>m4 moved</html>", "\"v1\"");
    jobs[3].Page = server.url("/moved/4");
    jobs.removeLast();
    QTimer::singleShot(150, [&] { QFile::remove(QDir(kept).filePath("m5.page")); });
    ASSERT_EQ(runToEnd(jobs), End::Finished);

    EXPECT_EQ(unchanged, QList<int>{1});
    const QByteArray expected[] = {bodyOf(1), "<html>new times</html>", bodyOf(3), "<html>m4 moved</html>", bodyOf(5)};
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(contents(file(i)), expected[i - 1] + "\r\n") << "page " << i;
    EXPECT_EQ(server.notModifiedCount(path(1)), 1);
    EXPECT_EQ(server.notModifiedCount("/moved/4"), 0);
    EXPECT_EQ(server.notModifiedCount(path(5)), 1); // then fetched whole
    EXPECT_EQ(server.requestCount(path(5)), 3);
    EXPECT_EQ(QDir(kept).entryList(QDir::Files, QDir::Name), (QStringList{"m1.page", "m2.page", "m4.page", "m5.page"}));
    EXPECT_TRUE(keepFailures.isEmpty()) << keepFailures.join('\n').toStdString();

    // The changed page's copy replaced the old one: a third download finds it unchanged.
    unchanged.clear();
    ASSERT_EQ(runToEnd(jobs), End::Finished);
    EXPECT_EQ(unchanged, (QList<int>{1, 2, 4, 5}));
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(contents(file(i)), expected[i - 1] + "\r\n") << "page " << i;
    EXPECT_EQ(server.requestCount(path(3)), 3); // fetched whole every time
}
