// What unattended runs leave behind for the next morning: run-history.txt, the JSON
// summary, the quiet output, and the switches that override a saved choice for one run.
#include "files/FileWrite.h"
#include "files/LineFile.h"
#include "run/RunHistory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {
struct Result {
    int exitCode = -1;
    QString out, err;
};

Result runCli(const QStringList &args, const QString &home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUORVANE_CLI), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}
} // namespace

TEST(UnattendedRuns, EachRunLeavesOneHistoryLineAndItsFiguresAsJson)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("demo"));
    ASSERT_EQ(runCli({QStringLiteral("demo"), folder}, dir.path()).exitCode, 0);
    // A long history: the oldest line gives way to the new one.
    QByteArray old;
    for (int i = 0; i < RunHistory::MaxRuns; ++i)
        old += "started=2026-01-01T03:00:00Z\tby=schedule\toutcome=finished\tmembers=" + QByteArray::number(i) + '\n';
    ASSERT_TRUE(writeFileAtomic(QDir(folder).filePath(QStringLiteral("run-history.txt")), old).ok());
    const QString json = dir.filePath(QStringLiteral("summary.json"));
    const QStringList run{QStringLiteral("run"), QStringLiteral("--dir"), folder, QStringLiteral("--retry-waits"),
                          QString()};

    // The demo keeps its pages; --download fetches them this once (from an address that
    // does not answer), so every member fails and falls back to his backup times.
    const Result quiet = runCli(run + QStringList{QStringLiteral("--quiet")}, dir.path());
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err.toStdString();
    const Result kept = runCli(run + QStringList{QStringLiteral("--keep-pages")}, dir.path());
    EXPECT_EQ(kept.exitCode, 0) << kept.err.toStdString();
    const Result fetched =
        runCli(run + QStringList{QStringLiteral("--download"), QStringLiteral("--summary-json"), json}, dir.path());
    EXPECT_EQ(fetched.exitCode, 1) << fetched.err.toStdString();

    // Quiet: the summary without the stages.
    EXPECT_TRUE(quiet.err.contains(QStringLiteral("Members: 12 in the run"))) << quiet.err.toStdString();
    EXPECT_FALSE(quiet.err.contains(QStringLiteral("Creating pages"))) << quiet.err.toStdString();
    EXPECT_TRUE(kept.err.contains(QStringLiteral("Creating pages"))) << kept.err.toStdString();

    const QList<RunHistoryEntry> history = RunHistory::read(folder);
    ASSERT_EQ(history.size(), RunHistory::MaxRuns);
    EXPECT_EQ(history.first().members, 3); // lines 0 to 2 gave way
    const RunHistoryEntry &a = history[history.size() - 3], &b = history[history.size() - 2], &c = history.last();
    for (const RunHistoryEntry *e : {&a, &b, &c}) {
        EXPECT_EQ(e->startedBy, QStringLiteral("command line"));
        EXPECT_EQ(e->members, 12);
        EXPECT_LT(qAbs(e->started.secsTo(QDateTime::currentDateTime())), 300);
    }
    EXPECT_TRUE(a.clean());
    EXPECT_EQ(a.fetched, 0);
    EXPECT_TRUE(b.clean());
    EXPECT_EQ(c.outcome, QStringLiteral("finished"));
    EXPECT_EQ(c.membersFailed, 12);
    EXPECT_FALSE(c.clean());
    EXPECT_EQ(readWholeFile(QDir(folder).filePath(QStringLiteral("settings.dat"))).data.split('\n').value(16),
              QByteArray(" 1 \r")) // the saved choice is as it was
    ;

    const QJsonObject o = QJsonDocument::fromJson(readWholeFile(json).data).object();
    EXPECT_EQ(o.value(QStringLiteral("outcome")).toString(), QStringLiteral("finished"));
    EXPECT_EQ(o.value(QStringLiteral("exitStatus")).toInt(), 1);
    EXPECT_EQ(o.value(QStringLiteral("members")).toInt(), 12);
    EXPECT_EQ(o.value(QStringLiteral("membersFetched")).toInt(), 0);
    EXPECT_EQ(o.value(QStringLiteral("membersFailed")).toInt(), 12);
    EXPECT_EQ(o.value(QStringLiteral("filesSent")).toInt(), 0);
    EXPECT_EQ(o.value(QStringLiteral("startedBy")).toString(), QStringLiteral("command line"));
    // A monitor elsewhere must not have to guess the zone: the time carries its offset.
    const QDateTime started = QDateTime::fromString(o.value(QStringLiteral("started")).toString(), Qt::ISODate);
    EXPECT_NE(started.timeSpec(), Qt::LocalTime) << o.value(QStringLiteral("started")).toString().toStdString();
    EXPECT_LT(qAbs(started.secsTo(QDateTime::currentDateTime())), 300);
}
