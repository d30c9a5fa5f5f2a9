/*
 * Builds a small ranking site in a temporary folder and checks the pages written, the questions
 * asked and the progress shown. A fixture sets up templates and a scored run of two members before
 * each test. Most tests hand a list of page specs to buildPages with an operator whose answers are
 * queued beforehand; others step a PageBuild by hand to look at the folder between pages, and one
 * builds the whole site. Results are read back from upload/, so templates, answers and obstacles
 * must be in place before the step they concern.
 */
#include "support/StandingsFixtures.h"

#include "pages/PageBuilder.h"
#include "pages/Pages.h"

#include "files/LineFile.h"
#include "files/Workspace.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScriptedServices.h"
#include "support/StageRoutes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

namespace {
using Answer = WindowServices::Answer;

// Scripted answers, with something done to the folder while a box is open (as the
// operator would before pressing Retry).
class Operator : public ScriptedServices
{
public:
    Operator()
    {
        onQuestion = [this](const Question &) {
            // The action is moved out of onBox before it runs, so it happens at the first box
            // alone; a later box in the same build finds onBox empty and changes nothing.
            if (onBox)
                std::exchange(onBox, nullptr)();
        };
    }
    std::function<void()> onBox;
};

class PageBuilderTest : public testing::Test
{
protected:
    // Members are initialised in the order of declaration, so dir must stay above ws, which takes
    // its path.
    QTemporaryDir dir;
    Workspace ws{dir.path()};
    RunData run = makeRun({makeMember("Ann", "AN", "red", 100), makeMember("Bob", "BO", "blue", 120)});
    Operator ui;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("templates"));
        // Ann gets 10 points on each of the 21 levels in all three difficulties: 21 * 10 = 210 a
        // difficulty and 630 overall. This must come before scoreRun, which sums the totals.
        for (auto &perLevel : run.Members[0].Points)
            perLevel.fill(10);
        scoreRun(run);
        writeTemplate("tavro.html", numberedTemplate(72));
        writeTemplate("tavro2.html", "***\r\n***\r\n***\r\n");
        writeTemplate("diff.html", "***\r\n***\r\n***\r\n***\r\n");
    }

    void writeTemplate(const char *name, const Text &data)
    {
        // The error text is compared, so a failed write prints its reason. ASSERT_EQ leaves just
        // this helper; the test that called it runs on.
        ASSERT_EQ(writeFileAtomic(ws.templateFile(QString::fromLatin1(name)), data).text(), QString());
    }

    // The list is made afresh on each call, so a test may reorder it or pick from it. The lambda
    // fixes difficulty index 0, since a spec's marker function is given the run alone.
    static std::vector<PageSpec> pages()
    {
        return {{"tavro.html", "tavro.htm", 0, MainPageMarkers},
                {"tavro2.html", "tavro2.htm", 1, FullRankingsMarkers},
                {"diff.html", "diffp-1.htm", 1, [](const RunData &r) { return DiffPointsMarkers(r, 0); }}};
    }

    Text page(const char *name) const
    {
        const FileRead r = readWholeFile(ws.upload(QString::fromLatin1(name)));
        // A page that cannot be read gives a text no test expects, so it cannot pass for an empty
        // page.
        return r.ok ? r.data : Text("(unreadable)");
    }
    bool pageExists(const char *name) const { return QFile::exists(ws.upload(QString::fromLatin1(name))); }
    // The row for Ann in first place with the same points in all three difficulties: 210 gives
    // three cells of 210 and a total of 3 * 210 = 630.
    static Text annsPointsRow(int points)
    {
        const Text p = Text::number(points), all = Text::number(3 * points);
        return "<tr align=center><td>1</td><td><font color=red size=5>Ann</td><td>" + p + "</td><td>" + p + "</td><td>"
               + p + "</td><td><b>" + all + "</b></td></tr>\r\n";
    }
};

TEST_F(PageBuilderTest, BuildsEveryPageInOrderIntoANewUploadFolder)
{
    // SetUp makes only templates/, so the build itself has to create upload/.
    ASSERT_EQ(buildPages(run, ws, pages(), ui), BuildResult::Completed);
    EXPECT_EQ(ui.statusHistory,
              (QStringList{"Creating file: tavro.htm", "Creating file: tavro2.htm", "Creating file: diffp-1.htm"}));
    EXPECT_EQ(ui.barValue(WindowServices::Bar::Create), 3);
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_TRUE(page("tavro.htm").startsWith("0=2\r\n"));
    // The full rankings and difficulty pages rank the totals scoring summed.
    EXPECT_TRUE(page("tavro2.htm").startsWith(annsPointsRow(210)));
    // This page covers a single difficulty, so the bold total is 210, not the 630 of the full
    // rankings.
    EXPECT_TRUE(page("diffp-1.htm").contains(">Ann</td><td><b>210</b>"));
}

TEST_F(PageBuilderTest, MissingTemplateIgnoredOrRetried)
{
    QFile::remove(ws.templateFile("tavro2.html"));
    ui.answers = {Answer::Ignore};
    ASSERT_EQ(buildPages(run, ws, pages(), ui), BuildResult::Completed);
    ASSERT_EQ(ui.boxes.size(), 1);
    // The reference points into ui.boxes: the size is asserted first, and box must not be used
    // once the list is cleared below.
    const ScriptedServices::Box &box = ui.boxes[0];
    EXPECT_TRUE(box.text.contains("templates/tavro2.html")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("No such file or directory")) << box.text.toStdString();
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.icon, WindowServices::Icon::Error);
    EXPECT_EQ(box.buttons, WindowServices::Buttons::AbortRetryIgnore);
    EXPECT_EQ(box.topic, WindowServices::Topic::PageError);
    EXPECT_FALSE(pageExists("tavro2.htm"));
    EXPECT_TRUE(pageExists("diffp-1.htm")); // Ignore goes on with the next page
    EXPECT_EQ(ui.barValue(WindowServices::Bar::Create), 3);

    // Retry reads the template again once the operator has put it back.
    ui.boxes.clear();
    ui.answers = {Answer::Retry};
    // The template comes back while the box is open, before Retry takes effect. One box in all
    // shows that the second reading succeeded.
    ui.onBox = [this] { writeTemplate("tavro2.html", "***\r\n"); };
    ASSERT_EQ(buildPages(run, ws, pages(), ui), BuildResult::Completed);
    EXPECT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(pageExists("tavro2.htm"));
}

// A template is read only when it is a plain file of the folder within the cap: a
// link to a private file elsewhere, a pipe or a huge file is refused by name, and
// nothing of what it points at reaches upload/. An unattended run does not wait to
// retry it: no wait mends a link.
TEST_F(PageBuilderTest, ATemplateThatIsALinkAPipeOrTooLargeIsRefusedByName)
{
    QTemporaryDir outside;
    const QString secret = QDir(outside.path()).filePath("shadow");
    ASSERT_EQ(writeFileAtomic(secret, "root:$6$secret:19000:0:99999:7:::\r\n").text(), QString());
    const QString tpl = ws.templateFile("tavro2.html");
    // Each case puts a different obstacle at the same template path and gives the reason the box
    // must show. Opening a pipe that nobody writes to normally blocks, so a build that simply
    // opened it would hang here.
    const struct {
        const char *what;
        std::function<void()> make;
        const char *reason;
    } cases[] = {
        {"a link to a file outside the folder", [&] { ASSERT_TRUE(QFile::link(secret, tpl)); },
         "\"tavro2.html\" is a symbolic link; links are never followed, so it is not read."},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(tpl).constData(), 0600), 0); },
         "\"tavro2.html\" is not a plain file."},
        {"a template over the cap",
         [&] {
             QFile f(tpl);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // One byte over the cap is the smallest size that has to be refused.
             ASSERT_TRUE(f.resize(MaxTemplateBytes + 1)); // sparse: costs no disk
         },
         "\"tavro2.html\" is too large (over 16 MB)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // This deletes a link itself, not the file it points to. It also clears what SetUp or the
        // case before left, as link() and mkfifo() fail on a name already in use.
        QFile::remove(tpl);
        QFile::remove(ws.upload("tavro2.htm"));
        c.make();
        ui.boxes.clear();
        ui.answers = {Answer::Ignore};
        ASSERT_EQ(buildPages(run, ws, pages(), ui), BuildResult::Completed);
        ASSERT_EQ(ui.boxes.size(), 1);
        EXPECT_TRUE(ui.boxes[0].text.contains("templates/tavro2.html")) << ui.boxes[0].text.toStdString();
        EXPECT_TRUE(ui.boxes[0].text.contains(c.reason)) << ui.boxes[0].text.toStdString();
        EXPECT_FALSE(ui.boxes[0].retryable);
        EXPECT_FALSE(pageExists("tavro2.htm"));
        EXPECT_TRUE(pageExists("diffp-1.htm"));
    }
    QFile::remove(tpl);
}

TEST_F(PageBuilderTest, AbortStopsAtOnce)
{
    QFile::remove(ws.templateFile("tavro.html"));
    // The template stays missing, so Retry fails on the same page and brings a second box, which
    // Abort answers. The status list still has one entry: a retry does not announce the page
    // again.
    ui.answers = {Answer::Retry, Answer::Abort};
    EXPECT_EQ(buildPages(run, ws, pages(), ui), BuildResult::Aborted);
    EXPECT_EQ(ui.boxes.size(), 2);
    EXPECT_EQ(ui.statusHistory, QStringList{"Creating file: tavro.htm"});
    EXPECT_FALSE(pageExists("tavro2.htm"));
    EXPECT_EQ(ui.barValue(WindowServices::Bar::Create), 0);
    EXPECT_EQ(ui.unexpectedBoxes, 0);
}

// The run builds a page at a time and gives the window its turn in between, so a
// Cancel there stops the build before the next page; a failed page stays current
// until it is retried or passed over.
TEST_F(PageBuilderTest, OnePageAStepAndAFailedPageStaysCurrent)
{
    QFile::remove(ws.templateFile("tavro2.html"));
    PageBuild build(run, ws, pages());
    EXPECT_EQ(build.progress().status, "Creating file: tavro.htm");
    EXPECT_EQ(build.progress().stage, WindowServices::Stage::Pages);
    // build() returns nothing when the page was put in place and a question when it was not, hence
    // EXPECT_FALSE for success.
    EXPECT_FALSE(build.build());
    EXPECT_TRUE(pageExists("tavro.htm"));
    EXPECT_FALSE(pageExists("tavro2.htm"));
    EXPECT_EQ(build.index(), 1u);

    const auto question = build.build();
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->what.contains("templates/tavro2.html"));
    // The index has not moved, so another build() repeats this page, while skip() would pass it
    // over.
    EXPECT_EQ(build.index(), 1u);
    writeTemplate("tavro2.html", "***\r\n");
    EXPECT_FALSE(build.build()); // Retry
    EXPECT_TRUE(pageExists("tavro2.htm"));
    EXPECT_FALSE(pageExists("diffp-1.htm"));
    // skip() moves past the third page without building it, so its file is missing although the
    // build is at its end.
    build.skip(); // Ignore
    EXPECT_TRUE(build.atEnd());
    EXPECT_FALSE(pageExists("diffp-1.htm"));
}

// The next pages are built while the current one is, but each is put in place only in
// its turn: a failed page leaves the later ones as they were, and nothing of the pages
// built ahead stays behind in upload/.
TEST_F(PageBuilderTest, PagesBuiltAheadWaitForTheirTurn)
{
    QDir(dir.path()).mkpath("upload/tavro.htm"); // a folder in the way of the first page
    ASSERT_EQ(writeFileAtomic(ws.upload("tavro2.htm"), "old full rankings\r\n").text(), QString());
    ASSERT_EQ(writeFileAtomic(ws.upload("diffp-1.htm"), "old difficulty page\r\n").text(), QString());
    // entryList sorts by name, and QDir::Files leaves out the folder tavro.htm, so these two names
    // are the whole list both now and after the last page.
    const QStringList files{"diffp-1.htm", "tavro2.htm"};
    PageBuild build(run, ws, pages());

    const auto failure = build.build();
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->what.contains("upload/tavro.htm")) << failure->what.toStdString();
    EXPECT_EQ(page("tavro2.htm"), "old full rankings\r\n");
    EXPECT_EQ(page("diffp-1.htm"), "old difficulty page\r\n");
    EXPECT_EQ(QDir(ws.file("upload")).entryList(QDir::Files), files);

    build.skip();
    // One build() puts one page in place: the full rankings are new now, and the difficulty page
    // keeps its old text until the next call.
    EXPECT_FALSE(build.build());
    EXPECT_TRUE(page("tavro2.htm").startsWith(annsPointsRow(210)));
    EXPECT_EQ(page("diffp-1.htm"), "old difficulty page\r\n");
    EXPECT_FALSE(build.build());
    EXPECT_TRUE(page("diffp-1.htm").contains(">Ann</td><td><b>210</b>"));
    EXPECT_TRUE(build.atEnd());
    EXPECT_EQ(QDir(ws.file("upload")).entryList(QDir::Files), files);
}

TEST_F(PageBuilderTest, ReadOnlyUploadKeepsTheOldPagesWhole)
{
    QDir(dir.path()).mkpath("upload");
    // The old page has to be written before the folder is locked.
    ASSERT_EQ(writeFileAtomic(ws.upload("tavro.htm"), "old front page\r\n").text(), QString());
    ReadOnlyFolder locked(ws.file("upload"));

    // The first page fails and is passed over, the second fails and stops the build, so no
    // question comes up for the third.
    ui.answers = {Answer::Ignore, Answer::Abort};
    EXPECT_EQ(buildPages(run, ws, pages(), ui), BuildResult::Aborted);
    ASSERT_EQ(ui.boxes.size(), 2);
    EXPECT_TRUE(ui.boxes[0].text.contains("upload/tavro.htm")) << ui.boxes[0].text.toStdString();
    EXPECT_TRUE(ui.boxes[1].text.contains("upload/tavro2.htm"));
    EXPECT_EQ(page("tavro.htm"), "old front page\r\n");
    EXPECT_EQ(QDir(ws.file("upload")).entryList(QDir::Files), QStringList{"tavro.htm"});
}

TEST_F(PageBuilderTest, RetryAfterAFailedWriteDoesNotSumTwice)
{
    QDir(dir.path()).mkpath("upload");
    ReadOnlyFolder locked(ws.file("upload"));
    ui.answers = {Answer::Retry};
    // Write permission returns while the first box is open, so the retry and the two pages after
    // it succeed. The execute bit is needed too, as a folder cannot be entered without it.
    ui.onBox = [this] {
        QFile::setPermissions(ws.file("upload"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    ASSERT_EQ(buildPages(run, ws, pages(), ui), BuildResult::Completed);
    EXPECT_EQ(ui.boxes.size(), 1);
    // The first page has been tried twice by now. If points were added up at each try, Ann would
    // show 420 a difficulty instead of 210.
    EXPECT_TRUE(page("tavro.htm").contains(annsPointsRow(210)));
    EXPECT_TRUE(page("tavro2.htm").startsWith(annsPointsRow(210)));
}

TEST_F(PageBuilderTest, PagesInAnyOrderAloneOrAgainAreTheSame)
{
    ASSERT_EQ(buildPages(run, ws, pages(), ui), BuildResult::Completed);
    // The later builds use the same run and are compared with these texts, so a page that left its
    // mark on the run would show up as a difference.
    const Text front = page("tavro.htm"), full = page("tavro2.htm"), diff = page("diffp-1.htm");
    std::vector<PageSpec> reversed = pages();
    std::reverse(reversed.begin(), reversed.end());
    for (const std::vector<PageSpec> &order : {reversed, std::vector<PageSpec>{pages()[1]}, pages()}) {
        // Without this, a page left from the round before could pass the comparison.
        QDir(ws.file("upload")).removeRecursively();
        ASSERT_EQ(buildPages(run, ws, order, ui), BuildResult::Completed);
        EXPECT_EQ(page("tavro2.htm"), full);
        if (order.size() > 1) {
            EXPECT_EQ(page("tavro.htm"), front);
            EXPECT_EQ(page("diffp-1.htm"), diff);
        }
    }
}

TEST_F(PageBuilderTest, AFileInTheWayOfTheUploadFolder)
{
    ASSERT_EQ(writeFileAtomic(ws.file("upload"), "not a folder").text(), QString());
    // Each page asks its own question, and ignoring all three still counts as a completed build,
    // though no page was written.
    ui.answers = {Answer::Ignore, Answer::Ignore, Answer::Ignore};
    EXPECT_EQ(buildPages(run, ws, pages(), ui), BuildResult::Completed);
    ASSERT_EQ(ui.boxes.size(), 3);
    EXPECT_TRUE(ui.boxes[2].text.contains("upload/diffp-1.htm"));
    EXPECT_TRUE(ui.boxes[2].text.contains("\"upload\"")) << ui.boxes[2].text.toStdString();
    EXPECT_EQ(readWholeFile(ws.file("upload")).data, "not a folder");
}
} // namespace

namespace {
TEST_F(PageBuilderTest, AllThirtyTwoPagesInTheirOrder)
{
    // SetUp has already written the other three templates that buildSite needs here.
    for (const char *name : {"stage.html", "leaders.html", "roster.html", "points.html"})
        writeTemplate(name, "<p>***</p>\r\n");
    ASSERT_EQ(buildSite(run, ws, ui), BuildResult::Completed);
    // Two rankings pages, 21 stage pages and the nine appended below make 32, the final value of
    // the bar.
    QStringList expected{"tavro.htm", "tavro2.htm"};
    for (int l = 1; l <= 21; ++l)
        expected << QStringLiteral("stage%1.htm").arg(l);
    expected << "diffp-1.htm"
             << "diffp-2.htm"
             << "diffp-3.htm"
             << "difft-1.htm"
             << "difft-2.htm"
             << "difft-3.htm"
             << "leaders.htm"
             << "roster.htm"
             << "points.htm";
    QStringList statuses;
    for (const QString &name : expected) {
        statuses << "Creating file: " + name;
        EXPECT_TRUE(pageExists(name.toLatin1().constData())) << name.toStdString();
    }
    EXPECT_EQ(ui.statusHistory, statuses);
    EXPECT_EQ(ui.barValue(WindowServices::Bar::Create), 32);
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_TRUE(
        page("difft-3.htm").startsWith("Perfect Agent Time\r\nPerfect Agent Time\r\n<tr align=center><td>1</td>"));
    // Stage files count from 1, so stage21.htm is level index 20, whose name fills the template's
    // one marker.
    EXPECT_EQ(page("stage21.htm"), "<p>The Duel</p>\r\n");
}
} // namespace
