// The upload of a run (UploadPages) against a real FTP server, with the window
// services scripted: order, status texts, bar steps and the upload error box.
#include "files/SettingsFile.h"
#include "run/Uploader.h"
#include "support/ScriptedServices.h"
#include "support/StageRoutes.h"
#include "support/TestFtpServer.h"
#include "support/UploadFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using Answer = WindowServices::Answer;
using Bar = WindowServices::Bar;

// Gives the expected status history, one line per name in the order given. A file tried twice has
// to be named twice, as the retry test does.
QStringList statusesFor(const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        out << QStringLiteral("Uploading file: ") + n;
    return out;
}

// A file that can't be opened reads as "<missing>" rather than as empty bytes, so a page absent on
// the server can't match the local page it is compared with.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file of a folder, hidden ones too, with its bytes.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    QMap<QString, QByteArray> out;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        out.insert(name, readAll(QDir(folder).filePath(name)));
    return out;
}

class UploadPagesTest : public ::testing::Test
{
protected:
    // The order matters: Qt's event loop needs the application object first, and the port written
    // into settings.Server is known once the server has started. Every upload file is created,
    // whichever boxes a test ticks, so a missing file is something a test has to arrange itself.
    void SetUp() override
    {
        ensureCoreApplication();
        ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("upload")));
        for (const QString &name : allUploadFiles()) {
            QFile f(local(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The name inside the page exposes two files stored under each other's names. The CRLF
            // line ends and the lone byte E9, which is not valid UTF-8, expose a transfer that
            // converts line ends or re-encodes text.
            f.write("<p>" + name.toLatin1() + "</p>\r\n\xe9\r\n");
        }
        ASSERT_TRUE(server.start({})) << server.error().toStdString();
        ASSERT_TRUE(QDir(server.root()).mkpath(QStringLiteral("site/www")));
        settings.Server = QStringLiteral("127.0.0.1:%1").arg(server.port()).toLatin1();
        settings.Username = server.options().user.toUtf8();
        settings.Password = server.options().password.toUtf8();
    }

    // Runs UploadPages to its end; returns whether it completed (false: Abort).
    bool upload(int connections = 1)
    {
        Uploader uploader(work.path());
        uploader.setConnections(connections);
        routeStage(uploader, ui, Bar::Upload);
        std::optional<bool> completed;
        QObject::connect(&uploader, &Uploader::finished, [&](bool c) { completed = c; });
        uploader.UploadPages(settings);
        EXPECT_TRUE(waitUntil([&] { return completed.has_value(); }));
        EXPECT_FALSE(uploader.running());
        tally = uploader.tally();
        refused = uploader.refused();
        for (const QString &text : ui.boxTexts() + ui.statusHistory)
            EXPECT_FALSE(text.contains(server.options().password)) << text.toStdString();
        return completed.value_or(false);
    }

    QString local(const QString &name) const { return QDir(work.path()).filePath(QStringLiteral("upload/") + name); }
    // The files put in place on the server, once `expected` of them are (or time is up).
    QStringList received(qsizetype expected = 0) const { return server.stored(expected); }

    QTemporaryDir work;
    ScriptedServices ui;
    TestFtpServer server;
    Settings settings;
    UploadTally tally;
    bool refused = false;
};

TEST_F(UploadPagesTest, EveryChosenPageGoesInOrderIntoTheDirectoryOverOneConnection)
{
    settings.Directory = 1;
    settings.DirectoryText = "site/www";
    // All eight page boxes together give 33 files: 21 for Stage, 6 for Diff and 1 for each of the
    // other six.
    settings.Tavro = settings.Tavro2 = settings.Stage = settings.Diff = 1;
    settings.Leaders = settings.Roster = settings.Points = settings.Pic = 1;
    // A status left over from earlier work. It must not turn up in the history, which has to hold
    // the upload's own lines and nothing else.
    ui.status = QStringLiteral("Creating file: points.htm");

    EXPECT_TRUE(upload());
    const QStringList names = allUploadFiles();
    ASSERT_EQ(names.size(), 33);
    EXPECT_EQ(ui.statusHistory, statusesFor(names)); // the CD has no status of its own
    QStringList expected;
    for (const QString &n : names)
        expected << QStringLiteral("site/www/") + n;
    // Compares the order of arrival as well as the names; passing the expected count makes
    // received() wait for the last file to be put in place.
    EXPECT_EQ(received(expected.size()), expected);
    for (const QString &n : names)
        EXPECT_EQ(readAll(QDir(server.root()).filePath(QStringLiteral("site/www/") + n)), readAll(local(n)))
            << n.toStdString();
    // The bar moves one step per file. The change of directory adds none, or this would be 34.
    EXPECT_EQ(ui.barValue(Bar::Upload), 33);
    EXPECT_EQ(ui.boxes.size(), 0);
    EXPECT_EQ(server.events().count(QStringLiteral("CONNECT")), 1);
}

TEST_F(UploadPagesTest, FourConnectionsShareTheFilesAndEachIsPutInPlaceOnce)
{
    settings.Directory = 1;
    settings.DirectoryText = "site/www";
    settings.Tavro = settings.Tavro2 = settings.Stage = settings.Diff = 1;
    settings.Leaders = settings.Roster = settings.Points = settings.Pic = 1;
    const QStringList names = allUploadFiles();
    QStringList expected;
    for (const QString &n : names)
        expected << QStringLiteral("site/www/") + n;
    expected.sort();
    const auto expectEachOnce = [&] {
        QStringList stored = received(expected.size());
        stored.sort();
        EXPECT_EQ(stored, expected); // none missing, none twice
        for (const QString &n : names)
            EXPECT_EQ(readAll(QDir(server.root()).filePath(QStringLiteral("site/www/") + n)), readAll(local(n)))
                << n.toStdString();
        EXPECT_EQ(tally.sent, names.size());
        EXPECT_EQ(ui.barValue(Bar::Upload), names.size());
        EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxTexts().join('\n').toStdString();
    };

    settings.ChangedOnly = 0;
    EXPECT_TRUE(upload(Uploader::MaxConnections));
    expectEachOnce();
    const qsizetype connections = server.events().count(QStringLiteral("CONNECT"));
    EXPECT_GE(connections, 2);
    EXPECT_LE(connections, Uploader::MaxConnections);
    EXPECT_EQ(server.commands(QStringLiteral("RNTO")).size(), names.size());

    // A server that takes one connection at a time: the extra ones are refused once
    // each, never again, and the main connection sends their files.
    ASSERT_TRUE(server.start({})); // a fresh log
    settings.Server = QStringLiteral("127.0.0.1:%1").arg(server.port()).toLatin1();
    server.setFault(TestFtpServer::Fault::OneConnection, true);
    ui = ScriptedServices();
    EXPECT_TRUE(upload(Uploader::MaxConnections));
    expectEachOnce();
    const qsizetype refusedConnections = server.events().filter(QStringLiteral("REFUSED")).size();
    EXPECT_GE(refusedConnections, 1);
    EXPECT_LE(refusedConnections, Uploader::MaxConnections - 1);
    EXPECT_EQ(
        server.events().count(QStringLiteral("CONNECT")) - server.events().filter(QStringLiteral("REFUSED")).size(), 1);
}

TEST_F(UploadPagesTest, SelectionsSendTheirFilesAndNothingElse)
{
    QStringList stages, diffs;
    for (int n = 1; n <= 21; ++n)
        stages << QStringLiteral("stage%1.htm").arg(n);
    for (int n = 1; n <= 3; ++n)
        diffs << QStringLiteral("diffp-%1.htm").arg(n) << QStringLiteral("difft-%1.htm").arg(n);
    struct Case {
        const char *name;
        std::function<void(Settings &)> choose;
        QStringList sent;   // as they arrive, relative to the login folder
        QStringList status; // the status lines shown
    } cases[] = {
        {"nothing", [](Settings &) {}, {}, {}},
        {"diff only", [](Settings &s) { s.Diff = 1; }, diffs, statusesFor(diffs)},
        {"stage only", [](Settings &s) { s.Stage = 1; }, stages, statusesFor(stages)},
        {"grey box is not chosen",
         [](Settings &s) {
             s.Points = 1;
             s.Roster = 2;
         },
         {QStringLiteral("points.htm")},
         statusesFor({QStringLiteral("points.htm")})},
        {"empty directory",
         [](Settings &s) {
             s.Directory = 1;
             s.Leaders = 1;
         },
         {QStringLiteral("leaders.htm")},
         statusesFor({QStringLiteral("leaders.htm")})},
        {"directory unchecked",
         [](Settings &s) {
             s.DirectoryText = "site/www";
             s.Pic = 1;
         },
         {QStringLiteral("tavro.jpg")},
         statusesFor({QStringLiteral("tavro.jpg")})},
    };
    const Settings base = settings;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        settings = base;
        k.choose(settings);
        ui = ScriptedServices();
        ASSERT_TRUE(server.start({}));                                                    // a fresh log
        QFile::remove(QDir(work.path()).filePath(QStringLiteral("upload-manifest.txt"))); // a new server
        settings.Server = QStringLiteral("127.0.0.1:%1").arg(server.port()).toLatin1();
        EXPECT_TRUE(upload());
        EXPECT_EQ(received(k.sent.size()), k.sent);
        EXPECT_EQ(ui.statusHistory, k.status);
        EXPECT_EQ(ui.barValue(Bar::Upload), k.sent.size());
        EXPECT_EQ(ui.boxes.size(), 0);
        if (k.sent.isEmpty()) {
            EXPECT_EQ(server.events(), QStringList()); // not even a connection
        }
    }
}

TEST_F(UploadPagesTest, WrongPasswordAsksAndAbortEndsTheUpload)
{
    settings.Password = "not-the-password";
    settings.Tavro = settings.Roster = 1;
    ui.answers = {Answer::Abort};
    EXPECT_FALSE(upload());
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text,
              QStringLiteral("Error during FTP: The server refused the log-in: 530 Authentication failed."));
    EXPECT_EQ(ui.boxes[0].title, QStringLiteral("Error"));
    EXPECT_EQ(ui.boxes[0].icon, WindowServices::Icon::Error);
    EXPECT_EQ(ui.boxes[0].buttons, WindowServices::Buttons::AbortRetryIgnore);
    EXPECT_EQ(ui.boxes[0].topic, WindowServices::Topic::UploadError);
    EXPECT_EQ(ui.statusHistory, QStringList()); // the listing before the first file met the refusal
    EXPECT_EQ(received(), QStringList());
    EXPECT_EQ(ui.barValue(Bar::Upload), 0);
    for (const QString &text : ui.boxTexts())
        EXPECT_FALSE(text.contains(QLatin1String("not-the-password")));
}

TEST_F(UploadPagesTest, RetrySucceedsOnceTheFaultIsCleared)
{
    settings.Tavro = settings.Points = 1;
    server.setWritesDenied(true);
    ui.answers = {Answer::Retry};
    // The refusal is lifted while the question is being asked, so the first try fails and the
    // Retry that follows can succeed.
    ui.onQuestion = [this](const WindowServices::Question &) { server.setWritesDenied(false); };
    EXPECT_TRUE(upload());
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text,
              QStringLiteral("Error during FTP: The server refused the file tavro.htm: 550 Not enough privileges."));
    EXPECT_EQ(received(2), (QStringList{QStringLiteral("tavro.htm"), QStringLiteral("points.htm")}));
    // Retry shows the file's status again, hence tavro.htm twice, yet the bar below ends at 2
    // because the file counts once.
    EXPECT_EQ(ui.statusHistory,
              statusesFor({QStringLiteral("tavro.htm"), QStringLiteral("tavro.htm"), QStringLiteral("points.htm")}));
    EXPECT_EQ(ui.barValue(Bar::Upload), 2);
}

TEST_F(UploadPagesTest, IgnoreAfterAFileFaultGoesOnWithTheNextFile)
{
    // A picture nobody put in upload/, between two pages that can go.
    QFile::remove(local(QStringLiteral("tavro.jpg")));
    // The order of these assignments is irrelevant: the upload's own layout sends tavro.htm, then
    // tavro.jpg, then points.htm.
    settings.Points = settings.Pic = settings.Tavro = 1;
    ui.answers = {Answer::Ignore};
    EXPECT_TRUE(upload());
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].text.startsWith(QLatin1String("Error during FTP: Cannot read upload/tavro.jpg: ")))
        << ui.boxes[0].text.toStdString();
    EXPECT_EQ(received(2), (QStringList{QStringLiteral("tavro.htm"), QStringLiteral("points.htm")}));
    EXPECT_EQ(ui.barValue(Bar::Upload), 3); // the ignored file counts
    EXPECT_EQ(tally.sent, 2);
    // A file that was tried and given up counts as failed. Skipped is for files not tried at all,
    // as after a connection fault, so it stays 0 here.
    EXPECT_EQ(tally.failed, 1);
    EXPECT_EQ(tally.skipped, 0);
}

// A fault of the connection is asked about once for the whole upload: Ignore and
// Abort both send nothing more, so no file lands in the log-in directory instead of
// the one chosen, and a wrong password is not tried once per file.
TEST_F(UploadPagesTest, AConnectionFaultIsOneQuestionForTheWholeUpload)
{
    struct Case {
        const char *name;
        std::function<void(Settings &)> fault;
        Answer answer;
        const char *boxStart;
    } cases[] = {
        {"wrong password", [](Settings &s) { s.Password = "wrong-one"; }, Answer::Ignore,
         "Error during FTP: The server refused the log-in: 530 "},
        {"missing remote directory",
         [](Settings &s) {
             s.Directory = 1;
             s.DirectoryText = "no/such/dir";
         },
         Answer::Ignore, "Error during FTP: The server refused the directory \"no/such/dir\": 550 "},
        {"missing remote directory, Abort",
         [](Settings &s) {
             s.Directory = 1;
             s.DirectoryText = "no/such/dir";
         },
         Answer::Abort, "Error during FTP: The server refused the directory \"no/such/dir\": 550 "},
        {"directory inside the server text", [](Settings &s) { s.Server += "/not/there"; }, Answer::Ignore,
         "Error during FTP: The server refused the directory"},
    };
    const Settings base = settings;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server.start({})); // a fresh log
        settings = base;
        settings.Server = QStringLiteral("127.0.0.1:%1").arg(server.port()).toLatin1();
        // 1 + 21 + 1 = 23 files, the number the tally is checked against below.
        settings.Tavro = settings.Stage = settings.Points = 1;
        c.fault(settings);
        ui = ScriptedServices();
        ui.answers = {c.answer};
        // Ignore lets the run finish, though with nothing sent, while Abort makes it report false.
        EXPECT_EQ(upload(), c.answer == Answer::Ignore);
        ASSERT_EQ(ui.boxes.size(), 1) << ui.boxTexts().join('\n').toStdString();
        EXPECT_TRUE(ui.boxes[0].text.startsWith(QLatin1String(c.boxStart))) << ui.boxes[0].text.toStdString();
        EXPECT_EQ(ui.boxes[0].topic, WindowServices::Topic::UploadError);
        // The box names the connection as the failed step, not the file that was about to go.
        EXPECT_EQ(ui.boxes[0].step, QStringLiteral("upload connection"));
        EXPECT_EQ(received(), QStringList());
        EXPECT_EQ(QDir(server.root()).entryList(QDir::Files), QStringList()); // nothing in the log-in directory
        EXPECT_LE(server.commands(QStringLiteral("PASS")).size(), 1);
        if (c.answer == Answer::Ignore) {
            EXPECT_EQ(tally.chosen, 23);
            EXPECT_EQ(tally.sent, 0);
            EXPECT_EQ(tally.skipped, 23);
            // The tally keeps the reason for the stop. The box puts "Error during FTP: " in front
            // of its text, so the two are compared at the end.
            EXPECT_TRUE(ui.boxes[0].text.endsWith(tally.stoppedBy));
        }
    }
}

// However often the operator says Retry, a server that refuses the log-in is asked
// at most three times in a run: hosts block an address that keeps failing.
TEST_F(UploadPagesTest, ARefusedLogInIsTriedAtMostThreeTimes)
{
    settings.Password = "wrong-one";
    settings.Tavro = settings.Stage = 1;
    // Two Retry answers allow three log-ins in total: the first try and two more. The third box
    // offers just Ok, so its scripted answer is Ok.
    ui.answers = {Answer::Retry, Answer::Retry, Answer::Ok};
    // Runs the uploader directly instead of through upload(), because refused() has to be read
    // while the object still exists.
    Uploader uploader(work.path());
    routeStage(uploader, ui, Bar::Upload);
    std::optional<bool> completed;
    QObject::connect(&uploader, &Uploader::finished, [&](bool c) { completed = c; });
    uploader.UploadPages(settings);
    ASSERT_TRUE(waitUntil([&] { return completed.has_value(); }));
    // Running out of log-in tries still counts as completed, as Ignore does; just Abort gives
    // false. What went wrong shows in refused() and in the 22 skipped files, 1 + 21.
    EXPECT_TRUE(*completed);
    EXPECT_TRUE(uploader.refused());
    ASSERT_TRUE(waitUntil([&] { return server.commands(QStringLiteral("PASS")).size() >= 3; }, 10000));
    // The condition is never true, so this waits out the full 500 ms and gives an unwanted further
    // log-in time to reach the server's log.
    waitUntil([] { return false; }, 500); // a fourth would show by now
    EXPECT_EQ(server.commands(QStringLiteral("PASS")).size(), 3);
    ASSERT_EQ(ui.boxes.size(), 3);
    EXPECT_EQ(ui.boxes[2].buttons, WindowServices::Buttons::Ok);
    EXPECT_TRUE(ui.boxes[2].text.contains(QLatin1String("refused 3 times"))) << ui.boxes[2].text.toStdString();
    EXPECT_EQ(ui.unexpectedBoxes, 0);
    EXPECT_EQ(received(), QStringList());
    EXPECT_EQ(uploader.tally().skipped, 22);
}

// A rename the server refuses never costs a page: the old one stays whole and nothing
// of ours is left beside it. Refused at the first rename of the run, the upload stops
// at once with one notice; later, only that file fails.
TEST_F(UploadPagesTest, ARefusedRenameKeepsTheOldPage)
{
    struct Case {
        const char *name;
        QString perm;           // the account's rights
        QString refuseRenameTo; // a page the server will not rename onto
        WindowServices::Buttons buttons;
        const char *boxStart;
        QStringList changed; // the pages that were replaced
        int sent, failed, skipped;
    } cases[] = {
        {"an account that may store but not rename",
         QStringLiteral("elradwMT"),
         {},
         WindowServices::Buttons::Ok,
         "The server does not allow renaming files: 550 Not enough privileges.",
         {},
         0,
         1,
         2},
        {"one page refused after another went",
         {},
         QStringLiteral("points.htm"),
         WindowServices::Buttons::AbortRetryIgnore,
         "Error during FTP: The server refused to rename the new points.htm into place; the page on the server was "
         "left as it was: 550 ",
         {QStringLiteral("tavro.htm"), QStringLiteral("roster.htm")},
         2,
         1,
         0},
    };
    const QStringList pages{QStringLiteral("tavro.htm"), QStringLiteral("roster.htm"), QStringLiteral("points.htm")};
    settings.Tavro = settings.Roster = settings.Points = 1;
    settings.Directory = 1;
    settings.DirectoryText = "site/www";
    const QString site = QDir(server.root()).filePath(QStringLiteral("site/www"));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TestFtpServer::Options o;
        o.perm = k.perm;
        ASSERT_TRUE(server.start(o));
        server.setFault(TestFtpServer::Fault::RefuseRenameTo, !k.refuseRenameTo.isEmpty(), 0, k.refuseRenameTo);
        settings.Server = QStringLiteral("127.0.0.1:%1").arg(server.port()).toLatin1();
        for (const QString &page : pages) {
            QFile old(QDir(site).filePath(page));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("<p>old " + page.toLatin1() + "</p>\r\n");
        }
        QMap<QString, QByteArray> expected = filesIn(site);
        for (const QString &page : k.changed)
            expected[page] = readAll(local(page));
        ui = ScriptedServices();
        ui.answers = {k.buttons == WindowServices::Buttons::Ok ? Answer::Ok : Answer::Ignore};

        EXPECT_TRUE(upload());
        ASSERT_EQ(ui.boxes.size(), 1) << ui.boxTexts().join('\n').toStdString();
        EXPECT_TRUE(ui.boxes[0].text.startsWith(QLatin1String(k.boxStart))) << ui.boxes[0].text.toStdString();
        EXPECT_EQ(ui.boxes[0].buttons, k.buttons);
        EXPECT_EQ(filesIn(site), expected);
        EXPECT_EQ(tally.sent, k.sent);
        EXPECT_EQ(tally.failed, k.failed);
        EXPECT_EQ(tally.skipped, k.skipped);
        EXPECT_EQ(refused, k.sent == 0); // nothing published: an unattended run says so
        EXPECT_EQ(ui.unexpectedBoxes, 0);
    }

    // Such a server takes the pages under their final names once the operator chose so.
    TestFtpServer::Options o;
    o.perm = QStringLiteral("elradwMT");
    ASSERT_TRUE(server.start(o));
    settings.Server = QStringLiteral("127.0.0.1:%1").arg(server.port()).toLatin1();
    settings.DirectNames = 1;
    ui = ScriptedServices();
    EXPECT_TRUE(upload());
    EXPECT_EQ(ui.boxes.size(), 0) << ui.boxTexts().join('\n').toStdString();
    QMap<QString, QByteArray> sentPages;
    for (const QString &page : pages)
        sentPages.insert(page, readAll(local(page)));
    EXPECT_EQ(filesIn(site), sentPages);
    EXPECT_EQ(server.commands(QStringLiteral("RNFR")), QStringList());
}

// Every new connection is a log-in, whatever ended the one before: a server that
// answers 421 to every file (and hangs up) is logged in to at most three times a run.
TEST_F(UploadPagesTest, ARunLogsInAtMostThreeTimesWhateverEndsTheConnections)
{
    server.setFault(TestFtpServer::Fault::Stor421, true);
    settings.Tavro = settings.Stage = 1;
    ui.answers = {Answer::Ignore, Answer::Ignore, Answer::Ignore, Answer::Ignore, Answer::Ok};
    EXPECT_TRUE(upload());
    const auto logins = [this] { return server.commands(QStringLiteral("PASS")).size(); };
    ASSERT_TRUE(waitUntil([&] { return logins() >= 3; }, 10000)) << logins();
    waitUntil([] { return false; }, 500); // a fourth would show by now
    EXPECT_EQ(logins(), 3);
    EXPECT_EQ(server.events().count(QStringLiteral("CONNECT")), 3);
    ASSERT_FALSE(ui.boxes.isEmpty());
    EXPECT_EQ(ui.boxes.last().buttons, WindowServices::Buttons::Ok);
    EXPECT_TRUE(ui.boxes.last().text.contains(QLatin1String("3 times in this run")))
        << ui.boxes.last().text.toStdString();
    EXPECT_TRUE(refused);
    EXPECT_EQ(tally.sent, 0);
    EXPECT_EQ(tally.failed + tally.skipped, 22);
    EXPECT_EQ(received(), QStringList());
}

// What upload/ holds is sent only when it is a file of its own: a link (to a private
// file, say) or a pipe is refused by name, and the next file still goes. Neither (nor a
// file that is missing) is offered for a retry: waiting changes nothing on this machine.
TEST_F(UploadPagesTest, ALinkOrAPipeInUploadIsNeverSent)
{
    QTemporaryDir outside;
    const QString secret = QDir(outside.path()).filePath(QStringLiteral("shadow"));
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("root:$6$secret-hash:19000:0:99999:7:::\n");
    }
    struct Case {
        const char *name;
        std::function<bool(const QString &)> make;
        const char *says;
    } cases[] = {
        {"a link to a file outside", [&](const QString &at) { return QFile::link(secret, at); },
         "it is a symbolic link, and links are not followed"},
        {"a pipe", [](const QString &at) { return ::mkfifo(QFile::encodeName(at).constData(), 0644) == 0; },
         "it is not a regular file (a device or a pipe)"},
        {"no file at all", [](const QString &) { return true; }, "No such file or directory"},
    };
    settings.Pic = settings.Points = 1;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(server.start({}));
        settings.Server = QStringLiteral("127.0.0.1:%1").arg(server.port()).toLatin1();
        QFile::remove(local(QStringLiteral("tavro.jpg")));
        ASSERT_TRUE(k.make(local(QStringLiteral("tavro.jpg"))));
        ui = ScriptedServices();
        ui.answers = {Answer::Ignore};
        EXPECT_TRUE(upload());
        ASSERT_EQ(ui.boxes.size(), 1);
        EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Error during FTP: Cannot read upload/tavro.jpg: ") + k.says);
        EXPECT_FALSE(ui.boxes[0].retryable);
        EXPECT_EQ(received(1), QStringList{QStringLiteral("points.htm")});
        EXPECT_FALSE(QFile::exists(QDir(server.root()).filePath(QStringLiteral("tavro.jpg"))));
    }
}

TEST_F(UploadPagesTest, ServerThatIsDownAsksForEveryTry)
{
    // Read before the server stops, because the expected message names the port.
    const int port = server.port();
    server.stop();
    settings.Tavro = 1;
    ui.answers = {Answer::Retry, Answer::Abort};
    EXPECT_FALSE(upload());
    const QString down =
        QStringLiteral("Error during FTP: Could not connect to the FTP server 127.0.0.1:%1 (Connection refused).")
            .arg(port);
    // Retry makes a real second attempt, which fails with the same text, and Abort answers that
    // second box.
    EXPECT_EQ(ui.boxTexts(), (QStringList{down, down}));
}

TEST_F(UploadPagesTest, UnusableServerTextAsksBeforeAnyCommand)
{
    settings.Server = "scp://example.net";
    settings.Tavro = 1;
    ui.answers = {Answer::Ignore};
    EXPECT_TRUE(upload());
    ASSERT_EQ(ui.boxes.size(), 1); // setting up; no command is then tried
    EXPECT_TRUE(ui.boxes[0].text.contains(QLatin1String("\"scp\"")));
    // Trying again can't help while the server text stays the same, so the fault is marked as not
    // retryable.
    EXPECT_FALSE(ui.boxes[0].retryable);
    EXPECT_EQ(tally.skipped, 1);
}

TEST_F(UploadPagesTest, CancelStopsAtOnceWithoutAskingOrReporting)
{
    QFile big(local(QStringLiteral("tavro.jpg")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 50 MiB, so that the transfer is still under way when cancel() is called.
    big.write(QByteArray(50 * 1024 * 1024, 'j'));
    // Closed by hand to flush the data before the upload reads it; the QFile itself lives until
    // the end of the test.
    big.close();
    settings.Pic = settings.Points = 1;
    // Declared outside the block so that it outlives the uploader. A finished signal sent during
    // the uploader's destruction would be caught too.
    bool reported = false;
    {
        Uploader uploader(work.path());
        routeStage(uploader, ui, Bar::Upload);
        QObject::connect(&uploader, &Uploader::finished, [&] { reported = true; });
        uploader.UploadPages(settings);
        EXPECT_TRUE(uploader.running()); // the window's thread is free while the file goes
        uploader.cancel();
        // Checked with no event loop run in between: cancel() itself must end the run, not a later
        // event.
        EXPECT_FALSE(uploader.running());
        // Gives a late finished signal 300 ms to arrive before its absence is checked.
        waitUntil([] { return false; }, 300);
    }
    EXPECT_FALSE(reported);
    EXPECT_EQ(ui.boxes.size(), 0);
    // points.htm comes after the picture in the sending order, so its absence shows that the files
    // still waiting were dropped.
    EXPECT_FALSE(received().contains(QStringLiteral("points.htm")));
}

} // namespace

// The upload bar and the files the upload sends come from one plan: each page box
// alone gives the same number both ways.
TEST(UploadSteps, EachPageBoxSendsWhatTheBarCounts)
{
    const struct {
        int Settings::*box;
        int files;
    } boxes[] = {{&Settings::Tavro, 1},   {&Settings::Tavro2, 1}, {&Settings::Stage, 21}, {&Settings::Diff, 6},
                 {&Settings::Leaders, 1}, {&Settings::Roster, 1}, {&Settings::Points, 1}, {&Settings::Pic, 1}};
    for (const auto &b : boxes) {
        Settings s;
        s.*b.box = 1;
        EXPECT_EQ(UploadSteps(s).size(), b.files);
        EXPECT_EQ(UploadBarLength(UploadSteps(s)), b.files);
    }
}
