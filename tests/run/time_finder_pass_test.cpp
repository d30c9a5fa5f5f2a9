// The time finder's pass over a run's members and their files in download/.
#include "files/BackupFile.h"
#include "files/LineFile.h"
#include "files/SafeNames.h"
#include "net/DownloadService.h"
#include "run/PageDownloader.h"
#include "run/TimeFinder.h"
#include "support/ScriptedServices.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace {

constexpr std::int16_t Penalty = 900;

// A member's page with every time the same.
Text uniformPage(const Text &cell)
{
    Text out = "<html><body><p>Defection first</p><table>\r\n";
    for (int l = 0; l < LevelCount; ++l)
        out += "<tr><td>" + cell + "</td><td>" + cell + "</td><td>" + cell + "</td></tr>\r\n";
    return out + "</table></body></html>\r\n";
}

PerLevel<std::int16_t> filled(std::int16_t value)
{
    PerLevel<std::int16_t> t;
    for (auto &row : t)
        row.fill(value);
    return t;
}

class FindTimesPassTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Workspace ws{dir.path()};
    RunData run;
    ScriptedServices ui;
    bool busy = false;

    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir.path()).mkdir("download"));
        run.Params.PenaltySeconds = Penalty;
        ASSERT_TRUE(writeFileAtomic(ws.invalidChars(), "a/b\r\n 1 \r\n\r\n").ok());
    }
    void addMembers(std::initializer_list<const char *> aliases)
    {
        for (const char *a : aliases) {
            MemberRecord m;
            m.Alias = a;
            run.Members.push_back(m);
        }
    }
    void write(const QString &name, const Text &data) { ASSERT_TRUE(writeFileAtomic(ws.download(name), data).ok()); }
    Text read(const QString &path) { return readWholeFile(path).data; }
    // The pass with its progress shown as the run shows it.
    FindTimesPass::Hooks hooks()
    {
        FindTimesPass::Hooks h;
        h.transferBusy = [this] { return busy; };
        h.progress = [this](const WindowServices::Progress &p) { ui.progress(p); };
        h.memberDone = [this] { ui.advanceBar(WindowServices::Bar::FindTimes); };
        return h;
    }
    FindTimesPass pass() { return FindTimesPass(run, ws, hooks()); }
};

} // namespace

TEST_F(FindTimesPassTest, WaitsForTheNextPageInMemberOrder)
{
    addMembers({"ann", "a/b", "cy"});
    write("ann.txt", formatBackup(filled(1))); // last run's times, replaced
    FindTimesPass finder = pass();

    write("ann.html", uniformPage("1:00"));
    EXPECT_EQ(finder.run(), FindTimesPass::Result::Waiting);
    EXPECT_FALSE(run.Members[0].PageDone);
    EXPECT_EQ(ui.statusHistory, QStringList{"Finding times (1 of 3): ann"});

    write("1.html", uniformPage("2:00")); // a/b's page, named by its number
    EXPECT_EQ(finder.run(), FindTimesPass::Result::Waiting);
    EXPECT_TRUE(run.Members[0].PageDone);
    EXPECT_FALSE(run.Members[1].PageDone);

    write("cy.html", uniformPage("3:00"));
    EXPECT_EQ(finder.run(), FindTimesPass::Result::Waiting); // the last waits for the end marker
    write(EndMarkerName, Text());
    EXPECT_EQ(finder.run(), FindTimesPass::Result::Done);

    EXPECT_EQ(ui.statusHistory,
              (QStringList{"Finding times (1 of 3): ann", "Finding times (1 of 3): ann", "Finding times (2 of 3): a/b",
                           "Finding times (2 of 3): a/b", "Finding times (3 of 3): cy", "Finding times (3 of 3): cy"}));
    EXPECT_EQ(ui.progressHistory.size(), 6);
    EXPECT_EQ(ui.progressHistory[2].stage, WindowServices::Stage::FindTimes);
    EXPECT_EQ(ui.progressHistory[2].item, 1);
    EXPECT_EQ(ui.progressHistory[2].count, 3);
    EXPECT_EQ(ui.barValue(WindowServices::Bar::FindTimes), 3);
    for (int i = 0; i < 3; ++i) {
        const MemberRecord &m = run.Members[i];
        EXPECT_TRUE(m.PageDone && m.TimesFound);
        EXPECT_EQ(m.Times, filled(60 * (i + 1)));
        EXPECT_EQ(m.TimeTotals, (PerDifficulty<std::int32_t>{21 * 60 * (i + 1), 21 * 60 * (i + 1), 21 * 60 * (i + 1)}));
    }
    EXPECT_EQ(read(ws.download("ann.txt")), formatBackup(filled(60)));
    EXPECT_EQ(read(ws.download("1.txt")), formatBackup(filled(120)));
    EXPECT_TRUE(finder.problems().isEmpty());

    // A finished run has nothing left to do.
    EXPECT_EQ(finder.run(), FindTimesPass::Result::Done);
    EXPECT_EQ(ui.barValue(WindowServices::Bar::FindTimes), 3);
}

TEST_F(FindTimesPassTest, LeavesTheStatusAloneWhileAFetchRuns)
{
    addMembers({"ann", "bo"});
    write("ann.html", uniformPage("1:00"));
    write("bo.html", uniformPage("1:00"));
    write(EndMarkerName, Text());
    busy = true;
    EXPECT_EQ(pass().run(), FindTimesPass::Result::Done);
    EXPECT_TRUE(ui.statusHistory.isEmpty());
    EXPECT_EQ(ui.barValue(WindowServices::Bar::FindTimes), 2);
}

// A pass cut into slices (the window gets its turn in between, and a Cancel there
// stops the run) ends each slice before a member, touching nothing of it, and the
// next slice takes up that member.
TEST_F(FindTimesPassTest, ASliceEndsBeforeAMemberAndTheNextTakesItUp)
{
    addMembers({"ann", "bo", "cy"});
    write("ann.html", uniformPage("1:00"));
    write("bo.html", uniformPage("2:00"));
    write("cy.html", uniformPage("3:00"));
    write(EndMarkerName, Text());
    FindTimesPass finder = pass();
    EXPECT_EQ(finder.run(0), FindTimesPass::Result::Paused);
    EXPECT_TRUE(run.Members[0].PageDone);
    EXPECT_FALSE(run.Members[1].PageDone);
    EXPECT_FALSE(QFile::exists(ws.download("bo.txt")));
    EXPECT_EQ(ui.statusHistory, QStringList{"Finding times (1 of 3): ann"});
    EXPECT_EQ(finder.run(0), FindTimesPass::Result::Paused);
    EXPECT_EQ(finder.run(0), FindTimesPass::Result::Done);
    EXPECT_EQ(ui.statusHistory,
              (QStringList{"Finding times (1 of 3): ann", "Finding times (2 of 3): bo", "Finding times (3 of 3): cy"}));
    EXPECT_EQ(ui.barValue(WindowServices::Bar::FindTimes), 3);
    EXPECT_EQ(run.Members[2].Times, filled(180));
    EXPECT_EQ(finder.run(0), FindTimesPass::Result::Done);
}

TEST_F(FindTimesPassTest, MissingOwnPageCountsAsIncomplete)
{
    addMembers({"ann", "bo"});
    write("bo.html", uniformPage("1:00"));
    write(EndMarkerName, Text());
    EXPECT_EQ(pass().run(), FindTimesPass::Result::Done);
    EXPECT_FALSE(run.Members[0].TimesFound);
    EXPECT_EQ(run.Members[0].Times, filled(Penalty));
    EXPECT_FALSE(QFile::exists(ws.download("ann.txt")));
    EXPECT_EQ(read(ws.errors()), "ann - No backup!\r\n");
    EXPECT_TRUE(run.Members[1].TimesFound);
}

TEST_F(FindTimesPassTest, OnceTheEndMarkerIsThereAMissingNextPageIsNoReasonToWait)
{
    // Old pages kept, the second member's page removed by hand: the first member's page
    // is read all the same, and the second counts as incomplete.
    addMembers({"ann", "bo", "cy"});
    write("ann.html", uniformPage("1:00"));
    write("cy.html", uniformPage("1:00"));
    FindTimesPass finder = pass();
    EXPECT_EQ(finder.run(), FindTimesPass::Result::Waiting);
    write(EndMarkerName, Text());
    EXPECT_EQ(finder.run(), FindTimesPass::Result::Done);
    EXPECT_TRUE(run.Members[0].TimesFound);
    EXPECT_FALSE(run.Members[1].TimesFound);
    EXPECT_TRUE(run.Members[2].TimesFound);
    EXPECT_EQ(read(ws.errors()), "bo - No backup!\r\n");
}

TEST_F(FindTimesPassTest, AllPenaltyPageFallsBackToABackupFromTheNextRunOn)
{
    addMembers({"ann"});
    write("ann.html", uniformPage("N/A"));
    write(EndMarkerName, Text());

    // First run: no backup yet, so the penalties are the member's times and are kept.
    EXPECT_EQ(pass().run(), FindTimesPass::Result::Done);
    EXPECT_TRUE(run.Members[0].TimesFound);
    EXPECT_EQ(read(ws.download("ann.txt")), formatBackup(filled(Penalty)));

    // Next run, with a backup of other times: those count, the member failed, and the
    // backup is left as it was.
    const PerLevel<std::int16_t> older = filled(100);
    write("ann.txt", formatBackup(older));
    run.Members[0] = MemberRecord{};
    run.Members[0].Alias = "ann";
    EXPECT_EQ(pass().run(), FindTimesPass::Result::Done);
    EXPECT_FALSE(run.Members[0].TimesFound);
    EXPECT_EQ(run.Members[0].Times, older);
    EXPECT_EQ(read(ws.download("ann.txt")), formatBackup(older));
    EXPECT_FALSE(QFile::exists(ws.errors()));
}

// Aliases edited by hand so that two would name one file: each member still gets a
// page and a backup of its own, so when the pages fail next time each falls back to
// its own times, whatever order the roster lists them in.
TEST_F(FindTimesPassTest, MembersWhoseAliasesShareAFileEachKeepTheirOwnBackup)
{
    const struct {
        std::vector<const char *> aliases;
        Text invalidChars;
    } cases[] = {
        {{"a/b", "a_b"}, ""},
        {{"EndOfRoster", "EndOfRoster_"}, ""},
        {{"1", "Ash/Ember"}, "Ash/Ember\r\n 1 \r\n\r\n"},
        {{"x|y", "x_y", "x?y", "x_y~2"}, ""},
        {{"Ann", "Ann"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.aliases.front());
        ASSERT_TRUE(QDir(ws.download(QString())).removeRecursively());
        ASSERT_TRUE(QDir(dir.path()).mkdir("download"));
        ASSERT_TRUE(writeFileAtomic(ws.invalidChars(), c.invalidChars).ok());
        const auto members = [&](bool reversed) {
            run = RunData{};
            run.Params.PenaltySeconds = Penalty;
            std::vector<const char *> aliases = c.aliases;
            if (reversed)
                std::reverse(aliases.begin(), aliases.end());
            for (const char *a : aliases) {
                MemberRecord m;
                m.Alias = a;
                run.Members.push_back(m);
            }
            return runPageFiles(run.Members, SafeNameTable(c.invalidChars)).names;
        };
        // Each member's own time: by its alias's place in the case, twins by their place.
        const bool twins = c.aliases.front() == std::string_view("Ann");
        const auto own = [&](std::size_t i) {
            std::size_t at = i;
            for (std::size_t k = 0; !twins && k < c.aliases.size(); ++k)
                if (run.Members[i].Alias == c.aliases[k])
                    at = k;
            return std::int16_t(60 * (1 + at));
        };

        // A run with every page there: each page names its member's own time.
        std::vector<Text> names = members(false);
        for (std::size_t i = 0; i < names.size(); ++i)
            write(pageFileName(names[i]), uniformPage(Text::number(own(i) / 60) + ":00"));
        write(EndMarkerName, Text());
        ASSERT_EQ(pass().run(), FindTimesPass::Result::Done);
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(run.Members[i].Times, filled(own(i))) << run.Members[i].Alias.toStdString();
        EXPECT_EQ(QDir(ws.download(QString())).entryList({"*.txt"}).size(), qsizetype(names.size()));

        // The next run's pages all fail: each member gets its own backup back, the
        // roster's order turned round where no two aliases are alike.
        names = members(!twins);
        for (const Text &name : names)
            write(pageFileName(name), uniformPage("N/A"));
        ASSERT_EQ(pass().run(), FindTimesPass::Result::Done);
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_FALSE(run.Members[i].TimesFound);
            EXPECT_EQ(run.Members[i].Times, filled(own(i))) << run.Members[i].Alias.toStdString();
        }
    }
}

TEST_F(FindTimesPassTest, ForcedTimesApplyAfterTheBackupIsWritten)
{
    addMembers({"ann", "Ann"});
    write("ann.html", uniformPage("1:00"));
    write("Ann.html", uniformPage("1:00"));
    write(EndMarkerName, Text());
    ASSERT_TRUE(writeFileAtomic(ws.times(), "ann\r\n 3 \r\n 1 \r\n0:45\r\n\r\n"
                                            "ann\r\n 4 \r\n 2 \r\nn/a\r\n\r\n")
                    .ok());
    EXPECT_EQ(pass().run(), FindTimesPass::Result::Done);
    EXPECT_EQ(run.Members[0].Times[1][3], 45);
    EXPECT_EQ(run.Members[0].Times[2][4], Penalty);
    EXPECT_TRUE(run.Members[0].TimesFound);
    EXPECT_EQ(run.Members[1].Times, filled(60)); // aliases match exactly
    EXPECT_EQ(read(ws.download("ann.txt")), formatBackup(filled(60)));
}

TEST_F(FindTimesPassTest, AllPenaltyTestComparesTheTotals)
{
    // Not one penalty on the page, but the times add up to 63 penalties: the backup
    // counts. The totals stay as the page gave them.
    addMembers({"ann"});
    Text page = uniformPage(Text::number(Penalty / 60) + ":00");
    page.replace(page.indexOf("15:00"), 5, "14:59").replace(page.lastIndexOf("15:00"), 5, "15:01");
    write("ann.html", page);
    write("ann.txt", formatBackup(filled(100)));
    write(EndMarkerName, Text());
    EXPECT_EQ(pass().run(), FindTimesPass::Result::Done);
    EXPECT_FALSE(run.Members[0].TimesFound);
    EXPECT_EQ(run.Members[0].Times, filled(100));
    EXPECT_EQ(run.Members[0].TimeTotals, (PerDifficulty<std::int32_t>{899 + 20 * 900, 21 * 900, 20 * 900 + 901}));
}

TEST_F(FindTimesPassTest, OversizedFilesAreNotReadAndAReplacedBackupIsNotLost)
{
    // A page file far bigger than any download (put there by hand, old pages kept) is
    // not read: the member counts as failed and the operator hears why.
    addMembers({"ann", "bo"});
    write("ann.html", uniformPage("1:00"));
    QFile huge(ws.download("ann.html"));
    ASSERT_TRUE(huge.resize(64 * 1024 * 1024)); // sparse: cheap to make
    // A backup too big to read is not overwritten by a page of penalties.
    write("bo.html", uniformPage("N/A"));
    write("bo.txt", formatBackup(filled(100)));
    QFile hugeBackup(ws.download("bo.txt"));
    ASSERT_TRUE(hugeBackup.resize(MaxDataFileBytes + 1));
    write(EndMarkerName, Text());

    FindTimesPass finder = pass();
    EXPECT_EQ(finder.run(), FindTimesPass::Result::Done);
    EXPECT_FALSE(run.Members[0].TimesFound);
    EXPECT_EQ(run.Members[0].Times, filled(Penalty));
    EXPECT_FALSE(run.Members[1].TimesFound);
    EXPECT_EQ(run.Members[1].Times, filled(Penalty));
    EXPECT_EQ(QFileInfo(ws.download("bo.txt")).size(), MaxDataFileBytes + 1);
    ASSERT_EQ(finder.problems().size(), 2) << finder.problems().join('\n').toStdString();
    EXPECT_TRUE(finder.problems()[0].contains("ann.html")) << finder.problems()[0].toStdString();
    EXPECT_TRUE(finder.problems()[1].contains("bo.txt")) << finder.problems()[1].toStdString();
}

TEST_F(FindTimesPassTest, PassesDuringARealDownloadReadOnlyWholePages)
{
    // Pages fetched from a real server, six at a time, a slow one among them, while the
    // pass runs over and over: every member ends up with the times of his own page.
    ensureCoreApplication();
    TestHttpServer server;
    DownloadService net;
    PageDownloader downloader(net, ws.file(QStringLiteral("download")));
    QList<PageJob> jobs;
    const int n = 12;
    for (int i = 0; i < n; ++i) {
        const Text alias = "m" + Text::number(i);
        addMembers({alias.constData()});
        const QByteArray path = "/p/" + QByteArray::number(i);
        // Big pages, so that a write takes a while; member 3's page comes late.
        server.serve(path, uniformPage(Text::number(i + 1) + ":00") + Text(2 * 1024 * 1024, ' '),
                     i == 3 ? 400 : 20 * (i % 4));
        jobs.append({alias, server.url(path), alias});
    }
    FindTimesPass::Hooks h = hooks();
    h.transferBusy = [&] { return downloader.busy(); };
    FindTimesPass finder(run, ws, h);

    QEventLoop loop;
    QTimer passes;
    int waits = 0;
    QObject::connect(&passes, &QTimer::timeout, [&] {
        if (finder.run() == FindTimesPass::Result::Done)
            loop.quit();
        else
            ++waits;
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    downloader.start(jobs);
    passes.start(1);
    loop.exec();

    ASSERT_TRUE(run.Members.back().PageDone);
    EXPECT_GT(waits, 0);
    for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(run.Members[i].TimesFound) << i;
        EXPECT_EQ(run.Members[i].Times, filled(60 * (i + 1))) << i;
    }
    EXPECT_FALSE(QFile::exists(ws.errors()));
}

TEST_F(FindTimesPassTest, AnUnreadableForcedTimesFileIsReportedOnce)
{
    // Read again by every pass that handles a member, but told to the operator once.
    QFile huge(ws.times());
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(MaxDataFileBytes + 1));
    huge.close();
    addMembers({"ann", "bo"});
    write("ann.html", uniformPage("1:00"));
    write("bo.html", uniformPage("1:00"));
    FindTimesPass finder = pass();
    EXPECT_EQ(finder.run(), FindTimesPass::Result::Waiting);
    write(EndMarkerName, Text());
    EXPECT_EQ(finder.run(), FindTimesPass::Result::Done);
    ASSERT_EQ(finder.problems().size(), 1) << finder.problems().join('\n').toStdString();
    EXPECT_TRUE(finder.problems()[0].contains("times.dat"));
    EXPECT_EQ(run.Members[1].Times, filled(60));
}

namespace {

// What a pass leaves behind, to compare a pass cut into slices with one in one go.
struct PassOutcome {
    std::vector<PerLevel<std::int16_t>> times;
    std::vector<PerDifficulty<std::int32_t>> totals;
    std::vector<bool> found;
    QStringList notes;
    Text errors;
    std::vector<Text> backups;
    QStringList problems;
    bool operator==(const PassOutcome &) const = default;
};

struct SliceCase {
    const char *name;
    std::vector<int> pagesThere; // before each call until it no longer pauses: how many pages exist
    int budgetMs;                // 0: one member a slice; -1: no limit
};

// Members whose pages take every road through the finder: a whole page, an incomplete
// one with and without a backup, an unsafe alias, all N/A over a backup, forced times.
PassOutcome runInSlices(const SliceCase &c)
{
    QTemporaryDir dir;
    const Workspace ws(dir.path());
    EXPECT_TRUE(QDir(dir.path()).mkdir("download"));
    EXPECT_TRUE(writeFileAtomic(ws.invalidChars(), "a/b\r\n 1 \r\n\r\n").ok());
    EXPECT_TRUE(writeFileAtomic(ws.times(), "eve\r\n 3 \r\n 1 \r\n0:45\r\n\r\neve\r\n 4 \r\n 2 \r\nn/a\r\n\r\n").ok());
    const std::vector<std::pair<const char *, QString>> members = {{"ann", "ann"}, {"bo", "bo"},   {"cy", "cy"},
                                                                   {"a/b", "1"},   {"dee", "dee"}, {"eve", "eve"}};
    Text incomplete = uniformPage("2:00");
    const qsizetype row = incomplete.indexOf("<tr>");
    incomplete.remove(row, incomplete.indexOf("\r\n", row) + 2 - row); // 60 entries
    const std::map<QString, Text> pages = {{"ann", uniformPage("1:00")}, {"bo", incomplete},
                                           {"cy", incomplete},           {"1", uniformPage("2:00")},
                                           {"dee", uniformPage("N/A")},  {"eve", uniformPage("3:00")}};
    EXPECT_TRUE(writeFileAtomic(ws.download("bo.txt"), formatBackup(filled(70))).ok());
    EXPECT_TRUE(writeFileAtomic(ws.download("dee.txt"), formatBackup(filled(80))).ok());

    RunData run;
    run.Params.PenaltySeconds = Penalty;
    for (const auto &[alias, file] : members) {
        MemberRecord m;
        m.Alias = alias;
        run.Members.push_back(m);
    }
    PassOutcome out;
    FindTimesPass::Hooks hooks;
    hooks.note = [&](std::size_t index, const QString &reason) {
        out.notes << QStringLiteral("%1: %2").arg(index).arg(reason);
    };
    FindTimesPass finder(run, ws, hooks);
    int written = 0;
    for (std::size_t step = 0; step < c.pagesThere.size(); ++step) {
        for (; written < c.pagesThere[step]; ++written) {
            const QString &file = members[std::size_t(written)].second;
            EXPECT_TRUE(writeFileAtomic(ws.download(file + ".html"), pages.at(file)).ok());
        }
        if (written == int(members.size())) {
            EXPECT_TRUE(writeFileAtomic(ws.download(EndMarkerName), Text()).ok());
        }
        FindTimesPass::Result r;
        while ((r = finder.run(c.budgetMs)) == FindTimesPass::Result::Paused) { }
        EXPECT_EQ(r, step + 1 == c.pagesThere.size() ? FindTimesPass::Result::Done : FindTimesPass::Result::Waiting)
            << c.name << ", step " << step;
    }
    for (const MemberRecord &m : run.Members) {
        out.times.push_back(m.Times);
        out.totals.push_back(m.TimeTotals);
        out.found.push_back(m.TimesFound);
    }
    out.errors = readWholeFile(ws.errors()).data;
    for (const auto &[alias, file] : members)
        out.backups.push_back(readWholeFile(ws.download(file + ".txt")).data);
    out.problems = finder.problems();
    return out;
}

} // namespace

// A slice or a wait takes up exactly where the last one stopped: wherever the pass is
// cut, the members get the times, backups, notes and failures of one uncut pass.
TEST(FindTimesPassSlices, AnyCutGivesWhatOnePassGives)
{
    const PassOutcome whole = runInSlices({"one pass", {6}, -1});
    ASSERT_EQ(whole.errors, "bo\r\ncy - No backup!\r\n");
    ASSERT_EQ(whole.times[5][1][3], 45);
    const SliceCase cases[] = {
        {"one member a slice", {6}, 0},
        {"slices of a millisecond", {6}, 1},
        {"a wait after the first member", {2, 6}, -1},
        {"a wait before the last member, in slices", {5, 6}, 0},
        {"a wait at every member, in slices", {1, 2, 3, 4, 5, 6}, 0},
        {"waits with nothing new in between", {3, 3, 3, 6}, -1},
    };
    for (const SliceCase &c : cases)
        EXPECT_EQ(runInSlices(c), whole) << c.name;
}
