// Stage pages: the top-ten list with ties, the three-column table and the page itself.
#include "pages/Pages.h"
#include "pages/StagePages.h"

#include <gtest/gtest.h>

namespace {

// Sets only what the stage pages print about a member; times and points are filled in by each
// test.
MemberRecord member(const char *alias, const char *color)
{
    MemberRecord m;
    m.Alias = alias;
    m.Color = color;
    return m;
}

// The penalty is a parameter because a time equal to it is shown as N/A.
RunData stageRun(int penalty = 600)
{
    RunData run;
    run.Params.PointColor = "yellow";
    run.Params.PointMax = 300;
    run.Params.PenaltySeconds = std::int16_t(penalty);
    run.Params.TableAlign = "center";
    run.RunDate = "Tuesday, March 5, 2024";
    run.RunTime = "3:07 PM";
    return run;
}

// The alias of each top-ten line ("<font color=c>Alias</font> - ...").
QList<Text> aliases(const QList<Text> &rows)
{
    QList<Text> out;
    for (const Text &row : rows) {
        // The alias runs from the end of the opening font tag to the first closing one; the points
        // after it have a font tag of their own.
        const qsizetype start = row.indexOf('>') + 1;
        out.append(row.mid(start, row.indexOf("</font>") - start));
    }
    return out;
}

} // namespace

TEST(StageTopTen, EqualLevelPointsShareARankAndKeepRosterOrder)
{
    RunData run = stageRun();
    const int level = 3;
    run.Members = {member("Ann", "red"), member("Bob", "lime"), member("Cy", "blue")};
    // The list adds up a level's points over the three difficulties: Ann and Cy reach 900, Bob 300
    // + 300 + 250 = 850.
    run.Members[0].Points[0][level] = run.Members[0].Points[1][level] = run.Members[0].Points[2][level] = 300;
    run.Members[1].Points[0][level] = 300;
    run.Members[1].Points[1][level] = 300;
    run.Members[1].Points[2][level] = 250;
    run.Members[2].Points[0][level] = run.Members[2].Points[1][level] = run.Members[2].Points[2][level] = 300;
    QList<Text> rows;
    writeStageTopTen(run, level, rows);
    EXPECT_EQ(rows, (QList<Text>{
                        "<font color=red>Ann</font> - <font color=yellow>900</font> points<br>",
                        "<font color=blue>Cy</font> - <font color=yellow>900</font> points<br>",
                        "<font color=lime>Bob</font> - <font color=yellow>850</font> points<br>",
                    }));
    // Ranks are given by roster position, not in listed order. Two members are ahead of Bob, so he
    // is third and no one is second.
    EXPECT_EQ(stageTopRanks(run, level), (std::vector<int>{1, 3, 1}));
}

TEST(StageTopTen, EveryoneRankedTenOrBetterIsListed)
{
    // Nine members ranked 1 to 9, three sharing rank 10 spread over the roster, and
    // two behind them.
    RunData run = stageRun();
    // The three members with 50 have nine ahead of them and share rank 10, so the list grows to
    // twelve lines. It is cut by rank, not by number of lines.
    const int points[] = {50, 99, 98, 97, 96, 95, 94, 93, 92, 91, 50, 40, 50, 10};
    for (int i = 0; i < 14; ++i) {
        run.Members.push_back(member(QByteArray("m" + Text::number(i)).constData(), "white"));
        // Points on a single difficulty are enough to order the members.
        run.Members.back().Points[1][0] = std::int16_t(points[i]);
    }
    QList<Text> rows;
    writeStageTopTen(run, 0, rows);
    EXPECT_EQ(aliases(rows), (QList<Text>{"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "m0", "m10", "m12"}));
    // Member m11, with 40 points, has twelve ahead: the nine leaders and the three who share rank
    // 10.
    EXPECT_EQ(stageTopRanks(run, 0)[11], 13);
}

TEST(StageTable, EachColumnHoldsThePlacesOfItsDifficulty)
{
    RunData run = stageRun(600);
    const int l = 5;
    run.Members = {member("A", "red"), member("B", "blue"), member("C", "lime")};
    // One row per member, one column per difficulty. A's 600 equals the penalty and reads N/A,
    // while 3700 and 3800 lie above it and are still shown as times: only an equal time counts as
    // the penalty.
    const int times[3][3] = {{75, 600, 3700}, {60, 500, 3700}, {75, 550, 3800}};
    const int points[3][3] = {{297, 0, 300}, {300, 300, 300}, {297, 297, 297}};
    for (int i = 0; i < 3; ++i)
        for (int d = 0; d < 3; ++d) {
            run.Members[i].Times[d][l] = std::int16_t(times[i][d]);
            run.Members[i].Points[d][l] = std::int16_t(points[i][d]);
        }
    QList<Text> rows;
    writeStageTable(run, l, rows);
    // Agent: B, then A and C tied (roster order). Special Agent: B, C, A (N/A).
    // Perfect Agent: A and B tied on the record, both in size 5, then C.
    EXPECT_EQ(rows, (QList<Text>{
                        "<tr align=center>"
                        "<td><font size=5 color=blue>B</td><td>1:00 / <font color=yellow>300</td>"
                        "<td><font size=5 color=blue>B</td><td>8:20 / <font color=yellow>300</td>"
                        "<td><font size=5 color=red>A</td><td>1:01:40 / <font color=yellow>300</td></tr>",
                        "<tr align=center>"
                        "<td><font size=3 color=red>A</td><td>1:15 / <font color=yellow>297</td>"
                        "<td><font size=3 color=lime>C</td><td>9:10 / <font color=yellow>297</td>"
                        "<td><font size=5 color=blue>B</td><td>1:01:40 / <font color=yellow>300</td></tr>",
                        "<tr align=center>"
                        "<td><font size=3 color=lime>C</td><td>1:15 / <font color=yellow>297</td>"
                        "<td><font size=3 color=red>A</td><td>N/A / <font color=yellow>0</td>"
                        "<td><font size=3 color=lime>C</td><td>1:03:20 / <font color=yellow>297</td></tr>",
                    }));
    // Per difficulty, the ranks of A, B and C.
    EXPECT_EQ(stageTimeRanks(run, l),
              (PerDifficulty<std::vector<int>>{std::vector<int>{2, 1, 2}, {3, 1, 2}, {1, 1, 3}}));
}

TEST(StageTable, AnHourPenaltyReadsNotAvailableNotAsAnHour)
{
    RunData run = stageRun(3600);
    run.Members = {member("Solo", "white")};
    // One second to either side of the penalty is an ordinary time, 59:59 and 1:00:01. The points
    // are printed as stored, even beside N/A.
    run.Members[0].Times[0][0] = 3600;
    run.Members[0].Times[1][0] = 3599;
    run.Members[0].Times[2][0] = 3601;
    run.Members[0].Points[0][0] = run.Members[0].Points[1][0] = run.Members[0].Points[2][0] = 300;
    QList<Text> rows;
    writeStageTable(run, 0, rows);
    EXPECT_EQ(rows, (QList<Text>{
                        "<tr align=center>"
                        "<td><font size=5 color=white>Solo</td><td>N/A / <font color=yellow>300</td>"
                        "<td><font size=5 color=white>Solo</td><td>59:59 / <font color=yellow>300</td>"
                        "<td><font size=5 color=white>Solo</td><td>1:00:01 / <font color=yellow>300</td></tr>",
                    }));
}

TEST(StagePage, FillsTheTemplateOfTheLastLevel)
{
    RunData run = stageRun();
    run.Members = {member("Solo", "white")};
    for (int d = 0; d < 3; ++d) {
        // A different time on each difficulty, 0:30, 0:31 and 0:32, shows that the columns come
        // out in order.
        run.Members[0].Times[d][20] = std::int16_t(30 + d);
        run.Members[0].Points[d][20] = 300;
    }
    // Markers 1 and 2 are both the level name, 3 is the top-ten list, 4 the table and 5 the date.
    // The two blocks replace their whole lines, the p and table tags included, and each ends with
    // an empty line. The sixth marker has no value and stays, and the last line gains the CR LF it
    // lacks here.
    const Text templ = "<title>***</title>\r\n"
                       "<h1>***</h1><h2>***</h2>\r\n" // two markers on a line: one number
                       "<p>***</p>\r\n"
                       "<table>***</table>\r\n"
                       "<i>Updated ***</i>\r\n"
                       "*** stays";
    EXPECT_EQ(RenderTemplate(templ, 1, StagePageMarkers(run, 20)),
              "<title>The Duel</title>\r\n"
              "<h1>The Duel</h1><h2>The Duel</h2>\r\n"
              "<font color=white>Solo</font> - <font color=yellow>900</font> points<br>\r\n"
              "\r\n"
              "<tr align=center><td><font size=5 color=white>Solo</td><td>0:30 / <font color=yellow>300</td>"
              "<td><font size=5 color=white>Solo</td><td>0:31 / <font color=yellow>300</td>"
              "<td><font size=5 color=white>Solo</td><td>0:32 / <font color=yellow>300</td></tr>\r\n"
              "\r\n"
              "<i>Updated Tuesday, March 5, 2024 at 3:07 PM</i>\r\n"
              "*** stays\r\n");
    // A template may use fewer markers than the page offers; the values left over are not written.
    EXPECT_EQ(RenderTemplate("***\r\n", 1, StagePageMarkers(run, 0)), "dataDyne Central - Defection\r\n");
}
