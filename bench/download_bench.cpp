// Downloads and finds the times of 300 members against a local server that delays
// every answer by 100 ms, pipelined (one host: 6 fetches in flight) and one fetch at a time, side
// by side in one run. The time finder runs as in a real run: on the 1000 ms hand-over
// timer, interleaved with the fetches. A 10 ms timer measures how late the event loop
// gets to it, i.e. the longest stretch the window's thread is kept busy; the time
// finder's passes are timed on their own, to tell their share from the download's.
//
//   download_bench [members]     (default 300)
#include "model/RunData.h"
#include "run/PageDownloader.h"
#include "run/TimeFinder.h"
#include "support/ScriptedServices.h"
#include "support/StageRoutes.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int AnswerDelayMs = 100;
constexpr int HandOverMs = 1000;
constexpr int SliceMs = 2;

// A member's page as such pages look: some text, then the table of 21 levels with
// the three difficulties' times, then more text. About 12 KB.
QByteArray memberPage(int member)
{
    QByteArray page = "<html><head><title>Times of member " + QByteArray::number(member) + "</title></head><body>\r\n";
    for (int i = 0; i < 40; ++i)
        page += "<p>News, notes and links about my runs, nothing the times depend on.</p>\r\n";
    page += "<table border=1>\r\n<tr><th>Level</th><th>Agent</th><th>Special Agent</th><th>Perfect Agent</th></tr>\r\n";
    for (int level = 0; level < 21; ++level) {
        page +=
            "<tr><td>" + (level == 0 ? QByteArray("Defection") : "Level " + QByteArray::number(level + 1)) + "</td>";
        for (int d = 0; d < 3; ++d) {
            const int seconds = 60 + (member * 7 + level * 13 + d * 29) % 500;
            page += "<td>" + QByteArray::number(seconds / 60) + ":"
                    + QByteArray::number(seconds % 60).rightJustified(2, '0') + "</td>";
        }
        page += "</tr>\r\n";
    }
    page += "</table>\r\n";
    for (int i = 0; i < 60; ++i)
        page += "<p>More about the game, the community and the site, line by line.</p>\r\n";
    return page + "</body></html>";
}

// The longest time the event loop took beyond a 10 ms timer's interval.
class LatenessProbe
{
public:
    LatenessProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worstNs = std::max(m_worstNs, now - m_lastNs - 10'000'000);
            m_lastNs = now;
        });
        m_clock.start();
        m_lastNs = 0;
        m_timer.start();
    }
    double worstMs() const { return m_worstNs / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_worstNs = 0;
};

struct Outcome {
    double seconds = 0;
    double worstLatenessMs = 0;
    bool ok = false;
    int timesFound = 0; // members whose 63 times came from their page
    int passes = 0;     // the time finder's, and the time they took
    double worstPassMs = 0;
    double worstSliceMs = 0; // the longest stretch of one pass without a break
    double totalPassMs = 0;
};

// One download of every page; with findTimes, also the time finder's passes on the
// hand-over timer until every member is done.
Outcome runOnce(TestHttpServer &server, int members, int inFlight, bool findTimes)
{
    QTemporaryDir dir;
    const Workspace workspace(dir.path());
    QDir().mkpath(workspace.download(QString()));
    QFile(workspace.times()).open(QIODevice::WriteOnly); // no forced times

    RunData run;
    QList<PageJob> jobs;
    for (int i = 1; i <= members; ++i) {
        MemberRecord m;
        m.Alias = "member" + QByteArray::number(i);
        m.Page = server.url("/page/" + QByteArray::number(i));
        run.Members.push_back(m);
        jobs.append({m.Alias, m.Page, m.Alias});
    }
    run.Params.PenaltySeconds = 3599;

    ScriptedServices ui;
    DownloadService net;
    PageDownloader downloader(net, workspace.download(QString()));
    routeStage(downloader, ui, WindowServices::Bar::Download);
    downloader.setMaxInFlight(inFlight);
    FindTimesPass::Hooks hooks;
    hooks.safeName = [&run](std::size_t index) { return run.Members[index].Alias; };
    hooks.transferBusy = [&] { return downloader.busy(); };
    hooks.progress = [&](const WindowServices::Progress &p) { ui.progress(p); };
    FindTimesPass pass(run, workspace, hooks);

    Outcome out;
    QEventLoop loop;
    bool downloaded = false, timesDone = !findTimes, failed = false;
    auto check = [&] {
        if ((downloaded && timesDone) || failed)
            loop.quit();
    };
    QObject::connect(&downloader, &PageDownloader::finished, [&] {
        downloaded = true;
        check();
    });
    QObject::connect(&downloader, &PageDownloader::aborted, [&] {
        failed = true;
        check();
    });

    // The hand-over timer, as the run arms it before the first fetch; a pass goes on in
    // slices of a few milliseconds, as the run cuts it.
    QTimer handOver;
    handOver.setSingleShot(true);
    handOver.setInterval(HandOverMs);
    QTimer slice;
    slice.setSingleShot(true);
    slice.setInterval(0);
    double passMs = 0;
    const auto continuePass = [&] {
        QElapsedTimer passClock;
        passClock.start();
        const FindTimesPass::Result result = pass.run(SliceMs);
        const double ms = passClock.nsecsElapsed() / 1e6;
        passMs += ms;
        out.totalPassMs += ms;
        out.worstSliceMs = std::max(out.worstSliceMs, ms);
        if (result == FindTimesPass::Result::Paused) {
            slice.start();
            return;
        }
        ++out.passes;
        out.worstPassMs = std::max(out.worstPassMs, std::exchange(passMs, 0.0));
        if (result == FindTimesPass::Result::Waiting) {
            handOver.start();
            return;
        }
        timesDone = true;
        check();
    };
    QObject::connect(&slice, &QTimer::timeout, continuePass);
    QObject::connect(&handOver, &QTimer::timeout, continuePass);

    LatenessProbe probe;
    QElapsedTimer clock;
    clock.start();
    if (findTimes)
        handOver.start();
    downloader.start(jobs);
    loop.exec();

    out.seconds = clock.nsecsElapsed() / 1e9;
    out.worstLatenessMs = probe.worstMs();
    out.ok = !failed && ui.boxes.isEmpty();
    for (const MemberRecord &m : run.Members)
        out.timesFound += m.PageDone && m.TimesFound;
    return out;
}

bool report(const char *what, bool met)
{
    std::printf("  %-62s %s\n", what, met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char **argv)
{
    ensureCoreApplication();
    const int members = argc > 1 ? std::atoi(argv[1]) : 300;

    TestHttpServer server;
    server.setDefaultDelay(AnswerDelayMs);
    for (int i = 1; i <= members; ++i)
        server.serve("/page/" + QByteArray::number(i), memberPage(i));

    std::printf("%d members, every answer delayed by %d ms, hand-over timer %d ms\n\n", members, AnswerDelayMs,
                HandOverMs);
    std::printf("  %-38s %8s %14s %6s %7s %23s\n", "", "seconds", "worst late ms", "found", "passes",
                "pass ms slice/worst/all");
    struct Row {
        const char *name;
        int inFlight;
        bool findTimes;
        Outcome out;
    } rows[] = {
        {"download, pipelined (6 per host)", PageDownloader::Pipelined, false, {}},
        {"download, one at a time", PageDownloader::OneAtATime, false, {}},
        {"download + find times, pipelined", PageDownloader::Pipelined, true, {}},
        {"download + find times, one at a time", PageDownloader::OneAtATime, true, {}},
    };
    bool allOk = true;
    for (Row &row : rows) {
        row.out = runOnce(server, members, row.inFlight, row.findTimes);
        allOk = allOk && row.out.ok;
        std::printf("  %-38s %8.3f %14.1f %6d %7d %7.1f/%7.1f/%7.1f%s\n", row.name, row.out.seconds,
                    row.out.worstLatenessMs, row.out.timesFound, row.out.passes, row.out.worstSliceMs,
                    row.out.worstPassMs, row.out.totalPassMs, row.out.ok ? "" : "  (failed)");
        std::fflush(stdout);
    }

    const double bound = 1.3 * std::ceil(members / 6.0) * AnswerDelayMs / 1000.0;
    const double downloadRatio = rows[1].out.seconds / rows[0].out.seconds;
    const double fullRatio = rows[3].out.seconds / rows[2].out.seconds;
    double worstLate = 0;
    for (const Row &row : rows)
        worstLate = std::max(worstLate, row.out.worstLatenessMs);

    std::printf("\n  speed-up: download %.2fx, download + find times %.2fx; bound %.2f s\n\n", downloadRatio, fullRatio,
                bound);
    bool met = allOk && rows[2].out.timesFound == members;
    met &= report("pipelined download + find times >= 5x one at a time", fullRatio >= 5);
    met &= report("pipelined download >= 5x one at a time", downloadRatio >= 5);
    char text[100];
    std::snprintf(text, sizeof text, "pipelined download + find times within %.2f s", bound);
    met &= report(text, rows[2].out.seconds <= bound);
    met &= report("event loop never blocked 50 ms or more", worstLate < 50);
    return met ? 0 : 1;
}
