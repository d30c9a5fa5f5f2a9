#include "support/StandingsFixtures.h"

#include "pages/Pages.h"

#include <gtest/gtest.h>

namespace {
// A three-marker tavro2 template around a fourth, unhandled marker.
const Text FullTemplate = "<h1>Points</h1>\r\n***\r\n<h1>Time</h1>\r\n***\r\nUpdated ***\r\n***\r\n";

// 150 members, their points falling and their times rising with the roster number,
// every tenth tied with the one before.
RunData bigRun(int count)
{
    MemberTable ms;
    for (int i = 0; i < count; ++i) {
        ms.push_back(makeMember(("M" + std::to_string(i)).c_str(), "I", "red", std::int16_t(100 + i - (i % 10 == 9))));
        ms.back().Points[0].fill(std::int16_t(count - i + (i % 10 == 9)));
    }
    RunData run = makeRun(std::move(ms));
    scoreRun(run);
    return run;
}

QList<Text> rowsBetween(const QList<Text> &lines, const Text &from, const Text &to)
{
    const qsizetype a = lines.indexOf(from), b = lines.indexOf(to, a + 1);
    return lines.mid(a + 1, b - a - 2); // without the empty line after the rows
}

TEST(FullRankings, EveryMemberInRankOrderFromTheFrontPageTotals)
{
    RunData run = bigRun(150);
    const QList<Text> front = outputLines(RenderTemplate(numberedTemplate(72), 0, MainPageMarkers(run)));
    const QList<Text> lines = outputLines(RenderTemplate(FullTemplate, 1, FullRankingsMarkers(run)));

    const QList<Text> points = rowsBetween(lines, "<h1>Points</h1>", "<h1>Time</h1>");
    const QList<Text> times = rowsBetween(lines, "<h1>Time</h1>", "Updated Tuesday, March 5, 2024 at 3:07 PM");
    ASSERT_EQ(points.size(), 150);
    ASSERT_EQ(times.size(), 150);
    EXPECT_EQ(lines.last(), "***");
    // M8 and M9 tie at rank 9, M10 is 11th; the tie keeps roster order.
    EXPECT_TRUE(points[8].startsWith("<tr align=center><td>9</td><td><font color=red size=3>M8</td>"));
    EXPECT_TRUE(points[9].startsWith("<tr align=center><td>9</td><td><font color=red size=3>M9</td>"));
    EXPECT_TRUE(points[10].startsWith("<tr align=center><td>11</td><td><font color=red size=3>M10</td>"));
    EXPECT_TRUE(times[9].startsWith("<tr align=center><td>9</td><td><font color=red size=3>M9</td>"));
    EXPECT_TRUE(
        times[149].startsWith("<tr align=center><td>149</td><td><font color=red size=3>M149</td>")); // tied with M148

    // Ranks 1 to 100 are the front page's rows.
    const qsizetype firstPointRow = front.indexOf(points[0]);
    ASSERT_GE(firstPointRow, 0);
    EXPECT_EQ(front.mid(firstPointRow, 100), points.mid(0, 100));
    EXPECT_NE(front.mid(firstPointRow, 101).last(), points[100]);
}

TEST(FullRankings, TheSameAloneAfterAFrontPageCutShortAndAgain)
{
    // Scoring sums the totals, so neither the front page's template nor the order of
    // the pages changes them (a front page without its tables once left zeros here).
    RunData run = bigRun(5);
    const Text alone = RenderTemplate(FullTemplate, 1, FullRankingsMarkers(run));
    RenderTemplate(numberedTemplate(68), 0, MainPageMarkers(run)); // markers 0 to 67
    EXPECT_EQ(RenderTemplate(FullTemplate, 1, FullRankingsMarkers(run)), alone);
    EXPECT_EQ(RenderTemplate(FullTemplate, 1, FullRankingsMarkers(run)), alone);
    const QList<Text> points = rowsBetween(outputLines(alone), "<h1>Points</h1>", "<h1>Time</h1>");
    ASSERT_EQ(points.size(), 5);
    EXPECT_EQ(points[0], "<tr align=center><td>1</td><td><font color=red size=5>M0</td><td>105</td><td>0</td>"
                         "<td>0</td><td><b>105</b></td></tr>");
}
} // namespace
