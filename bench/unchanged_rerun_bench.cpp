// Downloads 1000 members' pages twice from a local server on 50 loopback addresses
// that sends an ETag with every page and answers every request after 100 ms; nothing
// changes between the two downloads. Side by side in one run: with the pages kept
// (the second download asks whether each page changed) and without (every page is
// fetched whole each time, as a server without validators is). Prints the bytes the
// server sent and the seconds each download took.
//
//   unchanged_rerun_bench [members]     (default 1000)
#include "run/PageDownloader.h"
#include "support/ScriptedServices.h"
#include "support/StageRoutes.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int AnswerMs = 100;
constexpr int Hosts = 50;

// A member's page as such pages look: about 12 KB of text around a table.
QByteArray memberPage(int member)
{
    QByteArray page = "<html><body><h1>Member " + QByteArray::number(member) + "</h1>\r\n";
    for (int i = 0; i < 160; ++i)
        page += "<p>News, notes and links about my runs, nothing the times depend on.</p>\r\n";
    return page + "</body></html>";
}

struct Measured {
    double seconds = 0;
    qint64 bytes = 0;
    bool ok = false;
};

Measured download(TestHttpServer &server, const QList<PageJob> &jobs, const QString &folder, const QString &kept)
{
    QDir(folder).removeRecursively(); // every run empties download/
    ScriptedServices ui;
    DownloadService net;
    PageDownloader downloader(net, folder);
    routeStage(downloader, ui, WindowServices::Bar::Download);
    if (!kept.isEmpty())
        downloader.setKeptFolder(kept);
    Measured m;
    QEventLoop loop;
    QObject::connect(&downloader, &PageDownloader::finished, [&] {
        m.ok = ui.boxes.isEmpty();
        loop.quit();
    });
    QObject::connect(&downloader, &PageDownloader::aborted, &loop, &QEventLoop::quit);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    const qint64 before = server.bytesSent();
    QElapsedTimer clock;
    clock.start();
    downloader.start(jobs);
    loop.exec();
    m.seconds = clock.nsecsElapsed() / 1e9;
    m.bytes = server.bytesSent() - before;
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    ensureCoreApplication();
    const int members = argc > 1 ? std::atoi(argv[1]) : 1000;
    TestHttpServer server(TestHttpServer::loopbackHosts(Hosts));
    QList<PageJob> jobs;
    for (int i = 0; i < members; ++i) {
        const QByteArray path = "/page/" + QByteArray::number(i);
        server.serveVersioned(path, memberPage(i), "\"v" + QByteArray::number(i) + "\"", {}, AnswerMs);
        const Text alias = "member" + QByteArray::number(i);
        jobs.append({alias, server.url(i % Hosts, path), alias});
    }

    std::printf("%d members' pages from %d loopback hosts, answers after %d ms, nothing changed in between\n\n",
                members, Hosts, AnswerMs);
    std::printf("  %-12s %-7s %12s %9s\n", "pages", "run", "bytes sent", "seconds");
    bool ok = true;
    for (const bool keep : {false, true}) {
        QTemporaryDir dir;
        const QString kept = keep ? dir.filePath(QStringLiteral("page-cache")) : QString();
        if (keep)
            QDir().mkpath(kept);
        for (const char *run : {"first", "second"}) {
            const Measured m = download(server, jobs, dir.filePath(QStringLiteral("download")), kept);
            ok &= m.ok;
            std::printf("  %-12s %-7s %12lld %9.2f%s\n", keep ? "kept" : "not kept", run, qlonglong(m.bytes), m.seconds,
                        m.ok ? "" : "  FAILED");
            std::fflush(stdout);
        }
    }
    return ok ? 0 : 1;
}
