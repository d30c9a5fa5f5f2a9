// A whole update run of 300 members as the window drives it: pages from a local HTTP
// server, the time finder on the 1000 ms hand-over timer, scoring, the 32 pages, every
// file sent to a local FTP server, the statistics and the reload. A 10 ms timer
// measures how late the event loop gets to it, that is the longest stretch the
// window's thread was kept busy, worst overall and worst per phase (by the status line
// shown when the stretch ended). Then a second downloading run, which first deletes
// the pages of the first, and the same with the old pages kept, where the first tick
// handles every member.
//
//   run_lateness_bench [members] [answer delay ms]     (defaults 300 and 20)
#include "cli/SampleSite.h"
#include "cli/WorkingFolder.h"
#include "files/LineFile.h"
#include "files/RosterFile.h"
#include "files/SafeNames.h"
#include "files/SettingsFile.h"
#include "run/UpdateRun.h"
#include "state/AppState.h"
#include "support/ScriptedServices.h"
#include "support/TestFtpServer.h"
#include "support/TestHttpServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

constexpr int HandOverMs = 1000;
constexpr double LimitMs = 50;

// The phase a status text belongs to.
QString phaseOf(const QString &status)
{
    for (const char *prefix : {"Downloading page", "Finding times", "Calculating", "Creating file", "Uploading file"})
        if (status.startsWith(QLatin1String(prefix)))
            return QString::fromLatin1(prefix);
    return status;
}

class LatenessProbe
{
public:
    explicit LatenessProbe(const ScriptedServices &ui) : m_ui(ui)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double lateMs = (now - m_lastNs - 10'000'000) / 1e6;
            m_lastNs = now;
            // A stretch counts for the phase it ended in and the one it began in.
            const QString phase = phaseOf(m_ui.status);
            for (const QString &p : {m_lastPhase, phase}) {
                double &worst = m_byPhase[p];
                worst = std::max(worst, lateMs);
            }
            m_lastPhase = phase;
        });
        m_clock.start();
        m_timer.start();
    }
    const std::map<QString, double> &byPhase() const { return m_byPhase; }
    double worst() const
    {
        double w = 0;
        for (const auto &[phase, ms] : m_byPhase)
            w = std::max(w, ms);
        return w;
    }

private:
    const ScriptedServices &m_ui;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    QString m_lastPhase = QStringLiteral("Ready");
    std::map<QString, double> m_byPhase;
};

struct Outcome {
    bool finished = false;
    double seconds = 0;
    double worstMs = 0;
};

Outcome runOnce(const char *what, const QString &folder, Settings s, bool keepPages, const TestFtpServer &ftp)
{
    const Workspace ws(folder);
    s.KeepPages = keepPages ? 1 : 0;
    writeSettingsFile(ws.settings(), s);

    ScriptedServices ui;
    ui.autoTick = true;
    ui.autoTickDelayMs = HandOverMs; // the window's hand-over timer
    AppState state(folder, nullptr);
    state.LoadAll(ui);
    Settings live = state.settings();
    live.Password = ftp.options().password.toLatin1();
    state.setSettings(live);
    ui.answers = {WindowServices::Answer::Yes, WindowServices::Answer::Ok};

    UpdateRun run(state, ui);
    Outcome out;
    QEventLoop loop;
    RunEnd end;
    QObject::connect(&run, &UpdateRun::ended, &loop, [&](const RunEnd &e) {
        end = e;
        loop.quit();
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    LatenessProbe probe(ui);
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(20, &run, &UpdateRun::StartUpdate); // inside the loop, so the probe sees it
    loop.exec();
    out.seconds = clock.nsecsElapsed() / 1e9;
    out.finished = end.outcome == RunEnd::Outcome::Finished && ui.unexpectedBoxes == 0;
    out.worstMs = probe.worst();

    std::printf("%s: %s in %.2f s, %d boxes\n", what, out.finished ? "finished" : "DID NOT FINISH", out.seconds,
                int(ui.boxes.size()));
    for (const auto &[phase, ms] : probe.byPhase())
        std::printf("  worst lateness %-20s %7.1f ms\n", qPrintable(phase), ms);
    if (!out.finished)
        std::printf("  boxes:\n%s\n", qPrintable(ui.boxTexts().join(QLatin1Char('\n'))));
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    ensureCoreApplication();
    const int count = argc > 1 ? std::atoi(argv[1]) : 300;
    const int delayMs = argc > 2 ? std::atoi(argv[2]) : 20;

    QTemporaryDir dir;
    const Workspace ws(dir.path());
    if (const QString error = initWorkingFolder(dir.path()); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }

    TestHttpServer http;
    http.setDefaultDelay(delayMs);
    MemberTable members = sampleMembers(count, http.url("/m/"));
    // Pages as members' pages look: about 12 KB, most of it text around the table.
    Text filler;
    for (int i = 0; i < 100; ++i)
        filler += "<p>News, notes and links about my runs, nothing the times depend on.</p>\r\n";
    for (const MemberRecord &m : members)
        http.serve(m.Page.mid(m.Page.indexOf("/m/")), filler + sampleTimesPage(m.Alias, m.Times) + filler);
    WriteRoster(ws.roster(), members, RosterOrder::Table);
    for (const MemberRecord &m : members) // as the member editor's Save does
        if (IsUnsafeAlias(m.Alias))
            AssignAliasNumber(ws.invalidChars(), m.Alias);
    writeFileAtomic(ws.upload(QStringLiteral("tavro.jpg")), QByteArray(20000, 'j'));

    TestFtpServer ftp;
    if (!ftp.start({})) {
        std::fprintf(stderr, "FTP server: %s\n", qPrintable(ftp.error()));
        return 2;
    }
    Settings s;
    s.Server = "127.0.0.1:" + Text::number(ftp.port());
    s.Username = ftp.options().user.toLatin1();
    s.PtMax = 6;
    s.Penalty = 7;
    s.TableAlign = 1;
    s.ShowWRs = 1;
    s.Tavro = s.Tavro2 = s.Stage = s.Diff = s.Leaders = s.Roster = s.Points = s.Pic = 1;

    std::printf("%d members, every answer delayed by %d ms, hand-over timer %d ms, 33 files uploaded\n\n", count,
                delayMs, HandOverMs);
    const Outcome runs[] = {
        runOnce("pages downloaded", dir.path(), s, false, ftp),
        runOnce("pages downloaded again (the first run's deleted)", dir.path(), s, false, ftp),
        runOnce("old pages kept", dir.path(), s, true, ftp),
    };

    bool met = true;
    double worst = 0;
    for (const Outcome &run : runs) {
        met &= run.finished && run.worstMs < LimitMs;
        worst = std::max(worst, run.worstMs);
    }
    std::printf("\n  event loop never blocked %.0f ms or more: %s (worst %.1f ms)\n", LimitMs, met ? "met" : "MISSED",
                worst);
    return met ? 0 : 1;
}
