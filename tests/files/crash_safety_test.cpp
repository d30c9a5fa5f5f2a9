// A rewrite killed at any moment leaves the old file or the new one, never a torn one.
#include "files/LineFile.h"
#include "files/RosterFile.h"

#include "support/TestFiles.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>
#include <iostream>

namespace {
// A roster of 40,000 members (5 MB), a different one for each tag; quick to make, so
// the child starts writing at once.
Text bigRoster(char tag)
{
    const Text member = crlf({"alias", "XY", "Real Name", "#A0B0C0", "http://members.example.net/~someone/page.htm",
                              "member@example.net", "A", ""});
    Text out = member.repeated(40000);
    for (qsizetype i = 0; i < out.size(); i += member.size())
        out[i] = tag;
    return out;
}
} // namespace

TEST(CrashSafety, AKillDuringARewriteLeavesTheOldFileOrTheNewOne)
{
    ensureApp();
    TempFolder dir;
    const QString path = dir.file("roster.txt");
    const Text a = bigRoster('a');
    const Text b = bigRoster('b');
    ASSERT_EQ(parseRoster(a)->size(), 40000u);
    writeBytes(path, a);

    int killedMidWrite = 0;
    for (int round = 0; round < 30; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUORVANE_REWRITE_FILE", path);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=CrashSafety.DISABLED_RewriteForever", "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(child.waitForStarted());
        QThread::msleep(50 + QRandomGenerator::global()->bounded(300));
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAll().toStdString();
        child.kill(); // SIGKILL: no clean-up of any kind
        ASSERT_TRUE(child.waitForFinished());

        const Text now = readBytes(path);
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": a torn file of " << now.size() << " bytes";
        // The child's last word tells whether the kill came in the middle of a write.
        const QList<QByteArray> said = child.readAll().split('\n');
        if (said.size() >= 2 && said[said.size() - 2] == "writing")
            ++killedMidWrite;
    }
    std::cerr << killedMidWrite << " of 30 kills came during a write\n";
    EXPECT_GE(killedMidWrite, 10) << "too few kills came during a write: the test proves little";
}

// The child: rewrites the roster, alternately with two different contents, until killed.
TEST(CrashSafety, DISABLED_RewriteForever)
{
    const QString path = qEnvironmentVariable("QUORVANE_REWRITE_FILE");
    ASSERT_FALSE(path.isEmpty());
    const Text contents[] = {bigRoster('a'), bigRoster('b')};
    for (unsigned i = 0;; ++i) {
        std::fputs("writing\n", stdout);
        std::fflush(stdout);
        ASSERT_EQ(writeFileAtomic(path, contents[i % 2]).text(), "");
        std::fputs("written\n", stdout);
        std::fflush(stdout);
    }
}
