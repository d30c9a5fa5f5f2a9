// The upload's plan for the settings, without a server: which steps, in which order,
// and how long the upload bar is.
#include "run/UploadPlan.h"
#include "support/UploadFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A plan as text: "cd DIR" and "send NAME as REMOTE (STATUS)".
QStringList described(const QList<UploadStep> &plan)
{
    // The three-argument arg() fills its markers in one pass, so a percent sign inside a file name
    // or status is not taken for another marker.
    QStringList out;
    for (const UploadStep &step : plan)
        out << (step.kind == UploadStep::Kind::ChangeDirectory
                    ? QStringLiteral("cd ") + QString::fromLatin1(step.directory)
                    : QStringLiteral("send %1 as %2 (%3)")
                          .arg(QString::fromLatin1(step.file), QString::fromLatin1(step.remoteName), step.status));
    return out;
}

// Expected text for files that keep their own name on the server. One arg() call replaces each %1,
// so "points.htm" gives "send points.htm as points.htm (Uploading file: points.htm)".
QStringList sends(const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        out << QStringLiteral("send %1 as %1 (Uploading file: %1)").arg(n);
    return out;
}

// Both ends are included: "stage%1.htm" from 1 to 21 gives 21 names without leading zeros. A start
// above the end gives an empty list.
QStringList numbered(const char *pattern, int from, int to)
{
    QStringList out;
    for (int n = from; n <= to; ++n)
        out << QString::fromLatin1(pattern).arg(n);
    return out;
}

TEST(UploadPlan, TheSettingsChooseTheStepsTheirOrderAndTheBarLength)
{
    // A working folder with the record history's templates; another without them.
    QTemporaryDir withHistory, without;
    // The templates are created empty, so the plan can depend on their being there but not on what
    // they hold.
    ASSERT_TRUE(QDir(withHistory.path()).mkpath(QStringLiteral("templates")));
    for (const char *name : {"history.html", "records.xml"}) {
        QFile f(QDir(withHistory.path()).filePath(QStringLiteral("templates/") + QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Within a number the p page comes before the t page, and both come before the next number.
    // The comparison is of ordered lists, so grouping by letter would fail.
    const QStringList diffs{QStringLiteral("diffp-1.htm"), QStringLiteral("difft-1.htm"),
                            QStringLiteral("diffp-2.htm"), QStringLiteral("difft-2.htm"),
                            QStringLiteral("diffp-3.htm"), QStringLiteral("difft-3.htm")};
    // Each row changes just the boxes it is about, on top of default settings.
    struct Case {
        const char *name;
        std::function<void(Settings &)> choose;
        QString folder;
        QStringList steps;
    } cases[] = {
        {"nothing chosen", [](Settings &) {}, without.path(), {}},
        {"a directory alone goes there and sends nothing",
         [](Settings &s) {
             s.Directory = 1;
             s.DirectoryText = "site/www";
         },
         without.path(),
         {QStringLiteral("cd site/www")}},
        {"an empty directory is the log-in directory",
         [](Settings &s) {
             // The directory text stays empty, yet a step is still expected: "cd " with nothing
             // after the space.
             s.Directory = 1;
             s.Points = 1;
         },
         without.path(), QStringList{QStringLiteral("cd ")} + sends({QStringLiteral("points.htm")})},
        {"a directory text without its box is not used",
         [](Settings &s) {
             s.DirectoryText = "site/www";
             s.Pic = 1;
         },
         without.path(), sends({QStringLiteral("tavro.jpg")})},
        {"diff files go in pairs", [](Settings &s) { s.Diff = 1; }, without.path(), sends(diffs)},
        {"stage files in number order", [](Settings &s) { s.Stage = 1; }, without.path(),
         sends(numbered("stage%1.htm", 1, 21))},
        {"a grey box is not chosen",
         [](Settings &s) {
             // Only the value 1 counts as chosen. A plain truth test on the box would also send
             // the roster page here.
             s.Roster = 2;
             s.Leaders = 1;
         },
         without.path(), sends({QStringLiteral("leaders.htm")})},
        {"every page, then the history and feed, after the directory",
         [](Settings &s) {
             s.Directory = 1;
             s.DirectoryText = "www";
             s.Tavro = s.Tavro2 = s.Stage = s.Diff = s.Leaders = s.Roster = s.Points = s.Pic = s.History = 1;
         },
         withHistory.path(),
         QStringList{QStringLiteral("cd www")} + sends(allUploadFiles())
             + sends({QStringLiteral("history.htm"), QStringLiteral("records.xml")})},
        {"history and feed only where their templates are", [](Settings &s) { s.History = 1; }, without.path(), {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Fresh settings for each row, so a box ticked in one case can't leak into the next.
        Settings s;
        k.choose(s);
        const QList<UploadStep> plan = UploadSteps(s, k.folder);
        EXPECT_EQ(described(plan), k.steps);
        // The bar counts files sent, not directory changes. With a directory and the points page
        // there are two steps but a length of 1; with a directory alone the length is 0.
        EXPECT_EQ(UploadBarLength(plan), k.steps.size() - (s.Directory == 1 ? 1 : 0));
    }
}

} // namespace
