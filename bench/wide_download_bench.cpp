// The download of many members against a local server that listens on 50 loopback
// addresses, each a host of its own to the client, and answers every page after
// 100 ms. Each case runs in a child process of its own, which reports its time and its
// peak memory (the high-water mark of its resident set); the server runs in another
// child, so that its memory is not counted as the download's:
//
//   spread   1000 members over 50 hosts, in turn (member i on host i mod 50)
//   grouped  1000 members over 50 hosts, each host's 20 members one after the other
//   skewed   1000 members, 400 of them on one host and the rest over 49 others
//   slow     300 members on one host, 6 of them answering in 3 s
//
// The bound of the first three is max(ceil(n/64), the largest ceil(n_h/6) of any host)
// answers one after the other; that of "slow" is the time that keeps 6 connections
// busy, every answer's time summed over 6. A case meets its goal within 1.3x its bound.
//
//   wide_download_bench [case]     (every case when none is named)
//   wide_download_bench serve CASE / wide_download_bench CASE PORT     (the two children)
#include "run/PageDownloader.h"
#include "support/ScriptedServices.h"
#include "support/StageRoutes.h"
#include "support/TestHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr int AnswerMs = 100;
constexpr int SlowMs = 3000;
constexpr int Hosts = 50;
constexpr int InFlight = 64;
constexpr int PerHost = 6;

// A member's page as such pages look: about 12 KB of text around a table.
QByteArray memberPage(int member)
{
    QByteArray page = "<html><body><h1>Member " + QByteArray::number(member) + "</h1>\r\n";
    for (int i = 0; i < 160; ++i)
        page += "<p>News, notes and links about my runs, nothing the times depend on.</p>\r\n";
    return page + "</body></html>";
}

struct Case {
    const char *name;
    int members;
    std::function<int(int member)> hostOf; // 0-based
    std::function<bool(int member)> slow;
};

const std::vector<Case> &cases()
{
    static const std::vector<Case> all = {
        {"spread", 1000, [](int i) { return i % Hosts; }, [](int) { return false; }},
        {"grouped", 1000, [](int i) { return i / 20; }, [](int) { return false; }},
        {"skewed", 1000, [](int i) { return i % 5 < 2 ? 0 : 1 + i % 49; }, [](int) { return false; }},
        {"slow", 300, [](int) { return 0; }, [](int i) { return i % 50 == 25; }},
    };
    return all;
}

// The least time the case can take in seconds, as the header says.
double boundOf(const Case &c)
{
    std::map<int, int> perHost;
    double answerMs = 0;
    for (int i = 0; i < c.members; ++i) {
        ++perHost[c.hostOf(i)];
        answerMs += c.slow(i) ? SlowMs : AnswerMs;
    }
    if (perHost.size() == 1 && answerMs != c.members * AnswerMs)
        return std::max<double>(SlowMs, answerMs / PerHost) / 1000.0;
    int rounds = (c.members + InFlight - 1) / InFlight;
    for (const auto &[host, count] : perHost)
        rounds = std::max(rounds, (count + PerHost - 1) / PerHost);
    return rounds * AnswerMs / 1000.0;
}

long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Serves a case's pages until its input closes; prints the port first.
int serveCase(const Case &c)
{
    TestHttpServer server(TestHttpServer::loopbackHosts(Hosts));
    for (int i = 0; i < c.members; ++i)
        server.serve("/page/" + QByteArray::number(i), memberPage(i), c.slow(i) ? SlowMs : AnswerMs);
    std::printf("%d\n", int(server.port()));
    std::fflush(stdout);
    char line[16];
    while (std::fgets(line, sizeof line, stdin))
        ;
    return 0;
}

// Downloads a case's pages from the server at port: prints "seconds peak-kB ok".
int downloadCase(const Case &c, int port)
{
    QList<PageJob> jobs;
    for (int i = 0; i < c.members; ++i) {
        const Text alias = "member" + QByteArray::number(i);
        jobs.append({alias,
                     "http://127.0.0." + QByteArray::number(c.hostOf(i) + 1) + ':' + QByteArray::number(port) + "/page/"
                         + QByteArray::number(i),
                     alias});
    }
    QTemporaryDir dir;
    ScriptedServices ui;
    DownloadService net;
    PageDownloader downloader(net, dir.filePath(QStringLiteral("download")));
    routeStage(downloader, ui, WindowServices::Bar::Download);
    downloader.setMaxInFlight(PageDownloader::Pipelined);

    bool ok = false;
    QEventLoop loop;
    QObject::connect(&downloader, &PageDownloader::finished, [&] {
        ok = ui.boxes.isEmpty();
        loop.quit();
    });
    QObject::connect(&downloader, &PageDownloader::aborted, &loop, &QEventLoop::quit);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    downloader.start(jobs);
    loop.exec();
    std::printf("%.3f %ld %d\n", clock.nsecsElapsed() / 1e9, peakKb(), ok ? 1 : 0);
    return ok ? 0 : 1;
}

struct Measured {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
};

Measured measure(const Case &c)
{
    const QString self = QCoreApplication::applicationFilePath();
    const QString name = QString::fromLatin1(c.name);
    QProcess server;
    server.start(self, {QStringLiteral("serve"), name});
    if (!server.waitForReadyRead(30000))
        return {};
    const QByteArray port = server.readLine().trimmed();
    QProcess client;
    client.start(self, {name, QString::fromLatin1(port)});
    client.waitForFinished(-1);
    server.closeWriteChannel();
    server.waitForFinished(10000);
    const QList<QByteArray> out = client.readAllStandardOutput().trimmed().split(' ');
    Measured m;
    m.ok = client.exitCode() == 0 && out.value(2) == "1";
    m.seconds = out.value(0).toDouble();
    m.peakMiB = out.value(1).toDouble() / 1024.0;
    return m;
}

const Case *caseNamed(const char *name)
{
    for (const Case &c : cases())
        if (std::strcmp(name, c.name) == 0)
            return &c;
    std::fprintf(stderr, "no case %s\n", name);
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    ensureCoreApplication();
    if (argc == 3 && std::strcmp(argv[1], "serve") == 0) {
        const Case *c = caseNamed(argv[2]);
        return c ? serveCase(*c) : 2;
    }
    if (argc == 3) {
        const Case *c = caseNamed(argv[1]);
        return c ? downloadCase(*c, std::atoi(argv[2])) : 2;
    }

    std::printf("members' pages from 50 loopback hosts, answers after %d ms (slow ones %d ms), "
                "%d fetches in flight at most\n\n",
                AnswerMs, SlowMs, PageDownloader::Pipelined);
    std::printf("  %-8s %8s %8s %8s %7s %10s\n", "case", "members", "seconds", "bound", "ratio", "peak MiB");
    bool met = true;
    for (const Case &c : cases()) {
        if (argc == 2 && std::strcmp(argv[1], c.name) != 0)
            continue;
        const Measured m = measure(c);
        const double bound = boundOf(c);
        const bool within = m.ok && m.seconds <= 1.3 * bound;
        met &= within;
        std::printf("  %-8s %8d %8.2f %8.2f %7.2f %10.1f  %s\n", c.name, c.members, m.seconds, bound, m.seconds / bound,
                    m.peakMiB,
                    !m.ok    ? "FAILED"
                    : within ? "within 1.3x"
                             : "MISSED 1.3x");
        std::fflush(stdout);
    }
    return met ? 0 : 1;
}
