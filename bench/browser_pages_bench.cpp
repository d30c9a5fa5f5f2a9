// How a browser copes with the biggest pages: builds the site of 100,000 members (or
// the number given) from the default templates, or from a templates folder given
// with --templates, then has headless Chromium open the full rankings page and a
// stage page in light and dark pages through browser_pages.js, and prints the first
// paint, the load and how soon a script answers after the load. With --floors 1 it
// also opens the two long pages as no style could do better: every row an empty box
// of its height, and no rows at all. What those take after the load is the least
// any style that keeps the rows on the page can take.
//   browser_pages_bench [--members N] [--templates DIR] [--runs N] [--keep DIR] [--floors 1]
#include "model/ScoreTotals.h"
#include "pages/PageBuilder.h"
#include "run/Scoring.h"

#include "files/LineFile.h"
#include "files/Workspace.h"
#include "support/ScriptedServices.h"
#include "support/StageRoutes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

namespace {
const QString Chromium = QStringLiteral("/usr/bin/chromium");

RunData makeRun(int members)
{
    static const char *const colors[] = {"red", "blue", "lime", "yellow", "#ff8800", "white", "navy", "gold"};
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
        m.Alias = i % 97 ? "Agent" + Text::number(i) : "Agent " + Text::number(i) + " of the long name";
        m.Initials = Text(1, char('A' + i % 26)) + char('A' + i / 26 % 26);
        m.Color = colors[i % 8];
        m.Page = "http://example.org/members/" + Text::number(i) + ".html";
        m.Email = "agent" + Text::number(i) + "@example.org";
        for (auto &perLevel : m.Times)
            for (auto &t : perLevel)
                t = std::int16_t(rng() % 20 == 0 ? 3600 : 40 + rng() % 900);
    }
    run.WorldRecords = computeWorldRecords(run.Members);
    FinishScoring(run);
    return run;
}

// A copy of a built page with one more style sheet at the end of its head, so its rules
// win over the template's.
QString withStyle(const QString &page, const char *suffix, const char *style)
{
    QFile in(page);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = in.readAll();
    const qsizetype head = bytes.indexOf("</head>");
    if (head < 0)
        return {};
    bytes.insert(head, QByteArray("<style>") + style + "</style>\r\n");
    const QString copy = page.chopped(4) + suffix + ".htm";
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return {};
    return copy;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int members = 100000, runs = 1;
    bool floors = false;
    QString templates = QStringLiteral(QUORVANE_SOURCE_DIR "/templates"), keep;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--members")
            members = args[i + 1].toInt();
        else if (args[i] == "--templates")
            templates = args[i + 1];
        else if (args[i] == "--runs")
            runs = args[i + 1].toInt();
        else if (args[i] == "--keep")
            keep = args[i + 1];
        else if (args[i] == "--floors")
            floors = args[i + 1] != "0";
    }
    if (!QFile::exists(Chromium)) {
        std::fprintf(stderr, "headless Chromium is not installed at %s\n", qPrintable(Chromium));
        return 2;
    }
    QTemporaryDir dir;
    const QString folder = keep.isEmpty() ? dir.path() : keep;
    const Workspace ws(folder);
    QDir().mkpath(ws.file("templates"));
    for (const QString &name : QDir(templates).entryList(QDir::Files)) {
        QFile::remove(ws.templateFile(name));
        QFile::copy(templates + "/" + name, ws.templateFile(name));
    }
    RunData run = makeRun(members);
    ScriptedServices ui;
    if (buildSite(run, ws, ui) != BuildResult::Completed || !ui.boxes.isEmpty()) {
        std::fprintf(stderr, "page building failed: %s\n", qPrintable(ui.boxTexts().join('\n')));
        return 1;
    }
    std::printf("browser_pages_bench: %d members, templates from %s, %d run(s) each\n", members, qPrintable(templates),
                runs);
    QStringList pages{ws.upload("tavro2.htm"), ws.upload("stage1.htm"), ws.upload("tavro.htm")};
    if (floors) {
        // Empty rows keep the template's hiding while the page loads, then each is a bare
        // box: no containment, no cells drawn. No rows are never laid out, and never
        // content-visibility: auto either, which alone fires an event per row.
        const char *emptyRows = "table.long > tbody > tr { content-visibility: visible !important;"
                                " contain-intrinsic-size: none !important; height: 2.4em; }"
                                " table.long > tbody > tr > * { display: none !important; }";
        const char *noRows =
            "table.long > tbody > tr { display: none !important; content-visibility: visible !important; }";
        for (const char *name : {"tavro2.htm", "stage1.htm"}) {
            const QString empty = withStyle(ws.upload(name), "-empty-rows", emptyRows);
            const QString none = withStyle(ws.upload(name), "-no-rows", noRows);
            if (empty.isEmpty() || none.isEmpty()) {
                std::fprintf(stderr, "could not write the floor copies of %s\n", name);
                return 1;
            }
            pages << empty << none;
        }
    }
    QProcess node;
    node.setProcessChannelMode(QProcess::ForwardedChannels);
    node.start(QStringLiteral("node"),
               QStringList{QStringLiteral(QUORVANE_SOURCE_DIR "/bench/browser_pages.js"), Chromium}
                   << pages << "--runs" << QString::number(runs));
    if (!node.waitForFinished(-1) || node.exitCode() != 0) {
        std::fprintf(stderr, "node browser_pages.js failed\n");
        return 1;
    }
    return 0;
}
