// The default templates: their markers, and the pages they make opened in a real
// browser (headless Chromium) that must lay them out and take a screenshot.
#include "files/LineFile.h"
#include "files/Workspace.h"
#include "pages/PageBuilder.h"
#include "run/Scoring.h"
#include "support/ScriptedServices.h"
#include "support/StageRoutes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <unistd.h>

namespace {

const QString TemplateDir = QStringLiteral(QUORVANE_SOURCE_DIR "/templates/");
const QString Chromium = QStringLiteral("/usr/bin/chromium");

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// read the caller goes on with whatever data came back.
Text readTemplate(const QString &name)
{
    const FileRead read = readWholeFile(TemplateDir + name);
    EXPECT_TRUE(read.ok) << qPrintable(name) << ": " << qPrintable(read.error.text());
    return read.data;
}

// A roster of a dozen members with plausible times, some N/A, scored as a run scores.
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
    // The columns are alias, initials, colour and real name. One colour is written as a hex value,
    // so both notations go through the build.
    const char *const people[][4] = {
        {"Nightjar", "NJ", "lime", "Ada Moreno"}, {"Quill", "QL", "aqua", "Ben Ito"},
        {"Sable", "SB", "orange", "Cara Lind"},   {"Tessellate", "TS", "violet", "Dev Rao"},
        {"Umbra", "UM", "white", "Eli Novak"},    {"Vex", "VX", "red", "Fay Osei"},
        {"Wren", "WR", "#6fa8ff", "Gus Hale"},    {"Xylo", "XY", "gold", "Hana Sato"},
        {"Yarrow", "YR", "pink", "Ivo Berg"},     {"Zephyr", "ZP", "silver", "Jin Park"},
        {"Alder", "AL", "khaki", "Kai Stone"},    {"Birch", "BI", "tomato", "Lea Voss"},
    };
    // A fixed seed gives the same roster on each run. The multiplication wraps at 32 bits, and the
    // shift drops the low bits, which repeat quickly in such a generator and would spoil the
    // remainders taken below. Adding or moving a call to next changes the values that follow.
    std::uint32_t seed = 2025;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (const auto &p : people) {
        MemberRecord m;
        m.Alias = p[0];
        m.Initials = p[1];
        m.Color = p[2];
        m.RealName = p[3];
        m.Page = "http://example.net/" + Text(p[0]).toLower() + ".htm";
        // About one member in three gets question marks in place of an address, so the pages are
        // built with both kinds.
        m.Email = next() % 3 == 0 ? Text("???") : Text(p[0]).toLower() + "@example.net";
        // About one time in nine is 600, the same as PenaltySeconds above. The others grow with
        // difficulty and level plus 0 to 39 seconds: d = 1 and l = 2 give 40 + 25 + 6 = 71 up to
        // 110.
        for (int d = 0; d < DifficultyCount; ++d)
            for (int l = 0; l < LevelCount; ++l)
                m.Times[d][l] = next() % 9 == 0 ? std::int16_t(600) : std::int16_t(40 + 25 * d + l * 3 + next() % 40);
        run.Members.push_back(m);
    }
    run.WorldRecords = computeWorldRecords(run.Members);
    FinishScoring(run);
    return run;
}

// ran is true only after a normal exit with code 0; otherwise error says what happened. out holds
// standard output, which is where --dump-dom prints the page.
struct BrowserResult {
    bool ran = false;
    QByteArray out;
    QString error;
};

// Starts the browser with a profile folder of its own, away from the user's, and blocks until it
// ends. Callers can therefore reuse one profile for run after run.
BrowserResult runChromium(const QString &profile, QStringList args)
{
    QStringList all = {"--headless",
                       "--disable-gpu",
                       "--no-first-run",
                       "--disable-background-networking",
                       "--disable-component-update",
                       "--disable-sync",
                       "--user-data-dir=" + profile};
    if (geteuid() == 0)
        all << "--no-sandbox"; // Chromium refuses to start its sandbox as root
    all << args;
    QProcess p;
    p.start(Chromium, all);
    BrowserResult r;
    // False after 90 seconds, but also when the program could not be started. The second wait lets
    // a killed process end before its QProcess is destroyed.
    if (!p.waitForFinished(90000)) {
        p.kill();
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
    const std::pair<const char *, int> templates[] = {{"tavro.html", 72}, {"tavro2.html", 3},  {"stage.html", 5},
                                                      {"diff.html", 4},   {"leaders.html", 5}, {"roster.html", 2},
                                                      {"points.html", 9}, {"history.html", 3}, {"records.xml", 3}};
    for (const auto &[name, markers] : templates) {
        const Text t = readTemplate(name);
        // Overlapping matches count, so four asterisks in a row read as two markers. For
        // stage.html the next check expects 10 pairs from 5 markers, and a lone pair elsewhere
        // would make it 11.
        EXPECT_EQ(t.count("***"), markers) << name;
        // Overlapping count: each "***" holds two "**"; any more would shift the numbers.
        EXPECT_EQ(t.count("**"), 2 * markers) << name << ": stray asterisks";
        EXPECT_EQ(t.count('\n'), t.count("\r\n")) << name << ": every line ends with CR LF";
        // The comparison of line ends above cannot notice a last line that has no ending at all.
        EXPECT_TRUE(t.endsWith("\r\n")) << name;
        for (const Text &line : splitLines(t))
            EXPECT_LE(line.count("***"), 1) << name << ": " << line.constData();
    }
}

// Builds a whole site from the default templates, then opens nine of its pages twice each, once
// for a picture and once for the parsed document. A missing browser fails the test and does not
// skip it.
TEST(DefaultTemplates, RenderInChromium)
{
    ASSERT_TRUE(QFile::exists(Chromium)) << "the rendering test needs Debian's chromium at " << qPrintable(Chromium);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Workspace ws(dir.path());
    ASSERT_TRUE(QDir().mkpath(ws.file("templates")));
    for (const QString &name : QDir(TemplateDir).entryList({"*.html", "*.xml"}, QDir::Files))
        ASSERT_TRUE(QFile::copy(TemplateDir + name, ws.templateFile(name))) << qPrintable(name);

    RunData run = sampleRun();
    ScriptedServices ui;
    ASSERT_EQ(buildSite(run, ws, ui), BuildResult::Completed);
    EXPECT_TRUE(ui.boxes.isEmpty()) << qPrintable(ui.boxTexts().join('\n'));
    // The filter matches the whole name, so records.xml is not among the 33.
    const QStringList built = QDir(ws.file("upload")).entryList({"*.htm"}, QDir::Files);
    EXPECT_EQ(built.size(), 33) << "the 32 pages and history.htm";
    for (const QString &name : built) {
        const FileRead page = readWholeFile(ws.upload(name));
        EXPECT_FALSE(page.data.contains("***")) << qPrintable(name) << ": a marker left over";
    }

    const int n = int(run.Members.size());
    struct Shot {
        const char *file;
        const char *title;
        int rows; // rows of the ranking tables (written align=center); -1: not counted
    };
    // The sample roster has twelve members, so n asks for 12 rows and 2 * n for 24. The point
    // system page must have none.
    const Shot shots[] = {
        {"tavro.htm", "Quorvane Rankings - World Records", 2 * n},
        {"tavro2.htm", "Quorvane Rankings - Full Standings", 2 * n},
        {"stage1.htm", "Quorvane Rankings - dataDyne Central - Defection", n},
        {"stage21.htm", "Quorvane Rankings - The Duel", n},
        {"diffp-1.htm", "Quorvane Rankings - Agent Point", n},
        {"difft-3.htm", "Quorvane Rankings - Perfect Agent Time", n},
        {"leaders.htm", "Quorvane Rankings - Record Leaders", -1},
        {"roster.htm", "Quorvane Rankings - Roster", n},
        {"points.htm", "Quorvane Rankings - Point System", 0},
    };
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid());
    for (const Shot &s : shots) {
        const QString url = "file://" + ws.upload(s.file);
        const QString shot = dir.filePath(QString(s.file) + ".png");
        // The window size is the size the picture must have below.
        const BrowserResult taken =
            runChromium(profile.path(), {"--window-size=1280,1600", "--hide-scrollbars", "--screenshot=" + shot, url});
        ASSERT_TRUE(taken.ran) << s.file << ": " << qPrintable(taken.error);
        QFile png(shot);
        ASSERT_TRUE(png.open(QIODevice::ReadOnly)) << s.file << ": no screenshot";
        const QByteArray image = png.readAll();
        // A PNG starts with an 8-byte signature, then the first chunk's length, its type at 12,
        // the width at 16 and the height at 20. More than 24 bytes are needed before those fields
        // can be read.
        ASSERT_GT(image.size(), 24) << s.file;
        EXPECT_TRUE(image.startsWith("\x89PNG\r\n\x1a\n")) << s.file;
        EXPECT_EQ(image.mid(12, 4), "IHDR") << s.file;
        // PNG stores its numbers with the high byte first, so 1280 is held as 00 00 05 00.
        EXPECT_EQ(qFromBigEndian<quint32>(image.constData() + 16), 1280u) << s.file;
        EXPECT_EQ(qFromBigEndian<quint32>(image.constData() + 20), 1600u) << s.file;
        // A page of text and tables, not a blank or an error page.
        EXPECT_GT(image.size(), 40000) << s.file;

        // The document as the browser built it: its title, its rows, and no font tag
        // of the rows leaking past the tables into the footer.
        const BrowserResult dom = runChromium(profile.path(), {"--dump-dom", url});
        ASSERT_TRUE(dom.ran) << s.file << ": " << qPrintable(dom.error);
        EXPECT_TRUE(dom.out.contains(Text("<title>") + s.title + "</title>")) << s.file;
        if (s.rows >= 0) {
            // The browser writes the document out with lower-case tags and quoted attributes, so
            // this text matches however the page itself spelled its rows.
            EXPECT_EQ(dom.out.count("<tr align=\"center\">"), s.rows) << s.file;
        }
        // A missing footer gives -1, which must stop the test here, as the search below starts
        // from this position.
        const qsizetype footer = dom.out.indexOf("<footer>");
        ASSERT_GE(footer, 0) << s.file;
        // An HTML parser reopens an unclosed font tag in the blocks that follow, so a leak from
        // the tables would show up as a font tag inside the footer.
        EXPECT_FALSE(dom.out.mid(footer).contains("<font")) << s.file;
    }
}
