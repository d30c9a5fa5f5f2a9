// Whole update runs through the scripted window services, against a real HTTP server
// on 127.0.0.1: every way a run can end, and what each leaves on disk and on screen.
#include "files/LineFile.h"
#include "files/RosterFile.h"
#include "files/SettingsFile.h"
#include "run/UpdateRun.h"
#include "state/AppState.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScriptedServices.h"
#include "support/TestFtpServer.h"
#include "support/TestHttpServer.h"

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

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The scripted services with a hook that plays the world's part while a box is up.
// Like the window's, a box can stay open a while (answerDelayMs), so timer ticks,
// network replies and Cancel arrive while it is up. It notes how many boxes were ever
// open at once and how deep timer passes ever nested.
class HookedServices : public ScriptedServices
{
public:
    std::function<void(const QString &text)> onBox;
    int passDepth = 0, deepestPass = 0, passes = 0;
    int opened = 0;
    std::function<void(const QString &text)> onStatus;

    HookedServices()
    {
        onQuestion = [this](const Question &q) {
            ++opened;
            if (onBox)
                onBox(q.text);
        };
    }

    void setStatus(const QString &text) override
    {
        ScriptedServices::setStatus(text);
        if (onStatus)
            onStatus(text);
    }

    void armTimer(std::function<void()> onTick) override
    {
        ScriptedServices::armTimer([this, onTick = std::move(onTick)] {
            ++passes;
            deepestPass = std::max(deepestPass, ++passDepth);
            onTick();
            --passDepth;
        });
    }
};

const char *const TemplateNames[] = {"tavro.html",   "tavro2.html", "stage.html", "diff.html",
                                     "leaders.html", "roster.html", "points.html"};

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
        for (int i = 0; i < 4; ++i)
            server.serve(members[i].Page.mid(members[i].Page.indexOf("/p/")),
                         sampleTimesPage(members[i].Alias, members[i].Times));
        Settings s;
        s.PtMax = 6;   // 100
        s.Penalty = 0; // 5 minutes
        s.TableAlign = 1;
        saveSettings(s);
        write(ws->stats(), "old\r\nold\r\n 9 \r\n 1 \r\n11%\r\n");
        ui.autoTick = true;
    }

    void write(const QString &path, const Text &data) { ASSERT_TRUE(writeFileAtomic(path, data).ok()); }
    Text read(const QString &path) const { return readWholeFile(path).data; }
    void saveSettings(const Settings &s) { write(ws->settings(), formatSettings(s)); }
    QString page(int i) const { return ws->download(toDisplay(members[i].Alias) + QStringLiteral(".html")); }

    // Loads the folder as start-up does, starts a run and waits until it has ended.
    bool runToEnd(const std::function<void()> &whileRunning = {}, int limitMs = 20000)
    {
        state = std::make_unique<AppState>(dir.path(), nullptr);
        state->LoadAll(ui);
        ui.boxes.clear();
        loads = 0;
        QObject::connect(state.get(), &AppState::statsChanged, [this] { ++loads; });
        run = std::make_unique<UpdateRun>(*state, ui);
        QObject::connect(run.get(), &UpdateRun::ended, [this](const RunEnd &e) {
            atEnd = snapshot();
            ends << e.outcome;
        });
        return startAndWait(whileRunning, limitMs);
    }

    // Starts a run with the UpdateRun there is and waits until it has ended.
    bool startAndWait(const std::function<void()> &whileRunning = {}, int limitMs = 20000)
    {
        QEventLoop loop;
        QObject::connect(run.get(), &UpdateRun::ended, &loop, &QEventLoop::quit);
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        run->StartUpdate();
        if (whileRunning)
            QTimer::singleShot(0, whileRunning);
        if (run->running())
            loop.exec();
        return !run->running();
    }

    // What the run has done so far that the operator can see.
    struct Seen {
        qsizetype statuses = 0;
        int boxes = 0;
        int passes = 0;
        QStringList uploads;
        int requests = 0;
        bool operator==(const Seen &) const = default;
        friend void PrintTo(const Seen &s, std::ostream *os)
        {
            *os << s.statuses << " statuses, " << s.boxes << " boxes, " << s.passes << " passes, " << s.requests
                << " requests, uploads: " << s.uploads.join(' ').toStdString();
        }
    };
    Seen snapshot() const
    {
        return {ui.statusHistory.size(), ui.opened, ui.passes,
                QDir(ws->file(QStringLiteral("upload"))).entryList(QDir::Files), int(server.requestLog().size())};
    }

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
    std::unique_ptr<UpdateRun> run;
    int loads = 0; // LoadAll calls since the run started
    Seen atEnd;    // as it stood when the run said it had ended
    QList<RunEnd::Outcome> ends;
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
    EXPECT_FALSE(QFileInfo::exists(ws->errors()));
}

TEST_F(UpdateRunTest, FinishedRunWritesPagesStatsAndReloads)
{
    write(ws->download(QStringLiteral("stale.html")), "old page");
    write(ws->errors(), "someone\r\n");
    ui.maxima[Bar::Upload] = 57; // no page box saved checked: the bar keeps its maximum
    ui.answers = {Answer::Ok};
    // The box comes at rest, over the last run's figures; the reload follows it.
    bool boxAtRest = false;
    ui.onBox = [&](const QString &) {
        boxAtRest = ui.caption == QStringLiteral("Updater - Quorvane") && ui.status == QStringLiteral("Ready")
                    && ui.tabsEnabled && ui.barValue(Bar::Create) == 0 && loads == 0
                    && state->stats()[2] == Text(" 9 ");
        QTimer::singleShot(0, [this] { run->cancel(); }); // too late: the run is over, and is reloaded once
    };
    ui.answerDelayMs = 50;
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Finished!")});
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Finished updating - Have a nice day!"));
    EXPECT_EQ(ui.boxes[0].icon, WindowServices::Icon::Information);
    EXPECT_EQ(ui.boxes[0].topic, WindowServices::Topic::Finished);
    EXPECT_TRUE(boxAtRest);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(ends, QList<RunEnd::Outcome>{RunEnd::Outcome::Finished});
    EXPECT_TRUE(ui.captionHistory.contains(QStringLiteral("Updating...")));
    expectAtRest();
    EXPECT_EQ(ui.maxima,
              (std::map<Bar, int>{{Bar::Download, 3}, {Bar::FindTimes, 3}, {Bar::Create, 32}, {Bar::Upload, 57}}));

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
    ui.answers = {Answer::Retry, Answer::Ignore, Answer::Ok};
    // The server is mended while the first error box is up, so Retry gets the page.
    ui.onBox = [&](const QString &text) {
        if (text.contains(QLatin1String("503")))
            server.serve(second, sampleTimesPage(members[1].Alias, members[1].Times));
    };
    ASSERT_TRUE(runToEnd());
    ASSERT_GE(ui.boxes.size(), 3);
    const auto boxText = [](const MemberRecord &m, const char *reason) {
        return QStringLiteral("Error during download: %1 (%2): %3")
            .arg(toDisplay(m.Alias), toDisplay(m.Page), QString::fromLatin1(reason));
    };
    EXPECT_EQ(ui.boxes[0].text, boxText(members[1], "HTTP 503 Service Unavailable"));
    EXPECT_EQ(ui.boxes[0].buttons, WindowServices::Buttons::AbortRetryIgnoreAll);
    EXPECT_EQ(ui.boxes[1].text, boxText(members[2], "HTTP 404 Not Found"));
    EXPECT_EQ(ui.boxes.last().title, QStringLiteral("Finished!"));
    EXPECT_EQ(read(page(2)), Text("\r\n"));
    EXPECT_TRUE(read(ws->errors()).startsWith(members[2].Alias + " - No backup!\r\n"));
    const QList<Text> stats = splitLines(read(ws->stats()));
    ASSERT_EQ(stats.size(), 5);
    EXPECT_EQ(stats[3], Text(" 1 "));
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
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            if (QFileInfo::exists(page(0)) && server.requestCount(second) > 0) {
                poll->deleteLater();
                run->cancel();
            }
        });
        poll->start(5);
    }));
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
    for (int i = 0; i < 3; ++i)
        write(page(i), sampleTimesPage(members[i].Alias, members[i].Times) + "\r\n");
    ui.answers = {Answer::Ok};
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Finished!")});
    EXPECT_EQ(server.requestLog().size(), 0);
    EXPECT_EQ(read(ws->errors()), Text());

    for (auto &m : members)
        m.Status = "B";
    ASSERT_TRUE(WriteRoster(ws->roster(), members, RosterOrder::Table).isEmpty());
    ui.answers = {Answer::Ok};
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Finished!")});
    const QList<Text> stats = splitLines(read(ws->stats()));
    ASSERT_EQ(stats.size(), 5);
    EXPECT_EQ(stats[2], Text(" 0 "));
    EXPECT_EQ(stats[4], Text("0%"));
    EXPECT_EQ(ui.maxima[Bar::Download], 1);
    EXPECT_EQ(ui.maxima[Bar::FindTimes], 1);
}

namespace {
// A fault that makes a run ask the operator, and the answers to that box.
struct AskingCase {
    const char *name;
    const char *boxStart; // the box's text starts so
    Answer goOn;          // carries the run on
    Answer end;           // ends the run (Ok: the box has none)
};

const AskingCase AskingCases[] = {
    {"a failed fetch", "Error during download: Marlow (", Answer::Retry, Answer::Abort},
    {"the world records", "World Records:", Answer::Yes, Answer::No},
    {"a backup that cannot be written", "Cannot write", Answer::Ok, Answer::Ok},
    {"a page that cannot be built", "Cannot create stage1.htm", Answer::Ignore, Answer::Abort},
    {"an upload that fails", "Error during FTP: ", Answer::Retry, Answer::Abort},
    {"statistics that cannot be written", "Error during FTP: Cannot write \"stats.dat\"", Answer::Retry, Answer::Abort},
};
} // namespace

// Every box of a run runs a nested event loop here, as the window's do, with the hand-
// over timer ticking and replies arriving meanwhile. The run is ended inside the box
// (Cancel) or by the box's answer: either way it is at rest, reloaded once, and
// nothing of it goes on after its end, whatever the box answered.
TEST_F(UpdateRunTest, EndingARunInsideEachOfItsBoxes)
{
    for (const AskingCase &c : AskingCases) {
        for (const bool cancelInside : {true, false}) {
            if (!cancelInside && c.end == Answer::Ok)
                continue;
            SCOPED_TRACE(std::string(c.name) + (cancelInside ? ", Cancel inside the box" : ", the box's answer"));
            QDir(ws->file(QStringLiteral("upload"))).removeRecursively();
            write(ws->stats(), "old\r\nold\r\n 9 \r\n 1 \r\n11%\r\n");
            QDir(ws->templateFile(QStringLiteral("stage.html"))).removeRecursively();
            for (const char *name : TemplateNames)
                write(ws->templateFile(QString::fromLatin1(name)), "<html>\r\n***\r\n</html>\r\n");
            for (int i = 0; i < 3; ++i)
                server.serve(members[i].Page.mid(members[i].Page.indexOf("/p/")),
                             sampleTimesPage(members[i].Alias, members[i].Times));
            const QString backup = ws->download(toDisplay(members[0].Alias) + QStringLiteral(".txt"));
            QDir(backup).removeRecursively();
            QFile::remove(backup);
            const Text statsBefore = read(ws->stats());

            Settings s;
            s.PtMax = 6;
            s.Penalty = 0;
            const QString name = QString::fromLatin1(c.name);
            std::function<void()> whileRunning;
            if (name == QLatin1String("a failed fetch"))
                server.answer(members[1].Page.mid(members[1].Page.indexOf("/p/")), 404, "Not Found");
            if (name == QLatin1String("the world records"))
                s.ShowWRs = 1;
            if (name == QLatin1String("a backup that cannot be written"))
                QDir().mkpath(backup);
            if (name == QLatin1String("a page that cannot be built")) {
                // There but unreadable: a missing one would be offered before the run.
                QFile::remove(ws->templateFile(QStringLiteral("stage.html")));
                QDir().mkpath(ws->templateFile(QStringLiteral("stage.html")));
            }
            if (name == QLatin1String("an upload that fails")) {
                s.Tavro = 1;
                s.Server = "127.0.0.1:1"; // nothing listens there
            }
            if (name == QLatin1String("statistics that cannot be written")) {
                // Once the run is under way (the start-up load must still read it).
                whileRunning = [this] {
                    QFile::remove(ws->stats());
                    QDir().mkpath(ws->stats());
                };
            }
            saveSettings(s);

            ui.answerDelayMs = 150;
            ui.mostOpenBoxes = ui.deepestPass = ui.passes = ui.opened = ui.unexpectedBoxes = 0;
            ui.statusHistory.clear();
            ui.answers = {cancelInside ? c.goOn : c.end};
            ui.onBox = [&](const QString &text) {
                if (!text.startsWith(QLatin1String(c.boxStart)))
                    return;
                if (QFileInfo(ws->stats()).isDir()) { // mended, so the reload finds it
                    QDir(ws->stats()).removeRecursively();
                    write(ws->stats(), statsBefore);
                }
                if (cancelInside) // pressed while the box is up
                    QTimer::singleShot(0, [this] { run->cancel(); });
            };
            ASSERT_TRUE(runToEnd(whileRunning));
            spin(50); // anything left over would show now
            for (int i = 0; i < 100 && ui.openBoxes > 0; ++i)
                spin(5); // a box left open by Cancel answers into the void

            EXPECT_EQ(ui.boxes.size(), 1) << ui.boxTexts().join('\n').toStdString();
            if (!ui.boxes.isEmpty()) {
                EXPECT_TRUE(ui.boxes[0].text.startsWith(QLatin1String(c.boxStart))) << ui.boxes[0].text.toStdString();
            }
            EXPECT_EQ(ui.unexpectedBoxes, 0);
            EXPECT_EQ(loads, 1);
            expectAtRest();
            EXPECT_EQ(snapshot(), atEnd) << "the run went on after its end";
            EXPECT_EQ(ui.mostOpenBoxes, 1);
            ASSERT_FALSE(ends.isEmpty());
            const RunEnd::Outcome expected = cancelInside                                 ? RunEnd::Outcome::Cancelled
                                             : name == QLatin1String("the world records") ? RunEnd::Outcome::Declined
                                                                                          : RunEnd::Outcome::Aborted;
            EXPECT_EQ(ends.last(), expected);
            EXPECT_EQ(ui.deepestPass, 1);
            EXPECT_EQ(read(ws->stats()), statsBefore);
            // Nothing was built once the run had ended; a page box ends it at stage1.htm.
            const QStringList built = QDir(ws->file(QStringLiteral("upload"))).entryList(QDir::Files);
            if (name == QLatin1String("a page that cannot be built")) {
                EXPECT_EQ(built, (QStringList{QStringLiteral("tavro.htm"), QStringLiteral("tavro2.htm")}));
            } else if (built.size() != 0) {
                EXPECT_EQ(built.size(), 32);
            }
        }
    }
}

// Cancel while the pages are being built: the page under way is the last one written.
TEST_F(UpdateRunTest, CancelWhileThePagesAreBuilt)
{
    ui.onStatus = [&](const QString &text) {
        if (text == QStringLiteral("Creating file: stage3.htm"))
            QTimer::singleShot(0, [&] { run->cancel(); });
    };
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(loads, 1);
    expectAtRest();
    EXPECT_EQ(QDir(ws->file(QStringLiteral("upload"))).entryList(QDir::Files).size(), 5);
    EXPECT_EQ(ui.statusHistory.last(), QStringLiteral("Ready"));
}

// Cancel at once, while the roster is still read off the window's thread: the run ends
// there, nothing fetched; until the reload is in place the run is not over, and another
// Update! then starts nothing.
TEST_F(UpdateRunTest, CancelAtOnceEndsTheRunBeforeAnyFetch)
{
    state = std::make_unique<AppState>(dir.path(), nullptr);
    state->LoadAll(ui);
    QObject::connect(state.get(), &AppState::statsChanged, [this] { ++loads; });
    run = std::make_unique<UpdateRun>(*state, ui);
    QObject::connect(run.get(), &UpdateRun::ended, [this](const RunEnd &e) { ends << e.outcome; });
    run->StartUpdate();
    run->cancel();
    EXPECT_TRUE(run->running());
    run->StartUpdate();
    for (int i = 0; i < 400 && run->running(); ++i)
        spin(5);
    spin(50); // a run started by the second Update! would show now
    EXPECT_EQ(ends, QList<RunEnd::Outcome>{RunEnd::Outcome::Cancelled});
    EXPECT_EQ(loads, 1);
    expectAtRest();
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(server.requestLog().size(), 0);
}

// The same Update! button after a run ended by Cancel, and after a finished one.
TEST_F(UpdateRunTest, ASecondUpdateAfterTheEndRunsAgain)
{
    Settings s;
    s.PtMax = 6;
    s.Penalty = 0;
    s.ShowWRs = 1;
    saveSettings(s);
    ui.answerDelayMs = 50;
    ui.answers = {Answer::Yes};
    ui.onBox = [&](const QString &) { QTimer::singleShot(0, [this] { run->cancel(); }); };
    ASSERT_TRUE(runToEnd());
    ui.onBox = {};
    for (int again = 1; again <= 2; ++again) {
        SCOPED_TRACE(again);
        ui.boxes.clear();
        ui.answers = {Answer::Yes, Answer::Ok};
        ASSERT_TRUE(startAndWait());
        EXPECT_EQ(titles(), (QStringList{QStringLiteral("World Records"), QStringLiteral("Finished!")}));
        EXPECT_EQ(loads, 1 + again);
        expectAtRest();
        EXPECT_EQ(QDir(ws->file(QStringLiteral("upload"))).entryList(QDir::Files).size(), 32);
        EXPECT_EQ(splitLines(read(ws->stats())).value(2), Text(" 3 "));
    }
}

// stats.dat that cannot be written asks as the upload does: Retry writes it once the
// fault is mended, Ignore finishes without it.
TEST_F(UpdateRunTest, StatisticsThatCannotBeWrittenAskRetryOrIgnore)
{
    const Text statsBefore = read(ws->stats());
    for (const Answer answer : {Answer::Retry, Answer::Ignore}) {
        SCOPED_TRACE(answer == Answer::Retry ? "Retry" : "Ignore");
        write(ws->stats(), statsBefore);
        ui.answers = {answer, Answer::Ok};
        ui.onBox = [&](const QString &text) {
            if (text.startsWith(QLatin1String("Error during FTP: "))) {
                QDir(ws->stats()).removeRecursively();
                write(ws->stats(), statsBefore);
            }
        };
        ASSERT_TRUE(runToEnd([this] {
            QFile::remove(ws->stats());
            QDir().mkpath(ws->stats());
        }));
        ASSERT_EQ(ui.boxes.size(), 2) << ui.boxTexts().join('\n').toStdString();
        EXPECT_TRUE(ui.boxes[0].text.startsWith(QLatin1String("Error during FTP: Cannot write \"stats.dat\"")));
        EXPECT_EQ(ui.boxes[0].title, QStringLiteral("Error"));
        EXPECT_EQ(ui.boxes[0].icon, WindowServices::Icon::Error);
        EXPECT_EQ(ui.boxes[0].buttons, WindowServices::Buttons::AbortRetryIgnore);
        EXPECT_EQ(ui.boxes[1].title, QStringLiteral("Finished!"));
        EXPECT_EQ(loads, 1);
        expectAtRest();
        const QList<Text> stats = splitLines(read(ws->stats()));
        ASSERT_EQ(stats.size(), 5);
        EXPECT_EQ(stats[2], answer == Answer::Retry ? Text(" 3 ") : Text(" 9 "));
        EXPECT_EQ(state->stats()[2], stats[2]);
    }
}

// The upload takes server, log-in and page boxes from the controls as they stand when
// it starts; the upload bar's maximum comes from the saved file, counted at the start.
TEST_F(UpdateRunTest, TheUploadTakesTheControlsAsTheyStandWhenItStarts)
{
    TestFtpServer ftp;
    ASSERT_TRUE(ftp.start({})) << ftp.error().toStdString();
    ASSERT_TRUE(QDir(ftp.root()).mkdir(QStringLiteral("site")));
    Settings saved;
    saved.PtMax = 6;
    saved.Penalty = 0;
    saved.Server = "127.0.0.1:1"; // nothing listens there
    saved.Tavro = saved.Stage = 1;
    saveSettings(saved);

    ui.answers = {Answer::Ok};
    ASSERT_TRUE(runToEnd([&] {
        // Changed on screen once the run is under way.
        Settings live = state->settings();
        live.Server = "127.0.0.1:" + Text::number(ftp.port());
        live.Username = ftp.options().user.toLatin1();
        live.Password = ftp.options().password.toLatin1();
        live.Tavro = live.Stage = 0;
        live.Tavro2 = 1;
        live.Directory = 1;
        live.DirectoryText = "site";
        state->setSettings(live);
    }));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Finished!")}) << ui.boxTexts().join('\n').toStdString();
    EXPECT_EQ(ui.maxima[Bar::Upload], 1); // the plan sent, not the saved file's 22
    QStringList uploading;
    for (const QString &status : ui.statusHistory)
        if (status.startsWith(QLatin1String("Uploading")))
            uploading << status;
    EXPECT_EQ(uploading, QStringList{QStringLiteral("Uploading file: tavro2.htm")});
    EXPECT_EQ(QDir(ftp.root()).entryList(QDir::Files), QStringList());
    EXPECT_EQ(QDir(ftp.root()).entryList({QStringLiteral("site")}, QDir::Dirs).size(), 1);
    EXPECT_EQ(QDir(ftp.root() + QStringLiteral("/site")).entryList(QDir::Files),
              QStringList{QStringLiteral("tavro2.htm")});
    EXPECT_EQ(readWholeFile(ftp.root() + QStringLiteral("/site/tavro2.htm")).data,
              read(ws->upload(QStringLiteral("tavro2.htm"))));
    expectAtRest();
}

TEST_F(UpdateRunTest, AnOldPageThatCannotBeDeletedEndsTheRunBeforeAnyPageIsWritten)
{
    // A page left behind would be read as this run's. The fetches may have started
    // meanwhile; nothing of theirs reaches the folder.
    write(page(1), "last run's page\r\n");
    ui.answers = {Answer::Ok};
    {
        ReadOnlyFolder locked(ws->file(QStringLiteral("download")));
        ASSERT_TRUE(runToEnd());
    }
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].text.startsWith(QStringLiteral("Cannot delete the old page")))
        << ui.boxes[0].text.toStdString();
    expectAtRest();
    spin(200);
    EXPECT_EQ(read(page(1)), Text("last run's page\r\n"));
    EXPECT_EQ(QDir(ws->file(QStringLiteral("download"))).entryList(QDir::Files),
              QStringList{QFileInfo(page(1)).fileName()});
    EXPECT_FALSE(QFileInfo::exists(ws->upload(QStringLiteral("tavro.htm"))));
}

// A member named as the end marker (a roster edited by hand, so unlisted) has a page
// file of his own, and nobody fails for him; twins are named in one warning before
// anything is fetched.
TEST_F(UpdateRunTest, TheEndMarkersNameIsNoMembersAndTwinsAreWarnedOfOnce)
{
    const Text firstPage = sampleTimesPage(members[0].Alias, members[0].Times) + "\r\n"; // as served
    members[0].Alias = "EndOfRoster";
    members[2].Alias = members[1].Alias;
    EXPECT_TRUE(WriteRoster(ws->roster(), members, RosterOrder::Table).isEmpty());
    ui.answers = {Answer::Ok, Answer::Ok};
    int requestsAtWarning = -1;
    ui.onBox = [&](const QString &) {
        if (requestsAtWarning < 0)
            requestsAtWarning = int(server.requestLog().size());
    };
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Warning"), QStringLiteral("Finished!")}));
    const QString twin = toDisplay(members[1].Alias);
    EXPECT_EQ(ui.boxes[0].text,
              QStringLiteral("These members would name the same page file, and get each other's times. So that each "
                             "keeps its own, this run gives them files of their own:\n\"%1\" (member 2) keeps "
                             "\"%1.html\"; \"%1\" (member 3) gets \"%1~2.html\".\nGive each of them an alias of "
                             "its own on the Members tab.")
                  .arg(twin));
    EXPECT_EQ(requestsAtWarning, 0);
    EXPECT_EQ(read(ws->download(QStringLiteral("EndOfRoster_.html"))), firstPage);
    const QList<Text> stats = splitLines(read(ws->stats()));
    ASSERT_EQ(stats.size(), 5);
    EXPECT_EQ(stats[3], Text(" 0 ")); // no member failed
    EXPECT_EQ(read(ws->errors()), Text());
}

// A second run asks each member's server whether the page changed: the unchanged ones
// are not fetched whole, yet the run reads the same pages and says how many there were.
TEST_F(UpdateRunTest, ASecondRunTakesUnchangedPagesFromTheirCopiesAndCountsThem)
{
    for (int i = 0; i < 3; ++i)
        server.serveVersioned(members[i].Page.mid(members[i].Page.indexOf("/p/")),
                              sampleTimesPage(members[i].Alias, members[i].Times), "\"" + QByteArray::number(i) + "\"");
    ui.answers = {Answer::Ok};
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(run->report().summaryLines().first().startsWith(QStringLiteral("Members: 3 in the run, 3 fetched, 0")));
    const Text stats = read(ws->stats());

    // The kept folder is the run's own; a run that finds it is a link fetches every page
    // whole and neither writes nor deletes anything through it.
    ui.boxes.clear();
    ui.answers = {Answer::Ok};
    ASSERT_TRUE(startAndWait());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Finished!")});
    EXPECT_EQ(
        run->report().summaryLines().first(),
        QStringLiteral("Members: 3 in the run, 3 fetched (3 unchanged on the server), 0 not fetched; none failed."));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read(page(i)), sampleTimesPage(members[i].Alias, members[i].Times) + "\r\n");
    EXPECT_EQ(read(ws->stats()), stats);

    QTemporaryDir elsewhere;
    const QString kept = ws->file(QStringLiteral("page-cache"));
    ASSERT_TRUE(QDir(kept).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), kept));
    write(QDir(elsewhere.path()).filePath(QStringLiteral("someone.page")), "not the run's");
    ui.boxes.clear();
    ui.answers = {Answer::Ok, Answer::Ok};
    ASSERT_TRUE(startAndWait());
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Warning"), QStringLiteral("Finished!")}));
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("The folder \"page-cache\" cannot be used, so every page is fetched "
                                               "whole and none is kept for the next run."));
    EXPECT_TRUE(run->report().summaryLines().first().startsWith(QStringLiteral("Members: 3 in the run, 3 fetched, 0")));
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{QStringLiteral("someone.page")});
}
