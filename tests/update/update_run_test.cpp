// Whole update runs through the scripted window services, against a real HTTP server
// on 127.0.0.1: every way a run can end, and what each leaves on disk and on screen.
#include "data/AppState.h"
#include "data/LineFile.h"
#include "data/RosterFile.h"
#include "data/SettingsFile.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScriptedServices.h"
#include "support/TestHttpServer.h"
#include "update/UpdateRun.h"

#include "cli/SampleSite.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
using Answer = WindowServices::Answer;
using Bar = WindowServices::Bar;

// The scripted services with a hook that plays the world's part while a box is up.
class HookedServices : public ScriptedServices
{
public:
    // Called before the scripted answer is given, so whatever it changes, such as what the server
    // will serve, is in place when the run acts on that answer. When left empty it is skipped.
    std::function<void(const QString &text)> onBox;
    Answer messageBox(const QString &text, const QString &title, Icon icon, Buttons buttons) override
    {
        if (onBox)
            onBox(text);
        return ScriptedServices::messageBox(text, title, icon, buttons);
    }
};

// The constructor writes each of these into the templates folder as a minimal page with a ***
// line, so a run finds them without any test having to set them up.
const char *const TemplateNames[] = {"tavro.html", "tavro2.html", "stage.html", "diff.html",
                                     "leaders.html", "roster.html", "points.html"};

// Each test gets its own temporary folder, server and scripted window. The constructor lays down a
// roster of three active members and one banned, their pages, settings that allow a run, and old
// statistics. A test then changes files or scripts answers and calls runToEnd, which loads
// everything from disk, so changes must be written before that call.
class UpdateRunTest : public ::testing::Test
{
protected:
    UpdateRunTest()
    {
        ensureCoreApplication();
        ws = std::make_unique<Workspace>(dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("templates"));
        QDir(dir.path()).mkpath(QStringLiteral("download"));
        for (const char *name : TemplateNames)
            write(ws->templateFile(QString::fromLatin1(name)), "<html>\r\n***\r\n</html>\r\n");
        members = sampleMembers(4, server.url("/p/"));
        members[3].Status = "B"; // banned: never fetched, never counted
        EXPECT_TRUE(WriteRoster(ws->roster(), members, RosterOrder::Table).isEmpty());
        // The server is keyed by path, so the address is cut from "/p/" on. The banned member's
        // page is served too: if a run asked for it, the fetch would succeed and show up in the
        // request count.
        for (int i = 0; i < 4; ++i)
            server.serve(members[i].Page.mid(members[i].Page.indexOf("/p/")), sampleTimesPage(members[i].Alias, members[i].Times));
        Settings s;
        s.PtMax = 6;   // 100
        s.Penalty = 0; // 5 minutes
        s.TableAlign = 1;
        saveSettings(s);
        // The last three lines differ from what a clean run of three members writes (3, 0 and 0%),
        // so a test can tell whether the run rewrote the file.
        write(ws->stats(), "old\r\nold\r\n 9 \r\n 1 \r\n11%\r\n");
        ui.autoTick = true;
    }

    // A fatal assertion needs a function returning void, and it leaves only this helper: the
    // calling test or constructor goes on after a failed write.
    void write(const QString &path, const Text &data) { ASSERT_TRUE(writeFileAtomic(path, data).isEmpty()); }
    Text read(const QString &path) const { return readWholeFile(path).data; }
    void saveSettings(const Settings &s) { write(ws->settings(), formatSettings(s)); }
    QString page(int i) const { return ws->download(toDisplay(members[i].Alias) + QStringLiteral(".html")); }

    // Loads the folder as start-up does, starts a run and waits until it has ended.
    bool runToEnd(const std::function<void()> &whileRunning = {}, int limitMs = 20000)
    {
        // Built anew on each call, so a test that calls this twice sees the second run start from
        // the files as they then stand.
        state = std::make_unique<AppState>(dir.path(), nullptr);
        state->LoadAll(ui);
        // Boxes put up while loading are dropped, so the tests can index and count the boxes of
        // the run alone.
        ui.boxes.clear();
        run = std::make_unique<UpdateRun>(*state, ui);
        QEventLoop loop;
        QObject::connect(run.get(), &UpdateRun::ended, &loop, &QEventLoop::quit);
        // Ends the wait if the run hangs. The run is then still going, so the result is false and
        // the caller's assertion fails instead of the test blocking forever.
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        run->StartUpdate();
        // Queued rather than called, so it first runs once the event loop below is turning, after
        // StartUpdate has returned.
        if (whileRunning)
            QTimer::singleShot(0, whileRunning);
        // A refused run can end inside StartUpdate. Its signal then reaches a loop that has not
        // started, where quit has no effect, and entering the loop would wait out the whole time
        // limit.
        if (run->running())
            loop.exec();
        return !run->running();
    }

    // The state a run must leave however it ends: finished, aborted, cancelled or stopped by an
    // error. The window is back to idle and the data is loaded again.
    void expectAtRest()
    {
        EXPECT_EQ(ui.caption, QStringLiteral("Updater - Quorvane"));
        EXPECT_EQ(ui.status, QStringLiteral("Ready"));
        EXPECT_TRUE(ui.tabsEnabled);
        for (Bar bar : {Bar::Download, Bar::FindTimes, Bar::Create, Bar::Upload})
            EXPECT_EQ(ui.barValue(bar), 0);
        EXPECT_FALSE(ui.timerArmed());
        // The reload brought back the whole roster, banned member included.
        EXPECT_EQ(state->members().size(), 4u);
    }

    QStringList titles() const
    {
        QStringList out;
        for (const auto &b : ui.boxes)
            out << b.title;
        return out;
    }

    TestHttpServer server;
    QTemporaryDir dir;
    std::unique_ptr<Workspace> ws;
    MemberTable members;
    HookedServices ui;
    std::unique_ptr<AppState> state;
    // Declared last so that it is destroyed first, before the state and the services it was built
    // with.
    std::unique_ptr<UpdateRun> run;
};
} // namespace

TEST_F(UpdateRunTest, RefusesWithoutMembersOrWithoutPointChoices)
{
    write(ws->roster(), "");
    ui.answers = {Answer::Ok};
    EXPECT_TRUE(runToEnd());
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Cannot update without any members."));
    EXPECT_TRUE(ui.captionHistory.isEmpty() || !ui.captionHistory.contains(QStringLiteral("Updating...")));

    // The roster is put back so that the second refusal can come only from the settings.
    EXPECT_TRUE(WriteRoster(ws->roster(), members, RosterOrder::Table).isEmpty());
    Settings s;
    s.Penalty = 0; // Point Max left unchosen
    saveSettings(s);
    ui.answers = {Answer::Ok};
    EXPECT_TRUE(runToEnd());
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text,
              QStringLiteral("Choose a Point Max and an N/A Penalty on the Settings tab before updating."));
    EXPECT_EQ(ui.boxes[0].title, QStringLiteral("Error"));
    // Neither refused start may get as far as creating the errors file.
    EXPECT_FALSE(QFileInfo::exists(ws->errors()));
}

TEST_F(UpdateRunTest, FinishedRunWritesPagesStatsAndReloads)
{
    // No member has this alias, so its removal shows that the folder is cleared of old pages, not
    // merely overwritten member by member.
    write(ws->download(QStringLiteral("stale.html")), "old page");
    write(ws->errors(), "someone\r\n");
    ui.answers = {Answer::Ok};
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Finished!")});
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Finished updating - Have a nice day!"));
    EXPECT_TRUE(ui.captionHistory.contains(QStringLiteral("Updating...")));
    expectAtRest();

    // The old pages went; each active member's page holds the body and CR LF; the
    // banned member was never fetched; the end marker is gone again.
    EXPECT_FALSE(QFileInfo::exists(ws->download(QStringLiteral("stale.html"))));
    EXPECT_FALSE(QFileInfo::exists(ws->download(QStringLiteral("EndOfRoster.html"))));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read(page(i)), sampleTimesPage(members[i].Alias, members[i].Times) + "\r\n");
    EXPECT_FALSE(QFileInfo::exists(page(3)));
    EXPECT_EQ(server.requestCount(members[3].Page.mid(members[3].Page.indexOf("/p/"))), 0);

    EXPECT_EQ(QDir(ws->file(QStringLiteral("upload"))).entryList({QStringLiteral("*.htm")}).size(), 32);
    const QList<Text> stats = splitLines(read(ws->stats()));
    ASSERT_EQ(stats.size(), 5);
    EXPECT_EQ(stats[2], Text(" 3 "));
    EXPECT_EQ(stats[3], Text(" 0 "));
    EXPECT_EQ(stats[4], Text("0%"));
    // The copy in memory must match the file, which shows that the reload came after the
    // statistics were written.
    EXPECT_EQ(state->stats()[2], Text(" 3 "));
    EXPECT_EQ(read(ws->errors()), Text());
    EXPECT_EQ(ui.unexpectedBoxes, 0);
}

TEST_F(UpdateRunTest, RetryAfterAFailedFetchThenIgnore)
{
    // The second member's page fails once and then is served; the third always fails.
    const QByteArray second = members[1].Page.mid(members[1].Page.indexOf("/p/"));
    const QByteArray third = members[2].Page.mid(members[2].Page.indexOf("/p/"));
    server.answer(second, 503, "Service Unavailable");
    server.answer(third, 404, "Not Found");
    // Taken in the order the boxes appear: Retry for the 503, Ignore for the 404, Ok for the
    // closing box.
    ui.answers = {Answer::Retry, Answer::Ignore, Answer::Ok};
    // The server is mended while the first error box is up, so Retry gets the page.
    ui.onBox = [&](const QString &text) {
        // Limited to the 503 box, since the hook is called for every box of the run.
        if (text.contains(QLatin1String("503")))
            server.serve(second, sampleTimesPage(members[1].Alias, members[1].Times));
    };
    ASSERT_TRUE(runToEnd());
    ASSERT_GE(ui.boxes.size(), 3);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Error during download: HTTP 503 Service Unavailable"));
    EXPECT_EQ(ui.boxes[0].buttons, WindowServices::Buttons::AbortRetryIgnore);
    EXPECT_EQ(ui.boxes[1].text, QStringLiteral("Error during download: HTTP 404 Not Found"));
    EXPECT_EQ(ui.boxes.last().title, QStringLiteral("Finished!"));
    // An ignored fetch still stores a page, with an empty body and just the closing CR LF. The
    // scan finds it incomplete, and with no backup to fall back on the member is listed in the
    // errors file.
    EXPECT_EQ(read(page(2)), Text("\r\n"));
    EXPECT_TRUE(read(ws->errors()).startsWith(members[2].Alias + " - No backup!\r\n"));
    const QList<Text> stats = splitLines(read(ws->stats()));
    ASSERT_EQ(stats.size(), 5);
    EXPECT_EQ(stats[3], Text(" 1 "));
    // One failed member out of three active ones: 33.3, shown as 33%. Counting the banned member
    // would give 25%.
    EXPECT_EQ(stats[4], Text("33%"));
}

TEST_F(UpdateRunTest, AbortInTheDownloadErrorBoxEndsTheRun)
{
    const QByteArray second = members[1].Page.mid(members[1].Page.indexOf("/p/"));
    server.answer(second, 404, "Not Found");
    const Text statsBefore = read(ws->stats());
    ui.answers = {Answer::Abort};
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Error")});
    expectAtRest();
    EXPECT_TRUE(QFileInfo::exists(page(0)));
    // Unlike Ignore, Abort leaves no file for the failed page, while the page fetched before it
    // stays.
    EXPECT_FALSE(QFileInfo::exists(page(1)));
    EXPECT_FALSE(QFileInfo::exists(ws->download(QStringLiteral("EndOfRoster.html"))));
    EXPECT_EQ(read(ws->stats()), statsBefore);
    EXPECT_FALSE(QFileInfo::exists(ws->upload(QStringLiteral("tavro.htm"))));
}

TEST_F(UpdateRunTest, NoAtTheWorldRecordsBoxWritesNoPage)
{
    Settings s;
    s.PtMax = 6;
    s.Penalty = 0;
    s.ShowWRs = 1;
    saveSettings(s);
    const Text statsBefore = read(ws->stats());
    ui.answers = {Answer::No};
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].title, QStringLiteral("World Records"));
    EXPECT_TRUE(ui.boxes[0].text.startsWith(QStringLiteral("World Records:\r\n\r\n")));
    expectAtRest();
    EXPECT_FALSE(QFileInfo::exists(ws->upload(QStringLiteral("tavro.htm"))));
    // The statistics are written only after this box has been accepted, so No leaves the old
    // figures.
    EXPECT_EQ(read(ws->stats()), statsBefore);
    // What the time finder wrote stays: the backups of the good pages.
    EXPECT_TRUE(QFileInfo::exists(ws->download(toDisplay(members[0].Alias) + QStringLiteral(".txt"))));
}

TEST_F(UpdateRunTest, CancelWhileWaitingForAPageThatNeverComes)
{
    const QByteArray second = members[1].Page.mid(members[1].Page.indexOf("/p/"));
    server.stall(second);
    ASSERT_TRUE(runToEnd([&] {
        // Cancel once the first page is in and the run waits for the stalled one.
        auto *poll = new QTimer;
        // The pointer is captured by value because the local variable is gone by the time the
        // timer fires. The rest may be captured by reference, as runToEnd does not return before
        // the run ends or the limit passes.
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            // Both conditions are needed: the file shows that the first page is stored, the count
            // that the stalled request has reached the server. Cancelling earlier would test a
            // different moment.
            if (QFileInfo::exists(page(0)) && server.requestCount(second) > 0) {
                // Deletion is deferred, so the timer can be released from within its own slot.
                poll->deleteLater();
                run->cancel();
            }
        });
        poll->start(5);
    }));
    // No answers were scripted: a cancelled run ends without asking or telling the user anything.
    EXPECT_TRUE(ui.boxes.isEmpty());
    expectAtRest();
    EXPECT_FALSE(QFileInfo::exists(page(1)));
    EXPECT_FALSE(QFileInfo::exists(ws->upload(QStringLiteral("tavro.htm"))));
}

TEST_F(UpdateRunTest, KeptPagesRunInOnePassAndAnAllBannedRosterStillFinishes)
{
    Settings s;
    s.PtMax = 6;
    s.Penalty = 0;
    s.KeepPages = 1;
    saveSettings(s);
    // Written just as a finished run leaves them, body plus CR LF. The banned member needs none.
    for (int i = 0; i < 3; ++i)
        write(page(i), sampleTimesPage(members[i].Alias, members[i].Times) + "\r\n");
    ui.answers = {Answer::Ok};
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Finished!")});
    // With all pages kept, not one request may go out.
    EXPECT_EQ(server.requestLog().size(), 0);
    EXPECT_EQ(read(ws->errors()), Text());

    // KeepPages is still set for this second run, which has nobody left to process.
    for (auto &m : members)
        m.Status = "B";
    ASSERT_TRUE(WriteRoster(ws->roster(), members, RosterOrder::Table).isEmpty());
    ui.answers = {Answer::Ok};
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Finished!")});
    const QList<Text> stats = splitLines(read(ws->stats()));
    ASSERT_EQ(stats.size(), 5);
    EXPECT_EQ(stats[2], Text(" 0 "));
    // With no active members there is nothing to divide by, and the share must still read 0%.
    EXPECT_EQ(stats[4], Text("0%"));
}

TEST_F(UpdateRunTest, AnOldPageThatCannotBeDeletedEndsTheRunBeforeAnyFetch)
{
    // A page left behind would be read as this run's.
    write(page(1), "last run's page\r\n");
    ui.answers = {Answer::Ok};
    {
        // Held only for this block, so the folder is released before the checks and before the
        // temporary folder is removed.
        ReadOnlyFolder locked(ws->file(QStringLiteral("download")));
        ASSERT_TRUE(runToEnd());
    }
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].text.startsWith(QStringLiteral("Cannot delete the old page")))
        << ui.boxes[0].text.toStdString();
    expectAtRest();
    // An empty log shows that old pages are deleted before the first request, so a failure there
    // costs no download.
    EXPECT_TRUE(server.requestLog().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(ws->upload(QStringLiteral("tavro.htm"))));
}
