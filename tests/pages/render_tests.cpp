// The default templates: their markers, and the pages they make opened in a real
// browser (headless Chromium) that must lay them out and take a screenshot.
#include "data/LineFile.h"
#include "pages/Pages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <unistd.h>

namespace {

// The macro must expand to a string literal, because it is joined to the next one at compile time.
const QString TemplateDir = QStringLiteral(QUORVANE_SOURCE_DIR "/templates/");
const QString Chromium = QStringLiteral("/usr/bin/chromium");

// A failed read is reported but does not stop the caller, which goes on with whatever data came
// back. An ASSERT cannot be used here, since it returns without a value.
Text readTemplate(const QString &name)
{
    const FileRead read = readWholeFile(TemplateDir + name);
    EXPECT_TRUE(read.ok) << qPrintable(name) << ": " << qPrintable(read.error);
    return read.data;
}

// A roster of a dozen members with plausible times, scored the way a run scores them.
RunData sampleRun()
{
    RunData run;
    run.Params.PointColor = "yellow";
    run.Params.PointMax = 300;
    run.Params.PenaltySeconds = 600;
    run.Params.TableAlign = "center";
    run.Params.Rank123 = true;
    run.RunDate = "Saturday, May 17, 2025";
    run.RunTime = "8:30 PM";
    const char *const people[][4] = {
        {"Nightjar", "NJ", "lime", "Ada Moreno"},      {"Quill", "QL", "aqua", "Ben Ito"},
        {"Sable", "SB", "orange", "Cara Lind"},        {"Tessellate", "TS", "violet", "Dev Rao"},
        {"Umbra", "UM", "white", "Eli Novak"},         {"Vex", "VX", "red", "Fay Osei"},
        {"Wren", "WR", "#6fa8ff", "Gus Hale"},         {"Xylo", "XY", "gold", "Hana Sato"},
        {"Yarrow", "YR", "pink", "Ivo Berg"},          {"Zephyr", "ZP", "silver", "Jin Park"},
        {"Alder", "AL", "khaki", "Kai Stone"},         {"Birch", "BI", "tomato", "Lea Voss"},
    };
    // A fixed seed gives the same roster on every run, so a failure can be repeated. The unsigned
    // product wraps at 32 bits by design, and the shift drops the low bits, which repeat after
    // short cycles in such a generator.
    std::uint32_t seed = 2025;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (const auto &p : people) {
        MemberRecord m;
        m.Alias = p[0];
        m.Initials = p[1];
        m.Color = p[2];
        m.RealName = p[3];
        m.Page = "http://example.net/" + Text(p[0]).toLower() + ".htm";
        // Some members get the address that the roster page shows as plain text, the others one
        // that becomes a mail link.
        m.Email = next() % 3 == 0 ? Text("???") : Text(p[0]).toLower() + "@example.net";
        // About one time in nine is the penalty of 600. The rest run from 40 to 40 + 50 + 60 + 39
        // = 189, so a real time is never mistaken for the penalty. A penalty takes one draw and a
        // real time two, so changing this expression shifts all later values.
        for (int d = 0; d < DifficultyCount; ++d)
            for (int l = 0; l < LevelCount; ++l)
                m.Times[d][l] = next() % 9 == 0 ? std::int16_t(600)
                                                : std::int16_t(40 + 25 * d + l * 3 + next() % 40);
        run.Members.push_back(m);
    }
    for (int d = 0; d < DifficultyCount; ++d) {
        for (int l = 0; l < LevelCount; ++l) {
            // Starts above every time made here and still fits in 16 bits.
            std::int16_t best = 10000;
            for (const MemberRecord &m : run.Members)
                best = std::min(best, m.Times[d][l]);
            run.WorldRecords[d][l] = best;
            for (MemberRecord &m : run.Members) {
                // Counts strictly faster members only, so equal times earn equal points. With two
                // tied in front, both get 300, and the next member has two ahead of him and gets
                // 295.
                int faster = 0;
                for (const MemberRecord &o : run.Members)
                    faster += o.Times[d][l] < m.Times[d][l];
                // From the fourth place on, each further member ahead costs one point: three ahead
                // gives 300 - 3 - 3 = 294. The floor at 0 matters only for a small maximum; with
                // twelve members the lowest here is 286.
                const int max = run.Params.PointMax;
                m.Points[d][l] = std::int16_t(faster == 0   ? max
                                              : faster == 1 ? max - 3
                                              : faster == 2 ? max - 5
                                                            : std::max(0, max - 3 - faster));
            }
        }
    }
    return run;
}

// The error text is set only when ran is false. Output is kept for any process that finished, even
// one with a failing exit code.
struct BrowserResult {
    bool ran = false;
    QByteArray out;
    QString error;
};

// Blocks until the browser ends. Runs that share a profile directory must follow one another,
// because Chromium locks a profile to one process.
BrowserResult runChromium(const QString &profile, QStringList args)
{
    QStringList all = {"--headless", "--disable-gpu", "--no-first-run",
                       "--disable-background-networking", "--disable-component-update",
                       "--disable-sync", "--user-data-dir=" + profile};
    if (geteuid() == 0)
        all << "--no-sandbox"; // Chromium refuses to start its sandbox as root
    all << args;
    QProcess p;
    p.start(Chromium, all);
    BrowserResult r;
    // Also false when the program could not be started, so that case ends here too and not only a
    // run longer than 90 seconds.
    if (!p.waitForFinished(90000)) {
        p.kill();
        // Waits for the killed process to be gone before p is destroyed.
        p.waitForFinished();
        r.error = "chromium did not finish: " + p.errorString();
        return r;
    }
    // The exit code means something only after a normal exit, so the status is tested first.
    r.ran = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.out = p.readAllStandardOutput();
    if (!r.ran)
        r.error = "chromium failed: " + QString::fromLocal8Bit(p.readAllStandardError().right(2000));
    return r;
}

} // namespace

TEST(DefaultTemplates, HoldTheMarkersOfTheirPagesOnePerLine)
{
    // Marker counts per template. A page's values are matched by position, so adding or removing a
    // marker moves every later value to another place.
    const std::pair<const char *, int> templates[] = {
        {"tavro.html", 72}, {"tavro2.html", 3}, {"stage.html", 5}, {"diff.html", 4},
        {"leaders.html", 5}, {"roster.html", 2}, {"points.html", 9}};
    for (const auto &[name, markers] : templates) {
        const Text t = readTemplate(name);
        EXPECT_EQ(t.count("***"), markers) << name;
        // Overlapping count: each "***" holds two "**"; any more would shift the numbers.
        EXPECT_EQ(t.count("**"), 2 * markers) << name << ": stray asterisks";
        // A bare LF would be counted on the left side only.
        EXPECT_EQ(t.count('\n'), t.count("\r\n")) << name << ": every line ends with CR LF";
        EXPECT_TRUE(t.endsWith("\r\n")) << name;
        // Numbers are given out per line, so a second marker on a line would repeat the value of
        // the first.
        for (const Text &line : splitLines(t))
            EXPECT_LE(line.count("***"), 1) << name << ": " << line.constData();
    }
}

// Each page is written to disk and opened twice, once for a screenshot and once for the finished
// document. The ASSERT checks leave the whole test, so after such a failure the remaining pages
// are not tried.
TEST(DefaultTemplates, RenderInChromium)
{
    ASSERT_TRUE(QFile::exists(Chromium)) << "the rendering test needs Debian's chromium at "
                                         << qPrintable(Chromium);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString upload = dir.filePath("upload/");
    ASSERT_TRUE(QDir().mkpath(upload));

    RunData run = sampleRun();
    struct Page {
        QString file;
        Text templ;
        int first;
        MarkerTable markers;
        // Here -1 skips the count and 0 demands that there be none.
        int rows;       // table rows the browser must find
        const char *title;
    };
    const int n = int(run.Members.size());
    // The first and the last level stand for the stage pages. File names count from 1 and level
    // indexes from 0, so level 20 is stage21.htm.
    const Page pages[] = {
        {"stage1.htm", "stage.html", 1, StagePageMarkers(run, 0), n,
         "Quorvane Rankings - dataDyne Central - Defection"},
        {"stage21.htm", "stage.html", 1, StagePageMarkers(run, 20), n, "Quorvane Rankings - The Duel"},
        {"leaders.htm", "leaders.html", 1, LeadersPageMarkers(run), -1, "Quorvane Rankings - Record Leaders"},
        {"roster.htm", "roster.html", 1, RosterPageMarkers(run), n, "Quorvane Rankings - Roster"},
        {"points.htm", "points.html", 1, PointsPageMarkers(run), 0, "Quorvane Rankings - Point System"},
    };
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid());
    for (const Page &page : pages) {
        const QString path = upload + page.file;
        const Text html = RenderTemplate(readTemplate(page.templ), page.first, page.markers);
        ASSERT_EQ(writeFileAtomic(path, html), QString());
        // A marker left over means the template asks for more values than the page has.
        EXPECT_FALSE(html.contains("***")) << qPrintable(page.file);

        const QString shot = dir.filePath(page.file + ".png");
        const BrowserResult taken = runChromium(profile.path(),
            {"--window-size=1280,1600", "--hide-scrollbars", "--screenshot=" + shot,
             "file://" + path});
        ASSERT_TRUE(taken.ran) << qPrintable(taken.error);
        QFile png(shot);
        ASSERT_TRUE(png.open(QIODevice::ReadOnly)) << qPrintable(page.file) << ": no screenshot";
        const QByteArray image = png.readAll();
        // The checks below read the bytes up to offset 23.
        ASSERT_GT(image.size(), 24);
        EXPECT_TRUE(image.startsWith("\x89PNG\r\n\x1a\n")) << qPrintable(page.file);
        // A PNG starts with an 8-byte signature and the 4-byte length of its first chunk, so the
        // chunk type is at 12, the width at 16 and the height at 20, both big-endian. They must
        // equal the window size asked for above.
        EXPECT_EQ(image.mid(12, 4), "IHDR");
        EXPECT_EQ(qFromBigEndian<quint32>(image.constData() + 16), 1280u) << qPrintable(page.file);
        EXPECT_EQ(qFromBigEndian<quint32>(image.constData() + 20), 1600u) << qPrintable(page.file);
        // A page of text and tables, not a blank or an error page.
        EXPECT_GT(image.size(), 40000) << qPrintable(page.file);

        // The document as the browser built it: its title, its rows, and no font tag
        // of the rows leaking past the tables into the footer.
        const BrowserResult dom = runChromium(profile.path(), {"--dump-dom", "file://" + path});
        ASSERT_TRUE(dom.ran) << qPrintable(dom.error);
        EXPECT_TRUE(dom.out.contains(Text("<title>") + page.title + "</title>")) << qPrintable(page.file);
        // The browser writes attributes back in quotes, so the align=center of the page is
        // searched for as align="center". The word must match the TableAlign that sampleRun sets.
        if (page.rows >= 0)
            EXPECT_EQ(dom.out.count("<tr align=\"center\">"), page.rows) << qPrintable(page.file);
        // Cells leave their font tags open and the browser repairs the tree; a tag it carried on
        // past the tables would show up after this point.
        const qsizetype footer = dom.out.indexOf("<footer>");
        ASSERT_GE(footer, 0) << qPrintable(page.file);
        EXPECT_FALSE(dom.out.mid(footer).contains("<font")) << qPrintable(page.file);
    }
}
