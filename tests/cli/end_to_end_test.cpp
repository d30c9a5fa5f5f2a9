// One whole run as the operator meets it: members' pages from a real HTTP server, the
// site built from the default templates, the chosen files sent to a real FTP server,
// the statistics written, "Finished!" shown and the data reloaded.
#include "cli/SampleSite.h"
#include "cli/WorkingFolder.h"
#include "files/LineFile.h"
#include "files/RosterFile.h"
#include "files/SettingsFile.h"
#include "run/UpdateRun.h"
#include "state/AppState.h"
#include "support/ScriptedServices.h"
#include "support/TestFtpServer.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(EndToEnd, DownloadScoreBuildUploadFinish)
{
    ensureCoreApplication();
    QTemporaryDir dir;
    const Workspace ws(dir.path());
    ASSERT_TRUE(initWorkingFolder(dir.path()).isEmpty());

    TestHttpServer http;
    MemberTable members = sampleMembers(6, http.url("/~"));
    members[4].Status = "B";
    for (const MemberRecord &m : members)
        http.serve(m.Page.mid(m.Page.indexOf("/~")), sampleTimesPage(m.Alias, m.Times), 20);
    ASSERT_TRUE(WriteRoster(ws.roster(), members, RosterOrder::Table).isEmpty());
    ASSERT_TRUE(
        writeFileAtomic(ws.upload(QStringLiteral("tavro.jpg")), QByteArrayLiteral("\xff\xd8\xff\xe0 picture")).ok());

    TestFtpServer ftp;
    ASSERT_TRUE(ftp.start({})) << ftp.error().toStdString();
    ASSERT_TRUE(QDir(ftp.root()).mkdir(QStringLiteral("site")));

    Settings s;
    s.Server = "127.0.0.1:" + Text::number(ftp.port());
    s.Username = ftp.options().user.toLatin1();
    s.PtMax = 0;   // 300
    s.Penalty = 7; // 1 hour
    s.TableAlign = 1;
    s.Directory = 1;
    s.DirectoryText = "site";
    s.Tavro = s.Stage = s.Roster = s.Pic = 1;
    ASSERT_TRUE(writeSettingsFile(ws.settings(), s).isEmpty());

    ScriptedServices ui;
    ui.autoTick = true;
    AppState state(dir.path(), nullptr);
    state.LoadAll(ui);
    Settings live = state.settings();
    live.Password = ftp.options().password.toLatin1(); // typed into the box, kept in memory
    state.setSettings(live);
    ASSERT_EQ(state.members().size(), 6u);

    UpdateRun run(state, ui);
    bool ended = false;
    QObject::connect(&run, &UpdateRun::ended, [&] { ended = true; });
    ui.answers = {WindowServices::Answer::Ok};
    run.StartUpdate();
    ASSERT_TRUE(waitUntil([&] { return ended; }, 60000));

    ASSERT_EQ(ui.boxes.size(), 1) << ui.boxTexts().join('\n').toStdString();
    EXPECT_EQ(ui.boxes[0].title, QStringLiteral("Finished!"));
    EXPECT_EQ(ui.maxima[WindowServices::Bar::Upload], 1 + 21 + 1 + 1);
    EXPECT_TRUE(ui.statusHistory.contains(QStringLiteral("Uploading file: stage21.htm")));
    EXPECT_TRUE(ui.statusHistory.contains(QStringLiteral("Creating file: points.htm")));
    EXPECT_EQ(ui.status, QStringLiteral("Ready"));

    // What arrived is what was built, byte for byte, in the chosen directory.
    QStringList sent = {QStringLiteral("tavro.htm"), QStringLiteral("roster.htm"), QStringLiteral("tavro.jpg")};
    for (int i = 1; i <= 21; ++i)
        sent << QStringLiteral("stage%1.htm").arg(i);
    for (const QString &name : sent) {
        const FileRead remote = readWholeFile(QDir(ftp.root()).filePath(QStringLiteral("site/") + name));
        ASSERT_TRUE(remote.ok) << name.toStdString();
        EXPECT_EQ(remote.data, readWholeFile(ws.upload(name)).data) << name.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(ftp.root()).filePath(QStringLiteral("site/tavro2.htm"))));
    // The 32 pages and the record history's page.
    EXPECT_EQ(QDir(ws.file(QStringLiteral("upload"))).entryList({QStringLiteral("*.htm")}).size(), 33);
    // The banned member is on no page.
    EXPECT_FALSE(readWholeFile(ws.upload(QStringLiteral("roster.htm"))).data.contains(members[4].Alias));
    EXPECT_TRUE(readWholeFile(ws.upload(QStringLiteral("roster.htm"))).data.contains(members[5].Alias));

    const QList<Text> stats = splitLines(readWholeFile(ws.stats()).data);
    ASSERT_EQ(stats.size(), 5);
    EXPECT_EQ(stats[2], Text(" 5 "));
    EXPECT_EQ(stats[3], Text(" 0 "));
    EXPECT_EQ(stats[4], Text("0%"));
    // Reloaded: the whole roster again, and the new statistics on show.
    EXPECT_EQ(state.members().size(), 6u);
    EXPECT_EQ(state.stats()[0], stats[0]);
    EXPECT_FALSE(readWholeFile(ws.settings()).data.contains(ftp.options().password.toLatin1()));
}
