/*
 * Checks the ranking of members by overall points, highest first, and by overall time, least
 * first, together with the HTML rows written from it. Equal totals share a rank and the next rank
 * skips past them, so two firsts are followed by a third. Most table tests build a run from
 * fixtures, put totals straight into its members, then render one table to text and compare it
 * line by line, one line to a row. The ranking functions are also held against a brute-force count
 * on random values, and the summing of levels into totals has a test of its own.
 */
#include "support/StandingsFixtures.h"

#include "model/ScoreTotals.h"
#include "pages/Ranks.h"
#include "pages/Standings.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {
// Gives the member `points` overall points (all on Agent) and `seconds` on each
// difficulty.
void setTotals(MemberRecord &m, int points, int seconds = 0)
{
    // The explicit cast is needed because braces reject a narrowing int, so points must fit in 16
    // bits.
    m.PointTotals = {std::int16_t(points), 0, 0};
    // The overall time comes to three times `seconds`, which keeps the order of members the same
    // as the order of their `seconds`.
    m.TimeTotals = {seconds, seconds, seconds};
}

QList<Text> table(RunData &run, StandingsTable which, int limit = NoRowLimit)
{
    Text out;
    {
        // The inner block ends the page's life before `out` is split into rows, so nothing the
        // page still does to `out` can come after the reading.
        PageText page(out);
        WriteStandingsTable(run, which, limit, page);
    }
    return outputLines(out);
}

TEST(CompetitionRanks, MatchTheDefinitionWithManyTies)
{
    // A fixed seed gives the same values on every run, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        const int n = 1 + int(rng() % 60);
        // Few distinct values (counted ranks), or values far apart (sorted ranks).
        const bool wide = round % 2;
        std::vector<int> v(n);
        // Narrow rounds draw from -3 to 4, wide ones from -3 to 2099997 in steps of 300000. With
        // only eight possible values, more than eight members are sure to hold a tie.
        for (int &x : v)
            x = int(rng() % 8) * (wide ? 300000 : 1) - 3;
        for (bool higher : {true, false}) {
            const std::vector<int> ranks =
                higher ? competitionRanks(v, std::greater<int>()) : competitionRanks(v, std::less<int>());
            // The definitions: 1 + the number strictly better; rows for r = 1, 2, ...
            // in roster order, up to a limit.
            std::vector<int> expectedOrder;
            for (int i = 0; i < n; ++i) {
                int strictlyBetter = 0;
                // For {5, 5, 2} with higher better, this counts 0, 0 and 2, giving ranks 1, 1 and
                // 3.
                for (int j = 0; j < n; ++j)
                    strictlyBetter += higher ? v[j] > v[i] : v[j] < v[i];
                ASSERT_EQ(ranks[i], 1 + strictlyBetter);
            }
            // The limit applies to the rank, not to the number of rows: ranks {3, 1, 1} with limit
            // 2 give the order {1, 2}, and ranks {1, 1, 1} with limit 1 give all three.
            const int limit = 1 + int(rng() % n);
            for (int r = 1; r <= limit; ++r)
                for (int i = 0; i < n; ++i)
                    if (ranks[i] == r)
                        expectedOrder.push_back(i);
            ASSERT_EQ(rankOrder(ranks, limit), expectedOrder);
        }
    }
}

TEST(Standings, PointsRowsTiesAndRankColours)
{
    RunData run = makeRun({makeMember("Ann", "AN", "red"), makeMember("Bob", "BO", "blue"),
                           makeMember("Cy", "CY", "green"), makeMember("Dee", "DE", "#ff00ff")});
    // With this set, gold and bronze replace the members' own colours at ranks 1 and 3, while Dee
    // at rank 4 keeps hers. The tie for first leaves no rank 2 here.
    run.Params.Rank123 = true;
    setTotals(run.Members[0], 900);
    setTotals(run.Members[1], 1200);
    setTotals(run.Members[2], 1200);
    setTotals(run.Members[3], 50);
    run.Members[2].PointTotals = {1000, 150, 50}; // same overall points, split up

    const QList<Text> rows = table(run, StandingsTable::Points);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], "<tr align=center><td>1</td><td><font color=gold size=5>Bob</td><td>1200</td><td>0</td>"
                       "<td>0</td><td><b>1200</b></td></tr>");
    EXPECT_EQ(rows[1], "<tr align=center><td>1</td><td><font color=gold size=5>Cy</td><td>1000</td><td>150</td>"
                       "<td>50</td><td><b>1200</b></td></tr>");
    EXPECT_EQ(rows[2], "<tr align=center><td>3</td><td><font color=bronze size=3>Ann</td><td>900</td><td>0</td>"
                       "<td>0</td><td><b>900</b></td></tr>");
    EXPECT_EQ(rows[3], "<tr align=center><td>4</td><td><font color=#ff00ff size=3>Dee</td><td>50</td><td>0</td>"
                       "<td>0</td><td><b>50</b></td></tr>");
    // Ranks are indexed by roster position, unlike the rows: Ann is member 0 but stands in the
    // third row.
    EXPECT_EQ(standingsRanks(run, StandingsTable::Points)[0], 3);

    run.Params.Rank123 = false;
    const QList<Text> plain = table(run, StandingsTable::Points);
    // Only the colour goes back to the member's own; size 5 still marks rank 1.
    EXPECT_TRUE(plain[0].contains("<font color=blue size=5>Bob"));
    EXPECT_TRUE(plain[2].contains("<font color=red size=3>Ann"));
    EXPECT_FALSE(plain.join().contains("silver"));
}

TEST(Standings, TimeRowsLeastFirstWithTimeForms)
{
    RunData run =
        makeRun({makeMember("Slow", "SL", "red"), makeMember("Fast", "FA", "blue"), makeMember("Tied", "TI", "gray")});
    run.Params.TableAlign = "left";
    // These add up to 7299 seconds, shown as 2:01:39. A single difficulty turns to the hour form
    // only from 3600 on, so 3599 is 59:59 there, yet 0:59:59 as an overall time.
    run.Members[0].TimeTotals = {3600, 3599, 100};
    run.Members[1].TimeTotals = {1000, 1000, 1599}; // 3599 in all
    run.Members[2].TimeTotals = {1199, 1200, 1200}; // 3599 in all

    const QList<Text> rows = table(run, StandingsTable::Time);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], "<tr align=left><td>1</td><td><font color=blue size=5>Fast</td><td>16:40</td><td>16:40</td>"
                       "<td>26:39</td><td><b>0:59:59</b></td></tr>");
    EXPECT_TRUE(rows[1].startsWith("<tr align=left><td>1</td><td><font color=gray size=5>Tied</td>"));
    EXPECT_EQ(rows[2], "<tr align=left><td>3</td><td><font color=red size=3>Slow</td><td>1:00:00</td><td>59:59</td>"
                       "<td>1:40</td><td><b>2:01:39</b></td></tr>");
}

TEST(Standings, EqualTotalsAllRankOne)
{
    RunData run = makeRun({makeMember("A"), makeMember("B"), makeMember("C")});
    for (const QList<Text> &rows : {table(run, StandingsTable::Points), table(run, StandingsTable::Time)}) {
        ASSERT_EQ(rows.size(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(rows[i].startsWith("<tr align=center><td>1</td><td><font color=white size=5>"
                                           + run.Members[i].Alias + "</td>"));
    }
}

TEST(Standings, RowLimitKeepsEveryTieAtTheLimit)
{
    // 150 members: three far apart in the roster share rank 100, the others have
    // distinct totals, 99 above them and 48 below.
    MemberTable members;
    for (int i = 0; i < 150; ++i)
        members.push_back(makeMember(("M" + std::to_string(i)).c_str()));
    RunData run = makeRun(std::move(members));
    int k = 0;
    for (int i = 0; i < 150; ++i) {
        // Points fall and seconds rise together, so both tables rank alike: k from 0 to 98 gives
        // 1000 to 902 points, the tied three have 901, and the rest start at 701.
        if (i == 20 || i == 99 || i == 140)
            setTotals(run.Members[i], 901, 199);
        else if (k < 99)
            setTotals(run.Members[i], 1000 - k, 100 + k), ++k;
        else
            setTotals(run.Members[i], 800 - k, 300 + k), ++k;
    }

    for (StandingsTable which : {StandingsTable::Points, StandingsTable::Time}) {
        const QList<Text> rows = table(run, which, 100);
        // 99 distinct ranks and the whole tie at rank 100 make 102 rows.
        ASSERT_EQ(rows.size(), 102);
        EXPECT_TRUE(rows[98].startsWith("<tr align=center><td>99</td>"));
        EXPECT_TRUE(rows[99].startsWith("<tr align=center><td>100</td><td><font color=white size=3>M20</td>"));
        EXPECT_TRUE(rows[100].startsWith("<tr align=center><td>100</td><td><font color=white size=3>M99</td>"));
        EXPECT_TRUE(rows[101].startsWith("<tr align=center><td>100</td><td><font color=white size=3>M140</td>"));
        // Member 101 is the first one below the tie, with 99 + 3 members ahead, hence rank 103.
        EXPECT_EQ(standingsRanks(run, which)[101], 103);
        EXPECT_EQ(table(run, which).size(), 150);
    }
}

TEST(Standings, LimitedTableIsTheHeadOfTheFullOne)
{
    // 1000 members, totals with many ties: the best 100 ranks are the full table's
    // first rows, whichever way the rows are gathered.
    MemberTable members;
    for (int i = 0; i < 1000; ++i)
        members.push_back(makeMember(("M" + std::to_string(i)).c_str()));
    RunData run = makeRun(std::move(members));
    // 37 shares no factor with 300, nor 53 with 400, so each point total occurs three or four
    // times and each time two or three times, scattered over the roster.
    for (int i = 0; i < 1000; ++i)
        setTotals(run.Members[i], (i * 37) % 300, (i * 53) % 400);
    for (StandingsTable which : {StandingsTable::Points, StandingsTable::Time}) {
        const QList<Text> all = table(run, which);
        const QList<Text> best = table(run, which, 100);
        ASSERT_EQ(all.size(), 1000);
        ASSERT_GE(best.size(), 100);
        EXPECT_EQ(best, all.mid(0, best.size()));
        // The first row left out must not have rank 100, or a tie would have been cut. A tie that
        // begins at 98 and runs past row 100 is kept whole too.
        EXPECT_FALSE(all[best.size()].startsWith("<tr align=center><td>" + Text::number(100) + "</td>"));
    }
}

TEST(Standings, SumsOfTotals)
{
    RunData run = makeRun({makeMember("A", "AA", "red", 100)});
    // A reference into the run's own table, so the sums written below show through it.
    MemberRecord &m = run.Members[0];
    for (int l = 0; l < LevelCount; ++l) {
        m.Points[0][l] = 100;
        m.Points[2][l] = std::int16_t(l);
    }
    m.Times[1][5] = 3600;     // an N/A penalty counts like any time
    // The sums must replace these values, not add to them: the first is expected as 2100, not
    // 2107.
    m.TimeTotals = {7, 7, 7}; // left by the time finder
    SumPointTotals(run.Members);
    SumTimeTotals(run.Members);
    EXPECT_EQ(m.PointTotals, (PerDifficulty<std::int16_t>{2100, 0, 210}));
    // Each of the 21 levels holds 100 seconds, except the one set to 3600 above, which leaves 20 *
    // 100 + 3600 for the middle difficulty.
    EXPECT_EQ(m.TimeTotals, (PerDifficulty<std::int32_t>{2100, 2000 + 3600, 2100}));
    EXPECT_EQ(overallPoints(m), 2310);
    EXPECT_EQ(overallTime(m), 2100 + 5600 + 2100);
}

TEST(Standings, SingleMemberAndEmptyTable)
{
    RunData run = makeRun({makeMember("Solo")});
    EXPECT_EQ(table(run, StandingsTable::Time).size(), 1);
    EXPECT_EQ(standingsRanks(run, StandingsTable::Time), std::vector<int>{1});
    RunData none = makeRun({});
    EXPECT_TRUE(table(none, StandingsTable::Points).isEmpty());
}
} // namespace
