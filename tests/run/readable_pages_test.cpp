// The default templates in a real browser (headless Chromium): every coloured name
// readable against what is directly behind it in light and dark pages, for every CSS
// named colour and a spread of #rrggbb; tables that stay inside their cards at
// 1280 px with a 60-character alias; a phone's layout at 390 px; and pages an HTML
// checker accepts.
#include "files/LineFile.h"
#include "files/RecordsHistory.h"
#include "files/Workspace.h"
#include "pages/PageBuilder.h"
#include "run/Scoring.h"
#include "support/ScriptedServices.h"
#include "support/StageRoutes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <set>
#include <unistd.h>

namespace {

// The paths of the sources and the scripts come from the build as macros. The closing slash
// belongs to the value, because file names are appended to it directly.
const QString TemplateDir = QStringLiteral(QUORVANE_SOURCE_DIR "/templates/");
const QString Scripts = QStringLiteral(QUORVANE_TEST_SCRIPTS "/");
// A fixed path; where nothing is installed there, the fixture skips its tests instead of failing
// them.
const QString Chromium = QStringLiteral("/usr/bin/chromium");

// Each name becomes the colour of one member in colourRun() and must turn up again among the
// measured ones. Measured colours are put into lower case before the look-up, so a name added here
// must be in lower case too.
const char *const NamedColours[] = {"aliceblue",
                                    "antiquewhite",
                                    "aqua",
                                    "aquamarine",
                                    "azure",
                                    "beige",
                                    "bisque",
                                    "black",
                                    "blanchedalmond",
                                    "blue",
                                    "blueviolet",
                                    "brown",
                                    "burlywood",
                                    "cadetblue",
                                    "chartreuse",
                                    "chocolate",
                                    "coral",
                                    "cornflowerblue",
                                    "cornsilk",
                                    "crimson",
                                    "cyan",
                                    "darkblue",
                                    "darkcyan",
                                    "darkgoldenrod",
                                    "darkgray",
                                    "darkgreen",
                                    "darkgrey",
                                    "darkkhaki",
                                    "darkmagenta",
                                    "darkolivegreen",
                                    "darkorange",
                                    "darkorchid",
                                    "darkred",
                                    "darksalmon",
                                    "darkseagreen",
                                    "darkslateblue",
                                    "darkslategray",
                                    "darkslategrey",
                                    "darkturquoise",
                                    "darkviolet",
                                    "deeppink",
                                    "deepskyblue",
                                    "dimgray",
                                    "dimgrey",
                                    "dodgerblue",
                                    "firebrick",
                                    "floralwhite",
                                    "forestgreen",
                                    "fuchsia",
                                    "gainsboro",
                                    "ghostwhite",
                                    "gold",
                                    "goldenrod",
                                    "gray",
                                    "green",
                                    "greenyellow",
                                    "grey",
                                    "honeydew",
                                    "hotpink",
                                    "indianred",
                                    "indigo",
                                    "ivory",
                                    "khaki",
                                    "lavender",
                                    "lavenderblush",
                                    "lawngreen",
                                    "lemonchiffon",
                                    "lightblue",
                                    "lightcoral",
                                    "lightcyan",
                                    "lightgoldenrodyellow",
                                    "lightgray",
                                    "lightgreen",
                                    "lightgrey",
                                    "lightpink",
                                    "lightsalmon",
                                    "lightseagreen",
                                    "lightskyblue",
                                    "lightslategray",
                                    "lightslategrey",
                                    "lightsteelblue",
                                    "lightyellow",
                                    "lime",
                                    "limegreen",
                                    "linen",
                                    "magenta",
                                    "maroon",
                                    "mediumaquamarine",
                                    "mediumblue",
                                    "mediumorchid",
                                    "mediumpurple",
                                    "mediumseagreen",
                                    "mediumslateblue",
                                    "mediumspringgreen",
                                    "mediumturquoise",
                                    "mediumvioletred",
                                    "midnightblue",
                                    "mintcream",
                                    "mistyrose",
                                    "moccasin",
                                    "navajowhite",
                                    "navy",
                                    "oldlace",
                                    "olive",
                                    "olivedrab",
                                    "orange",
                                    "orangered",
                                    "orchid",
                                    "palegoldenrod",
                                    "palegreen",
                                    "paleturquoise",
                                    "palevioletred",
                                    "papayawhip",
                                    "peachpuff",
                                    "peru",
                                    "pink",
                                    "plum",
                                    "powderblue",
                                    "purple",
                                    "rebeccapurple",
                                    "red",
                                    "rosybrown",
                                    "royalblue",
                                    "saddlebrown",
                                    "salmon",
                                    "sandybrown",
                                    "seagreen",
                                    "seashell",
                                    "sienna",
                                    "silver",
                                    "skyblue",
                                    "slateblue",
                                    "slategray",
                                    "slategrey",
                                    "snow",
                                    "springgreen",
                                    "steelblue",
                                    "tan",
                                    "teal",
                                    "thistle",
                                    "tomato",
                                    "turquoise",
                                    "violet",
                                    "wheat",
                                    "white",
                                    "whitesmoke",
                                    "yellow",
                                    "yellowgreen"};

// Colours the names cannot cover: the greys either side of the middle, where a
// backing must be black on one side and white on the other, and a spread of others.
QStringList hexColours()
{
    // On white, #767676 has a contrast just above 4.5:1 and #777777 just below it, so the two fall
    // on different sides of the limit the tests use. Some entries have capitals to show that case
    // makes no difference.
    QStringList c = {"#767676", "#777777", "#787878", "#757575", "#595959", "#949494", "#000000", "#ffffff",
                     "#0000ff", "#ff0000", "#00ff00", "#7F7F00", "#3366CC", "#C71585", "#1a1a2e"};
    // The fixed seed matters because this function is called once to make the members and again to
    // check them, and both calls must give the same colours. The arithmetic wraps at 32 bits, as
    // unsigned numbers do.
    std::uint32_t seed = 16;
    for (int i = 0; i < 25; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Drops the low eight bits, the least random ones of such a generator, and pads the rest
        // to six digits. The first step turns 16 into 0x3e05542f, which gives "#3e0554".
        c << QStringLiteral("#%1").arg(seed >> 8 & 0xffffff, 6, 16, QLatin1Char('0'));
    }
    return c;
}

// A single word without spaces or hyphens, so a browser finds no ordinary place to break it and a
// table has to cope with its full width.
const Text LongAlias = "Averyveryverylongaliasthatgoesonandonwithoutanyspacesatall60"; // 60 characters

// Uses neither the clock nor real random numbers, so each call returns the same run. site() relies
// on that: it takes one copy for the past and one for the present, which differ only where it
// changes them.
RunData colourRun()
{
    RunData run;
    run.Params.PointColor = "yellow";
    run.Params.PointMax = 300;
    run.Params.PenaltySeconds = 600;
    run.Params.TableAlign = "center";
    run.Params.Rank123 = true;
    run.RunDate = "Saturday, May 17, 2025";
    run.RunTime = "8:30 PM";
    QList<QPair<Text, Text>> people; // alias, colour
    // Has to be the first entry, because Members[0] is taken for the long alias further down.
    people.append({LongAlias, "navy"});
    for (const char *c : NamedColours)
        people.append({"M-" + Text(c), c});
    // The "#" is left out of the alias, which also goes into the address of the member's page,
    // where that sign would start a fragment. The colour itself keeps it.
    for (const QString &c : hexColours())
        people.append({"H-" + c.mid(1).toLatin1(), c.toLatin1()});
    std::uint32_t seed = 2025;
    // Returns 24 bits, from which the times below take a remainder of 0 to 119.
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    int n = 0;
    // The line with the initials raises n, so they count from 0 and what follows counts from 1:
    // the first member has "I0" and "Real Name 1". The fourth gets its 5 in Times[4 % 3][(4 / 3) %
    // LevelCount], which is row 1. The first index runs from 0 to 2, so at least three
    // difficulties are needed.
    for (const auto &[alias, colour] : people) {
        MemberRecord m;
        m.Alias = alias;
        m.Initials = Text("I") + QByteArray::number(n++);
        m.Color = colour;
        m.RealName = "Real Name " + QByteArray::number(n);
        m.Page = "http://example.net/" + alias + ".htm";
        // The members 3, 6, 9 and so on have no address, which gives the tests below empty ones to
        // look for.
        m.Email = n % 3 ? "m" + QByteArray::number(n) + "@example.net" : Text(); // an empty one makes no link
        // Times begin at 40 and rise with difficulty and level, so none of them can beat or tie
        // the 5 that marks a record here.
        for (int d = 0; d < DifficultyCount; ++d)
            for (int l = 0; l < LevelCount; ++l)
                m.Times[d][l] = std::int16_t(40 + 25 * d + l * 3 + next() % 120);
        // Every member ties the long alias (below) on one record, so every colour reaches
        // the front page, each name inside the names of the holders before it.
        m.Times[n % 3][(n / 3) % LevelCount] = 5;
        run.Members.push_back(m);
    }
    // The long alias leads everything, so it stands in every table.
    for (auto &row : run.Members[0].Times)
        row.fill(5);
    // Has to come after the last change to the times. Code that alters times later must work the
    // records out again, as site() does.
    run.WorldRecords = computeWorldRecords(run.Members);
    FinishScoring(run);
    return run;
}

// The pages built once for every test here, with a record history in which one
// record fell.
struct Site {
    // Members are initialised in the order they are declared, so the folder must stand before the
    // workspace that takes its path. An empty error means that the pages were built.
    QTemporaryDir dir;
    Workspace ws{dir.path()};
    QString error;
};

// The first call builds the pages and later ones return the same object. The tests may run in any
// order, since whichever needs the site first brings it into being.
Site &site()
{
    static std::unique_ptr<Site> s;
    if (s)
        return *s;
    // Stored before the work begins, so a build that fails is not tried again by each test: they
    // all find the same error text.
    s = std::make_unique<Site>();
    const Workspace &ws = s->ws;
    QDir().mkpath(ws.file("templates"));
    // Copies the templates of the source tree, so the tests measure what is shipped there and
    // never write to it.
    for (const QString &name : QDir(TemplateDir).entryList(QDir::Files))
        QFile::copy(TemplateDir + name, ws.templateFile(name));
    RunData first = colourRun();
    // Members[1] is the first of the named colours. Its 4 beats the 5 that the other holders
    // share, so it holds this record alone.
    first.Members[1].Times[0][0] = 4; // falls in the second run
    for (auto &m : first.Members)
        m.Points = {};
    first.WorldRecords = computeWorldRecords(first.Members);
    // Nine days back, so that the history lies in the past whenever the tests run.
    const QDateTime firstRun = QDateTime::currentDateTime().addDays(-9);
    // With an empty history as the first argument, there is nothing earlier to compare with, and
    // this run starts the records.
    const QList<RecordEntry> started = recordChanges({}, first, firstRun);
    appendRecordsHistory(ws.file(RecordsHistoryName), started);
    // Two more falls of the same record three hours apart, on one day.
    for (int k = 1; k <= 2; ++k) {
        // For k = 1 the third member gets 3 and for k = 2 the fourth gets 2, so with the 4 above
        // the record falls from 4 to 3 to 2. The entries are dated three and six hours after the
        // first run.
        first.Members[1 + k].Times[0][0] = std::int16_t(4 - k);
        first.WorldRecords = computeWorldRecords(first.Members);
        // Reads the history back from the file each time, so the second fall is compared with a
        // history that already holds the first.
        appendRecordsHistory(ws.file(RecordsHistoryName), recordChanges(readRecordsHistory(ws.file(RecordsHistoryName)),
                                                                        first, firstRun.addSecs(3 * 3600 * k)));
    }
    RunData run = colourRun();
    ScriptedServices ui;
    // A box counts as a failure even when the build completes, because a warning would mean that
    // the pages are not what the tests expect.
    if (buildSite(run, ws, ui) != BuildResult::Completed || !ui.boxes.isEmpty())
        s->error = "the pages were not built: " + ui.boxTexts().join('\n');
    return *s;
}

// The figures mean something only while error is empty, so the callers check that first.
struct Measured {
    QJsonObject figures;
    QString error;
};

// Opens a page in Chromium, in a frame of the given width (a headless window is
// never narrower than 500 px), with the measuring script added at its end.
Measured measure(const QString &page, bool dark, int width)
{
    const Workspace &ws = site().ws;
    QFile script(Scripts + "measure_pages.js");
    if (!script.open(QIODevice::ReadOnly))
        return {{}, "no measuring script"};
    // For example "tavro.htm-dark-390". The tag keeps the files of different measurements apart in
    // upload/, and the prefixes "m-" and "f-" let the HTML checker's test leave them out.
    const QString tag = QStringLiteral("%1-%2-%3").arg(page).arg(dark ? "dark" : "light").arg(width);
    const QString measured = ws.upload("m-" + tag + ".htm"), frame = ws.upload("f-" + tag + ".htm");
    // The copy lies beside the original page, so its relative links still work. The script comes
    // after the end of the page, when the elements it measures have been read.
    writeFileReplace(measured, readWholeFile(ws.upload(page)).data + "<script>" + script.readAll() + "</script>");
    // The measured page sends its figures to this frame as a message, and the frame writes them
    // into an element called "measured". That puts them into the outer document, the one Chromium
    // prints.
    writeFileReplace(
        frame,
        QStringLiteral(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0}iframe{border:0;display:block}"
            "</style></head><body><iframe src=\"m-%1.htm\" width=\"%2\" height=\"900\"></iframe><script>"
            "addEventListener('message',function(e){var p=document.createElement('pre');p.id='measured';"
            "p.textContent=e.data;document.body.appendChild(p);});</script></body></html>")
            .arg(tag)
            .arg(width)
            .toUtf8());
    // A profile of its own for each run, deleted afterwards, so no cache or setting passes from
    // one measurement to the next.
    QTemporaryDir profile;
    // The scheme is 0 for dark and 1 for light. The virtual time lets the page's timers run
    // through 3000 ms without really waiting, and the document is printed after that. At 390 px
    // the window is 500 wide and only the frame inside it is narrow.
    QStringList args = {"--headless",
                        "--disable-gpu",
                        "--no-first-run",
                        "--disable-background-networking",
                        "--disable-component-update",
                        "--disable-sync",
                        "--user-data-dir=" + profile.path(),
                        QStringLiteral("--blink-settings=preferredColorScheme=%1").arg(dark ? 0 : 1),
                        QStringLiteral("--window-size=%1,1000").arg(std::max(width, 500)),
                        "--virtual-time-budget=3000",
                        "--dump-dom",
                        "file://" + frame};
    if (geteuid() == 0)
        args << "--no-sandbox"; // Chromium refuses to start its sandbox as root
    QProcess p;
    p.start(Chromium, args);
    if (!p.waitForFinished(90000)) {
        // Waits again after the kill, so that the process is gone before its profile folder is
        // deleted.
        p.kill();
        p.waitForFinished();
        return {{}, tag + ": chromium did not finish"};
    }
    const QByteArray dom = p.readAllStandardOutput();
    // Takes the shortest text between the two marks. The figures are percent-encoded, so names
    // with quotes or angle brackets come through the printed HTML unchanged and are decoded only
    // at the end.
    const QRegularExpressionMatch m =
        QRegularExpression("id=\"measured\">MEASURED:(.*?):END").match(QString::fromLatin1(dom));
    // Without a match the page's script did not report. The last 1500 bytes of Chromium's errors
    // go into the message, as they are the likeliest to tell why.
    if (!m.hasMatch())
        return {{},
                tag + ": no figures from the page; " + QString::fromLocal8Bit(p.readAllStandardError().right(1500))};
    return {QJsonDocument::fromJson(QUrl::fromPercentEncoding(m.captured(1).toLatin1()).toUtf8()).object(), {}};
}

// A selection from the 33 pages, because each measurement starts a browser of its own. The HTML
// checker goes through the complete set.
const QStringList Pages = {"tavro.htm",   "tavro2.htm",  "stage1.htm", "difft-2.htm",
                           "diffp-3.htm", "leaders.htm", "roster.htm", "history.htm"};

// Skips before site() is called, so a machine without Chromium does not build the pages for
// nothing. This applies to the HTML checker's test too, although that one starts no browser.
class ReadablePages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFile::exists(Chromium))
            GTEST_SKIP() << "headless Chromium is not installed at " << qPrintable(Chromium);
        ASSERT_TRUE(site().error.isEmpty()) << qPrintable(site().error);
    }
};

} // namespace

TEST_F(ReadablePages, EveryColouredNameStandsOutFromWhatIsBehindItInBothSchemes)
{
    for (bool dark : {true, false}) {
        std::set<QString> colours;
        // Contrast cannot exceed 21:1, so 100 stands for "nothing measured yet", and the last
        // check of the test relies on that.
        double lowest = 100, lowestNested = 100, lowestSingle = 100;
        QString lowestAt;
        for (const QString &page : Pages) {
            const Measured m = measure(page, dark, 1280);
            ASSERT_TRUE(m.error.isEmpty()) << qPrintable(m.error);
            for (const QJsonValue &v : m.figures["names"].toArray()) {
                const QJsonObject name = v.toObject();
                const double ratio = name["ratio"].toDouble();
                // Collected over the pages of one scheme, so a colour has to appear on at least
                // one of them and not on each.
                colours.insert(name["color"].toString().toLower());
                // A reference to one of the two minimums, so the next line updates the right one:
                // names inside other names and names standing alone are followed separately.
                double &least = name["nested"].toBool() ? lowestNested : lowestSingle;
                least = std::min(least, ratio);
                if (ratio < lowest) {
                    lowest = ratio;
                    lowestAt = page + ": " + name["text"].toString() + " in " + name["color"].toString();
                }
                // 4.5:1 is the minimum contrast of the web accessibility guidelines for text of
                // normal size. A ratio missing from the figures reads as 0 and fails here.
                EXPECT_GE(ratio, 4.5) << (dark ? "dark: " : "light: ") << qPrintable(page) << ": "
                                      << qPrintable(name["text"].toString()) << " in "
                                      << qPrintable(name["color"].toString());
            }
        }
        // Without this a colour that never reached a page would pass unnoticed, since the loop
        // above judges only the names it finds.
        for (const char *c : NamedColours)
            EXPECT_TRUE(colours.count(c)) << c << " was never measured";
        for (const QString &c : hexColours())
            EXPECT_TRUE(colours.count(c.toLower())) << qPrintable(c) << " was never measured";
        // Prints the margins even when the test passes, so that a change of the templates that
        // comes close to the limit can be seen.
        std::printf("%s pages: %zu colours, lowest contrast %.2f:1 (%s); names on their own %.2f:1, names inside "
                    "names (tied holders) %.2f:1\n",
                    dark ? "dark" : "light", colours.size(), lowest, qPrintable(lowestAt), lowestSingle, lowestNested);
        EXPECT_LT(lowestNested, 100) << "no tied holders' names were measured";
    }
}

TEST_F(ReadablePages, TablesStayInTheirCardsAndPhonesGetTheirLayout)
{
    for (bool dark : {true, false})
        for (const QString &page : Pages) {
            const Measured wide = measure(page, dark, 1280);
            ASSERT_TRUE(wide.error.isEmpty()) << qPrintable(wide.error);
            // Half a pixel is allowed for, because browsers lay out in fractions of a pixel and
            // the sums need not come out even.
            for (const QJsonValue &v : wide.figures["tables"].toArray())
                EXPECT_LE(v["width"].toDouble(), v["room"].toDouble() + 0.5)
                    << qPrintable(page) << ": a table wider than its card at 1280 px";

            const Measured phone = measure(page, dark, 390);
            ASSERT_TRUE(phone.error.isEmpty()) << qPrintable(phone.error);
            const QJsonObject &f = phone.figures;
            // The page as a whole must not scroll sideways. A single table may be wider, as long
            // as it scrolls inside its own box, which the next loop checks.
            EXPECT_LE(f["pageWidth"].toInt(), 390) << qPrintable(page) << ": the page is wider than the phone";
            for (const QJsonValue &v : f["tables"].toArray())
                if (v["width"].toDouble() > v["room"].toDouble() + 0.5) {
                    EXPECT_TRUE(v["scrolls"].toBool()) << qPrintable(page) << ": a wide table cut off";
                }
            // The frame is 900 px high, so the main part has to begin within the first 270 px.
            EXPECT_LT(f["mainTop"].toDouble(), 900 * 0.3) << qPrintable(page) << ": the navigation fills the screen";
            // 44 px is a common minimum for something to be tapped with a finger.
            for (const QJsonValue &v : f["nav"].toArray())
                EXPECT_GE(v["height"].toDouble(), 44) << qPrintable(page) << ": " << qPrintable(v["text"].toString());
            // The script lists here only the text it finds too small, so any entry is a failure
            // and an empty list is a pass.
            for (const QJsonValue &v : f["small"].toArray())
                ADD_FAILURE() << qPrintable(page) << ": text of " << v["size"].toDouble()
                              << " px: " << qPrintable(v["text"].toString());
            // Every third member of colourRun() has no address, so the tables do hold rows in
            // which such a link could appear.
            EXPECT_EQ(f["emptyMail"].toInt(), 0) << qPrintable(page) << ": an empty e-mail made a link";
            EXPECT_EQ(wide.figures["hiddenRows"].toInt(), 0)
                << qPrintable(page) << ": rows still hidden after the load";
        }
}

TEST_F(ReadablePages, NamesBreakOnlyBetweenWordsAndPhonesKeepTheFirstAndLastColumns)
{
    for (int width : {1280, 390})
        for (const QString &page : Pages) {
            // Light at 1280 px and dark at 390 px. Where words break is a matter of width and not
            // of colour, so one scheme for each width saves half of the browser runs.
            const Measured m = measure(page, width == 390, width);
            ASSERT_TRUE(m.error.isEmpty()) << qPrintable(m.error);
            // Lists just the words found broken inside, so each entry is reported as a failure of
            // its own.
            for (const QJsonValue &v : m.figures["brokenWords"].toArray())
                ADD_FAILURE() << qPrintable(page) << " at " << width << " px: \"" << qPrintable(v.toString())
                              << "\" broken inside";
            // Holds for tables that scroll as well: the columns at both ends have to stay in view,
            // whatever happens to those between them.
            for (const QJsonValue &v : m.figures["edges"].toArray()) {
                EXPECT_TRUE(v["firstSeen"].toBool())
                    << qPrintable(page) << " at " << width << " px: " << qPrintable(v["table"].toString())
                    << ": the first column is out of sight";
                EXPECT_TRUE(v["lastSeen"].toBool())
                    << qPrintable(page) << " at " << width << " px: " << qPrintable(v["table"].toString())
                    << ": the last column is out of sight";
            }
            // One figure for each row of leaders, the number of lines it takes up.
            for (const QJsonValue &v : m.figures["leaderLines"].toArray())
                EXPECT_EQ(v.toInt(), 1) << qPrintable(page) << " at " << width << " px: a leaders row of several lines";
        }
}

TEST_F(ReadablePages, EveryRecordsChartHasATimeAxisAndADateAxis)
{
    for (int width : {1280, 390}) {
        const Measured m = measure("history.htm", false, width);
        ASSERT_TRUE(m.error.isEmpty()) << qPrintable(m.error);
        const QJsonArray charts = m.figures["charts"].toArray();
        // An empty list would let the loop below pass without having looked at a single chart.
        ASSERT_FALSE(charts.isEmpty());
        // Keeps the largest number over the charts. Just one record was made to fall several
        // times, from 4 to 3 to 2, so one chart with three steps is enough.
        int steps = 0;
        for (const QJsonValue &v : charts) {
            EXPECT_GE(v["times"].toInt(), 2) << "labelled ticks of the time axis";
            EXPECT_GE(v["dates"].toInt(), 1) << "labelled ticks of the date axis";
            steps = std::max(steps, v["steps"].toInt());
        }
        EXPECT_GE(steps, 3) << "the falls of one day each have their own step";
    }
    // The falls of one day are told apart by their time of day.
    const Text page = readWholeFile(site().ws.upload("history.htm")).data;
    EXPECT_TRUE(
        QRegularExpression("<td>\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d</td>").match(QString::fromUtf8(page)).hasMatch());
}

TEST_F(ReadablePages, TheHtmlCheckerAcceptsEveryPage)
{
    const Workspace &ws = site().ws;
    QStringList files;
    // Leaves out the files that measure() has put into the same folder, with its script in them.
    // Whether they are there depends on which tests ran before.
    for (const QString &name : QDir(ws.file("upload")).entryList({"*.htm"}, QDir::Files))
        if (!name.startsWith("m-") && !name.startsWith("f-"))
            files << ws.upload(name);
    // Makes sure that the checker is given the full set; with no files it might have nothing to
    // object to.
    ASSERT_EQ(files.size(), 33);
    QProcess p;
    // One run of the script gets the files together, and any exit code but 0 fails. The first 4000
    // bytes of what it printed go into the message.
    p.start("/usr/bin/python3", QStringList{Scripts + "check_html.py"} + files);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().left(4000).constData();
    // The roster's rows do write an empty mail link; the default template takes it away.
    EXPECT_TRUE(readWholeFile(ws.upload("roster.htm")).data.contains("<a href=mailto:>"));
}
