// Throughput of the page scan on members' pages: long prose and markup before the
// times table, so the scan walks the whole page, as it does on a big page whose table
// comes last.
#include "files/LineFile.h"
#include "run/PageScan.h"
#include "run/TimeFinder.h"
#include "run/WindowServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The prose holds near misses on purpose: clock times such as 12:30 and 1:48, level names and an
// N/A, all outside the times table, so the scan has to pass over them before it reaches the real
// rows.
const char *const Filler[] = {
    "<div class=\"post\"><h2>Run notes, 12:30 on a Sunday</h2>\r\n",
    "<p>Finally got the <a href=\"http://example.net/vids/dd.html\">Defection</a> route down. ",
    "The door skip needs a <em>precise</em> strafe and a good deal of patience; ",
    "nine tries in a row ended at the second guard.</p>\r\n",
    "<p style=\"color:#c0c0c0; font-family:Verdana\">Sidenote: my controller's stick is ",
    "worn down and drifts to the left, so I ordered a new one and it should land on Monday.</p>\r\n",
    "<ul><li>Investigation: 1:48 today, an old trick from the forums</li>",
    "<li>Extraction: grenade damage boost, not consistent</li><li>N/A yet on Perfect</li></ul>\r\n",
    "<!-- counter: 18231 visits since 05:17 -->\r\n",
    "<span class=\"date\">Posted Wed, 14 Nov at 10:04</span> <b>Comments (3)</b></div>\r\n",
};

// size is a lower bound: whole fragments are added until the page reaches it, and the table comes
// on top, so the page ends up somewhat larger than asked.
Text memberPage(qsizetype size)
{
    Text page = "<html><head><title>My times</title>\r\n<style>body{margin:0;padding:4px}</style>"
                "</head><body>\r\n";
    for (std::size_t i = 0; page.size() < size; i = (i + 1) % std::size(Filler))
        page += Filler[i];
    page += "<table border=\"1\" cellpadding=\"2\">\r\n<tr><th>Level</th><th>Agent</th>"
            "<th>Special Agent</th><th>Perfect Agent</th></tr>\r\n";
    for (int l = 0; l < LevelCount; ++l) {
        // Every row gets two times and one N/A; for l = 12 they are 1:02, 2:22 and N/A.
        page += "<tr><td>" + Text(LevelShortNames[l].data(), LevelShortNames[l].size())
                + "</td><td><font color=\"green\">1:0" + Text::number(l % 10)
                + "</font></td>"
                  "<td>2:"
                + Text::number(10 + l) + "</td><td>N/A</td></tr>\r\n";
    }
    return page + "</table>\r\n</body></html>\r\n\r\n";
}

void BM_ScanPage(benchmark::State &state)
{
    const Text page = memberPage(state.range(0));
    PerLevel<std::int16_t> times{};
    // One untimed scan first: a page the scan can't complete would give a throughput figure for
    // the wrong work, so the benchmark stops with an error instead.
    if (!scanTimes(page, 600, nullptr, times).complete) {
        state.SkipWithError("the bench page is incomplete");
        return;
    }
    for (auto _ : state) {
        const PageScanResult r = scanTimes(page, 600, nullptr, times);
        // Keeps the compiler from dropping a scan whose results nothing else reads.
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(times);
    }
    state.SetBytesProcessed(state.iterations() * page.size());
    state.counters["page_bytes"] = double(page.size());
}

// One pass over a whole run with the old pages kept: read, scan, backup, forced times.
// range(1) = 1: the backups already hold these times (the usual case from run to run),
// 0: every backup is written anew.
void BM_FindTimesPass(benchmark::State &state)
{
    const bool backupsKept = state.range(1) == 1;
    QTemporaryDir dir;
    const Workspace ws(dir.path());
    QDir(dir.path()).mkdir("download");
    const Text page = memberPage(16 << 10);
    RunData run;
    run.Params.PenaltySeconds = 600;
    for (int i = 0; i < state.range(0); ++i) {
        MemberRecord m;
        m.Alias = "member" + Text::number(i);
        writeFileAtomic(ws.download(pageFileName(m.Alias)), page);
        run.Members.push_back(m);
    }
    writeFileAtomic(ws.download(EndMarkerName), Text());
    // This untimed pass writes the backups, so with range(1) = 1 even the first timed pass finds
    // them in place.
    FindTimesPass(run, ws, {}).run();
    for (auto _ : state) {
        state.PauseTiming();
        // Each record is cut back to its alias, so no times or done marks from the previous pass
        // carry over; this and the deletions stay outside the measured time.
        for (auto &m : run.Members) {
            m = MemberRecord{m.Alias};
            if (!backupsKept)
                QFile::remove(ws.download(backupFileName(m.Alias)));
        }
        state.ResumeTiming();
        FindTimesPass pass(run, ws, {});
        if (pass.run() != FindTimesPass::Result::Done || !pass.problems().isEmpty())
            state.SkipWithError("the pass did not finish cleanly");
    }
    state.counters["members"] = double(state.range(0));
    // The rate counts members over all iterations and is then inverted to time per member: a 20 ms
    // pass over 1000 members gives 20 microseconds.
    state.counters["per_member_us"] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_ScanPage)->Arg(64 << 10)->Arg(2 << 20);
// Wall time is used because a pass reads and writes files, and waiting for the disk does not show
// in CPU time.
BENCHMARK(BM_FindTimesPass)->Args({1000, 1})->Args({1000, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
