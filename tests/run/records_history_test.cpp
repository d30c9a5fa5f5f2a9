// The record history's file and its pages, below the whole run: what a run adds,
// what a failed append leaves, the added settings line, and a folder whose templates
// know nothing of the history.
#include "files/LineFile.h"
#include "files/RecordsHistory.h"
#include "files/SettingsFile.h"
#include "files/Workspace.h"
#include "pages/HistoryPages.h"
#include "run/Scoring.h"
#include "run/Uploader.h"
#include "support/ScriptedServices.h"
#include "support/StageRoutes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

const QString TemplateDir = QStringLiteral(QUORVANE_SOURCE_DIR "/templates/");

// Builds a scored run in which both members have 90 seconds everywhere, except that the second
// member's first cell takes the argument. That one number decides the record there: at 90 the two
// share it, below 90 the second member holds it alone, above 90 the first does.
RunData twoMembers(std::int16_t bestAgentDefection)
{
    RunData run;
    run.Params.PointColor = "yellow";
    run.Params.PointMax = 100;
    run.Params.PenaltySeconds = 600;
    run.Params.TableAlign = "center";
    run.RunDate = "Saturday, May 17, 2025";
    run.RunTime = "8:30 PM";
    for (const char *alias : {"Kite", "M\xe9ra"}) { // Windows-1252 e acute
        MemberRecord m;
        m.Alias = alias;
        m.Initials = Text(alias).left(2);
        m.Color = "navy";
        for (auto &row : m.Times)
            row.fill(90);
        run.Members.push_back(m);
    }
    // The cell has to be set before the next two calls, since the world records are worked out
    // from the times as they stand at that moment.
    run.Members[1].Times[0][0] = bestAgentDefection;
    run.WorldRecords = computeWorldRecords(run.Members);
    FinishScoring(run);
    return run;
}

} // namespace

TEST(RecordsHistory, ChangesOfARunAgainstTheLastRun)
{
    const QDateTime t1 = QDateTime::fromString("2025-05-10T20:00:00+02:00", Qt::ISODate);
    const QDateTime t2 = QDateTime::fromString("2025-05-17T20:00:00+02:00", Qt::ISODate);
    const QList<RecordEntry> start = recordChanges({}, twoMembers(90), t1);
    // With no history to compare against, a run yields an entry for each record: 21 stages at 3
    // difficulties make 63. The assertion also guards the access to start[0] below.
    ASSERT_EQ(start.size(), 63);
    EXPECT_TRUE(std::all_of(start.begin(), start.end(),
                            [](const RecordEntry &e) { return e.kind == RecordEntry::Kind::Start; }));
    // Equal times make joint holders, joined by a comma in roster order. The alias held as one
    // Windows-1252 byte comes out here as a proper Unicode letter.
    EXPECT_EQ(start[0].after, (RecordState{90, QString::fromUtf8("Kite, M\u00e9ra")}));

    // A line read back is the line written, UTF-8 included.
    Text file;
    for (const RecordEntry &e : start)
        appendLine(file, formatRecordLine(e));
    const QList<RecordEntry> read = parseRecordsHistory(file);
    ASSERT_EQ(read.size(), 63);
    EXPECT_EQ(formatRecordLine(read[0]), formatRecordLine(start[0]));
    EXPECT_TRUE(file.contains("Kite, M\xc3\xa9ra"));

    // When no change is expected, kind and line go unused, because the loop moves on before it
    // reads them.
    struct Case {
        std::int16_t time;
        int changes;
        RecordEntry::Kind kind;
        const char *line; // the change's line from the date on
    } cases[] = {
        {90, 0, {}, nullptr}, // nothing new
        {75, 1, RecordEntry::Kind::Fell, "\tfell\tDefection\tAgent\t1:30\t1:15\tKite, M\xc3\xa9ra\tM\xc3\xa9ra"},
        {95, 1, RecordEntry::Kind::Set, "\tset\tDefection\tAgent\t1:30\t1:30\tKite, M\xc3\xa9ra\tKite"},
    };
    // Each case is held against the same starting point, 1:30 shared by both. At 75 the time falls
    // to 1:15 with one new holder. At 95 the best time stays 1:30 but one holder drops out, so the
    // kind is Set and not Fell.
    for (const Case &c : cases) {
        const QList<RecordEntry> changes = recordChanges(read, twoMembers(c.time), t2);
        ASSERT_EQ(changes.size(), c.changes) << c.time;
        if (c.changes == 0)
            continue;
        EXPECT_EQ(changes[0].kind, c.kind);
        EXPECT_EQ(formatRecordLine(changes[0]), "2025-05-17T20:00:00+02:00" + Text(c.line));
    }
    // Lines cut short or from elsewhere are passed over.
    EXPECT_EQ(parseRecordsHistory("garbage\r\n2025-05-17T20:00:00Z\tfell\tNowhere\tAgent\t1:00\t0:59\ta\tb\r\n"
                                  "2025-05-17T20:00:00Z\tfell\tCI\tAgent\t1:00")
                  .size(),
              0);
}

// Makes an append fail for lack of space by keeping the history on a 64 KB file system that is
// filled between two appends.
TEST(RecordsHistory, AFailedAppendCutsTheFileBackToItsOldLength)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString mnt = dir.filePath("small");
    QDir().mkpath(mnt);
    // A nonzero exit code or a mount command that cannot be started both end in a skip, so a
    // container without the right to mount does not fail the test.
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mnt}) != 0)
        GTEST_SKIP() << "mount refused here";
    const QString path = mnt + "/records-history.txt";
    const QList<RecordEntry> start = recordChanges({}, twoMembers(90), QDateTime::currentDateTimeUtc());
    ASSERT_EQ(appendRecordsHistory(path, start), QString());
    const FileRead before = readWholeFile(path);
    // dd writes until the space is gone and then ends with an error. That is the aim, so its
    // result is not looked at.
    QProcess::execute("sh", {"-c", "dd if=/dev/zero of='" + mnt + "/fill' bs=1k 2>/dev/null"});
    // A short append might still fit into the space left in the file's last memory page. 200 times
    // 63 entries are 12600 lines, far more than 64 KB, so the write must fail.
    QList<RecordEntry> many;
    for (int i = 0; i < 200; ++i)
        many += start;
    const QString error = appendRecordsHistory(path, many);
    const FileRead after = readWholeFile(path);
    // The file is read before this, since a tmpfs loses its contents when unmounted. The unmount
    // in turn comes before dir goes out of scope and removes the folder.
    QProcess::execute("umount", {mnt});
    EXPECT_TRUE(error.contains("No space left on device")) << qPrintable(error);
    EXPECT_EQ(after.data, before.data) << "the history holds no part of the failed run";
}

TEST(RecordsHistory, SettingsKeepTheChoiceOnAnAddedLineOlderFilesLack)
{
    Settings s;
    s.PtMax = 0;
    s.Penalty = 1;
    s.TableAlign = 1;
    s.Tavro = 1;
    s.History = 1;
    const Text bytes = formatSettings(s);
    EXPECT_EQ(countLines(bytes), 20);
    EXPECT_TRUE(bytes.endsWith(" 0 \r\nhistory=1\r\n")) << "rank colours, then the added line";
    // The history line adds 2 to the count, one for each of its two pages. The same settings
    // without that line count 1, as checked further down.
    EXPECT_EQ(uploadCountFromSettings(bytes), 1 + 2);
    Settings back;
    ASSERT_TRUE(applySettingsFile(bytes, back).ok);
    EXPECT_EQ(back, s);

    // An older file of 19 lines: no history upload, and nothing faulty.
    const Text older = bytes.left(bytes.size() - 11);
    // The 11 bytes cut off above are history=1 with its CR LF. The field starts at 1 here, so the
    // 0 expected afterwards shows that reading the older file resets it.
    Settings old;
    old.History = 1;
    ASSERT_TRUE(applySettingsFile(older, old).ok);
    EXPECT_EQ(old.History, 0);
    EXPECT_EQ(uploadCountFromSettings(older), 1);

    // Added lines come in any order; unknown names and unreadable states are passed over.
    Settings later;
    // The unreadable state comes first, so the 1 expected below shows that reading goes on to the
    // valid line after it.
    ASSERT_TRUE(applySettingsFile(older + "newer=1\r\nhistory=x\r\nhistory=1\r\n", later).ok);
    EXPECT_EQ(later.History, 1);
    EXPECT_EQ(uploadCountFromSettings(older + "newer=1\r\nhistory=1\r\n"), 3);
}

TEST(RecordsHistory, AFolderWithoutTheHistoryTemplatesBuildsThe32PagesAsBefore)
{
    QTemporaryDir with, without;
    ASSERT_TRUE(with.isValid() && without.isValid());
    const Workspace wsWith(with.path()), wsWithout(without.path());
    for (const Workspace *ws : {&wsWith, &wsWithout}) {
        ASSERT_TRUE(QDir().mkpath(ws->file("templates")));
        for (const QString &name : QDir(TemplateDir).entryList(QDir::Files))
            if (ws == &wsWith || (name != HistoryTemplate && name != FeedTemplate)) {
                ASSERT_TRUE(QFile::copy(TemplateDir + name, ws->templateFile(name)));
            }
    }
    // Two separate runs with equal data, because a build leaves its history changes in the run it
    // is given. Equal input is also what allows the pages to be compared byte for byte.
    RunData a = twoMembers(80), b = twoMembers(80);
    ScriptedServices uiWith, uiWithout;
    ASSERT_EQ(buildSite(a, wsWith, uiWith), BuildResult::Completed);
    ASSERT_EQ(buildSite(b, wsWithout, uiWithout), BuildResult::Completed);
    EXPECT_TRUE(uiWithout.boxes.isEmpty()) << qPrintable(uiWithout.boxTexts().join('\n'));
    EXPECT_EQ(uiWithout.barValue(WindowServices::Bar::Create), 32);
    EXPECT_EQ(uiWith.barValue(WindowServices::Bar::Create), 32) << "the added pages do not move the bar";

    // The names come from the folder without the history templates, so the two added pages of the
    // other folder stay out of the comparison.
    const QStringList site = QDir(wsWithout.file("upload")).entryList(QDir::Files);
    EXPECT_EQ(site.size(), 32) << qPrintable(site.join(' '));
    for (const QString &name : site)
        EXPECT_EQ(readWholeFile(wsWithout.upload(name)).data, readWholeFile(wsWith.upload(name)).data)
            << qPrintable(name);
    EXPECT_TRUE(fileExists(wsWith.upload("history.htm")));
    EXPECT_TRUE(fileExists(wsWith.upload("records.xml")));

    // The upload sends the history's pages only where their templates are.
    Settings s;
    // The other settings keep their defaults, which give no steps, so the 2 counted next belong to
    // the history alone.
    s.History = 1;
    EXPECT_EQ(UploadSteps(s, with.path()).size(), 2);
    EXPECT_EQ(UploadSteps(s, without.path()).size(), 0);
    s.History = 0;
    EXPECT_EQ(UploadSteps(s, with.path()).size(), 0);

    // The finish appends what the builder worked out: the starting point.
    EXPECT_EQ(saveRecordsHistory(wsWith, a), QString());
    // The folder had no history before, so the run counts as the start. Exactly 63 entries also
    // show that the build itself appended nothing.
    EXPECT_EQ(readRecordsHistory(wsWith.file(RecordsHistoryName)).size(), 63);
}
