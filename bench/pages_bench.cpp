// Builds all 32 pages of the site for 10,000 and 100,000 members, rendered in memory
// and written to disk through the page builder, on one core, and prints both sizes
// and the ratio of their times.
#include "pages/PageBuilder.h"
#include "run/Scoring.h"

#include "files/LineFile.h"
#include "files/Workspace.h"
#include "support/ScriptedServices.h"
#include "support/StageRoutes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <sched.h>

namespace {
const char *const TemplateNames[] = {"tavro.html",   "tavro2.html", "stage.html", "diff.html",
                                     "leaders.html", "roster.html", "points.html"};

// The templates of the source tree once they are all there, otherwise a fixture set
// of 80 markers a template, enough for every marker of every page.
std::map<QString, Text> loadTemplates(bool &defaults)
{
    std::map<QString, Text> t;
    defaults = true;
    for (const char *name : TemplateNames) {
        const FileRead r = readWholeFile(QStringLiteral(QUORVANE_SOURCE_DIR "/templates/") + name);
        defaults = defaults && r.ok;
        t[name] = r.data;
    }
    if (defaults)
        return t;
    Text fixture;
    for (int k = 0; k < 80; ++k)
        fixture += "<tr><td>" + Text::number(k) + "</td><td>***</td></tr>\r\n";
    for (const char *name : TemplateNames)
        t[name] = fixture;
    return t;
}

RunData makeRun(int members)
{
    static const char *const colors[] = {"red", "blue", "lime", "yellow", "#ff8800", "white", "aqua"};
    std::mt19937 rng(12345);
    RunData run;
    run.Params.PointColor = "yellow";
    run.Params.PointMax = 100;
    run.Params.PenaltySeconds = 3600;
    run.Params.TableAlign = "center";
    run.Params.Rank123 = true;
    run.RunDate = "Tuesday, March 5, 2024";
    run.RunTime = "3:07 PM";
    run.Members.resize(members);
    for (int i = 0; i < members; ++i) {
        MemberRecord &m = run.Members[i];
        m.Alias = "Agent" + Text::number(i);
        m.Initials = Text(1, char('A' + i % 26)) + char('A' + i / 26 % 26);
        m.RealName = "Member Number " + Text::number(i);
        m.Color = colors[i % 7];
        m.Page = "http://example.org/members/" + Text::number(i) + ".html";
        m.Email = i % 3 ? "agent" + Text::number(i) + "@example.org" : Text();
        m.Status = "A";
        for (auto &perLevel : m.Times)
            for (auto &t : perLevel)
                t = std::int16_t(rng() % 20 == 0 ? 3600 : 40 + rng() % 900); // some N/A, many ties
    }
    run.WorldRecords = computeWorldRecords(run.Members);
    FinishScoring(run);
    return run;
}

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Measure {
    double memoryMs = 1e300, diskMs = 1e300;
    qint64 bytes = 0;
};

// All 32 pages rendered in memory, as the page builder renders them.
void inMemory(const RunData &base, const std::map<QString, Text> &templates, Measure &m)
{
    RunData run = base;
    const std::vector<PageSpec> pages = SitePages();
    const auto t0 = Clock::now();
    qint64 bytes = 0;
    Text page; // one buffer for every page, as the page builder keeps it
    for (const PageSpec &p : pages) {
        RenderTemplate(templates.at(p.templateName), p.firstMarker, p.markers(run), page);
        bytes += page.size();
    }
    m.memoryMs = std::min(m.memoryMs, msSince(t0));
    m.bytes = bytes;
}

// All 32 pages built into a fresh working folder, each written atomically.
void onDisk(const RunData &base, const std::map<QString, Text> &templates, Measure &m)
{
    QTemporaryDir dir;
    const Workspace ws(dir.path());
    QDir(dir.path()).mkpath("templates");
    for (const auto &[name, data] : templates)
        writeFileAtomic(ws.templateFile(name), data);
    RunData run = base;
    ScriptedServices ui;
    const auto t0 = Clock::now();
    if (buildSite(run, ws, ui) != BuildResult::Completed || !ui.boxes.isEmpty()) {
        std::fprintf(stderr, "page building failed: %s\n", qPrintable(ui.boxTexts().join('\n')));
        std::exit(1);
    }
    m.diskMs = std::min(m.diskMs, msSince(t0));
}
} // namespace

int main()
{
    // One core, as the window's single thread has.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(std::max(0, sched_getcpu()), &one);
    sched_setaffinity(0, sizeof one, &one);

    bool defaults = false;
    const std::map<QString, Text> templates = loadTemplates(defaults);
    std::printf("pages_bench: all 32 pages, one core, best of 5 runs, templates: %s\n",
                defaults ? "templates/ of the source tree" : "fixture set (80 markers each)");
    std::printf("%10s %16s %14s %12s\n", "members", "in memory (ms)", "on disk (ms)", "output (MB)");
    // The two sizes in turn, so that the load of a shared machine falls on both alike;
    // the best of five runs of each.
    const RunData smallRun = makeRun(10000), bigRun = makeRun(100000);
    Measure small, big;
    for (int rep = 0; rep < 5; ++rep) {
        inMemory(smallRun, templates, small);
        inMemory(bigRun, templates, big);
        onDisk(smallRun, templates, small);
        onDisk(bigRun, templates, big);
    }
    std::printf("%10d %16.1f %14.1f %12.1f\n", 10000, small.memoryMs, small.diskMs, small.bytes / 1e6);
    std::printf("%10d %16.1f %14.1f %12.1f\n", 100000, big.memoryMs, big.diskMs, big.bytes / 1e6);
    std::printf("time ratio 100000 / 10000 members: in memory %.1fx, on disk %.1fx (members 10x)\n",
                big.memoryMs / small.memoryMs, big.diskMs / small.diskMs);
    return 0;
}
