// Leaders page: records, untied records, the two rank rules and the five-best tables.
#include "model/ScoreTotals.h"
#include "pages/LeadersPage.h"
#include "pages/Pages.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {

using Pair = std::pair<int, int>; // (difficulty, level)

// Gives the member 300 points at each listed pair. That equals PointMax in leadersRun, which is
// what makes the score a record. Nothing is counted here, so CountRecords has to run before ranks
// or pages are asked for.
MemberRecord holder(const char *alias, const char *color, std::initializer_list<Pair> records)
{
    MemberRecord m;
    m.Alias = alias;
    m.Color = color;
    for (auto [d, l] : records)
        m.Points[d][l] = 300;
    return m;
}

// The roster is left empty for each test to fill. The alignment, date and time set here reappear
// in the expected rows and in the date line.
RunData leadersRun()
{
    RunData run;
    run.Params.PointMax = 300;
    run.Params.TableAlign = "left";
    run.RunDate = "Friday, January 3, 2025";
    run.RunTime = "11:45 AM";
    return run;
}

// Five of the six markers get a value: the overall table, one table for each of the three
// difficulties, and the date. The last stays as *** and shows that surplus markers are left alone.
// The first marker has a line to itself, so the table tags around it survive.
const Text FiveMarkers = "<table>\r\n***\r\n</table>\r\n***\r\n***\r\n***\r\n<p>***</p>\r\n***";

} // namespace

TEST(LeadersPage, RanksByRecordsThenUntiedRecords)
{
    RunData run = leadersRun();
    // On Perfect Agent, X alone holds levels 0 and 1, Y alone level 5 and Z alone level 8. Levels
    // 2, 3, 4, 6 and 7 are shared, which gives the untied counts 2, 1 and 1.
    run.Members = {
        // 5 records, 2 untied.
        holder("X", "red", {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}}),
        // 5 records, 1 untied each.
        holder("Y", "lime", {{2, 2}, {2, 4}, {2, 5}, {2, 6}, {2, 7}}),
        holder("Z", "aqua", {{2, 3}, {2, 4}, {2, 6}, {2, 7}, {2, 8}}),
        // 1 record, tied with Q.
        holder("W", "white", {{0, 9}}),
        // Only The Duel on Agent, untied: not listed, yet ranks W and Q a place lower.
        holder("V", "gray", {{0, 20}}),
        holder("Q", "pink", {{0, 9}}),
        holder("R", "olive", {}),
    };
    CountRecords(run);
    CountRecords(run); // counting twice must not count twice
    const Text page = RenderTemplate(FiveMarkers, 1, LeadersPageMarkers(run));
    // W's overall rank is 1, plus 3 for X, Y and Z with more records, plus 1 for V, which has the
    // same count but more untied: 5. Q gets the same sum. Rank 1 is written in font size 5, lower
    // ranks in size 3.
    EXPECT_EQ(
        page,
        "<table>\r\n"
        "<tr align=left><td>1</td><td><font size=5 color=red>X</td><td>0 (0)</td><td>0 (0)</td><td>5 (2)</td><td><b>5 records (2 untied)</b></td></tr>\r\n"
        "<tr align=left><td>2</td><td><font size=3 color=lime>Y</td><td>0 (0)</td><td>0 (0)</td><td>5 (1)</td><td><b>5 records (1 untied)</b></td></tr>\r\n"
        "<tr align=left><td>2</td><td><font size=3 color=aqua>Z</td><td>0 (0)</td><td>0 (0)</td><td>5 (1)</td><td><b>5 records (1 untied)</b></td></tr>\r\n"
        "<tr align=left><td>5</td><td><font size=3 color=white>W</td><td>1 (0)</td><td>0 (0)</td><td>0 (0)</td><td><b>1 record (0 untied)</b></td></tr>\r\n"
        "<tr align=left><td>5</td><td><font size=3 color=pink>Q</td><td>1 (0)</td><td>0 (0)</td><td>0 (0)</td><td><b>1 record (0 untied)</b></td></tr>\r\n"
        "\r\n"
        "</table>\r\n"
        // Agent: V's Duel record is untied; everyone without a record shares rank 4.
        "<tr align=left><td>1</td><td><font size=5 color=gray>V</td><td>1 record (1 untied)</td></tr>\r\n"
        "<tr align=left><td>2</td><td><font size=3 color=white>W</td><td>1 record (0 untied)</td></tr>\r\n"
        "<tr align=left><td>2</td><td><font size=3 color=pink>Q</td><td>1 record (0 untied)</td></tr>\r\n"
        "<tr align=left><td>4</td><td><font size=3 color=red>X</td><td>0 records (0 untied)</td></tr>\r\n"
        "<tr align=left><td>4</td><td><font size=3 color=lime>Y</td><td>0 records (0 untied)</td></tr>\r\n"
        "<tr align=left><td>4</td><td><font size=3 color=aqua>Z</td><td>0 records (0 untied)</td></tr>\r\n"
        "<tr align=left><td>4</td><td><font size=3 color=olive>R</td><td>0 records (0 untied)</td></tr>\r\n"
        "\r\n"
        // Special Agent: nobody holds one, so all share rank 1.
        "<tr align=left><td>1</td><td><font size=5 color=red>X</td><td>0 records (0 untied)</td></tr>\r\n"
        "<tr align=left><td>1</td><td><font size=5 color=lime>Y</td><td>0 records (0 untied)</td></tr>\r\n"
        "<tr align=left><td>1</td><td><font size=5 color=aqua>Z</td><td>0 records (0 untied)</td></tr>\r\n"
        "<tr align=left><td>1</td><td><font size=5 color=white>W</td><td>0 records (0 untied)</td></tr>\r\n"
        "<tr align=left><td>1</td><td><font size=5 color=gray>V</td><td>0 records (0 untied)</td></tr>\r\n"
        "<tr align=left><td>1</td><td><font size=5 color=pink>Q</td><td>0 records (0 untied)</td></tr>\r\n"
        "<tr align=left><td>1</td><td><font size=5 color=olive>R</td><td>0 records (0 untied)</td></tr>\r\n"
        "\r\n"
        // Perfect Agent: three holders, everyone else listed at rank 4.
        "<tr align=left><td>1</td><td><font size=5 color=red>X</td><td>5 records (2 untied)</td></tr>\r\n"
        "<tr align=left><td>2</td><td><font size=3 color=lime>Y</td><td>5 records (1 untied)</td></tr>\r\n"
        "<tr align=left><td>2</td><td><font size=3 color=aqua>Z</td><td>5 records (1 untied)</td></tr>\r\n"
        "<tr align=left><td>4</td><td><font size=3 color=white>W</td><td>0 records (0 untied)</td></tr>\r\n"
        "<tr align=left><td>4</td><td><font size=3 color=gray>V</td><td>0 records (0 untied)</td></tr>\r\n"
        "<tr align=left><td>4</td><td><font size=3 color=pink>Q</td><td>0 records (0 untied)</td></tr>\r\n"
        "<tr align=left><td>4</td><td><font size=3 color=olive>R</td><td>0 records (0 untied)</td></tr>\r\n"
        "\r\n"
        "<p>Friday, January 3, 2025 at 11:45 AM</p>\r\n"
        "***\r\n");
    // V is at roster index 4. Three members hold Perfect Agent records, so V and the others
    // without one share rank 4.
    EXPECT_EQ(leadersDifficultyRanks(run, 2)[4], 4);
    EXPECT_EQ(leadersOverallRanks(run)[4], -1); // V holds only The Duel on Agent
}

TEST(LeadersPage, CountsRecordsPerDifficultyAndTheDuelApart)
{
    RunData run = leadersRun();
    // The only shared record is level 1 on Special Agent, held by Four and Tie.
    run.Members = {
        holder("Duel", "red", {{0, 20}, {1, 20}}),
        holder("Four", "blue", {{0, 1}, {1, 1}, {1, 2}, {2, 20}}),
        holder("Tie", "lime", {{1, 1}}),
    };
    CountRecords(run);
    const MemberRecord &duel = run.Members[0];
    // Level index 20 on the first two difficulties adds to the counts but does not set HasRecord,
    // so a member can have two records and still be left out of the overall table.
    EXPECT_FALSE(duel.HasRecord);
    EXPECT_EQ(duel.RecordCount, 2);
    EXPECT_EQ(duel.UntiedByDifficulty, (PerDifficulty<std::int16_t>{1, 1, 0}));
    const MemberRecord &four = run.Members[1];
    EXPECT_TRUE(four.HasRecord); // The Duel on Perfect Agent lists its holder
    EXPECT_EQ(four.RecordsByDifficulty, (PerDifficulty<std::int16_t>{1, 2, 1}));
    // Four loses one untied record to the tie on Special Agent: 1 + 1 + 1 = 3 of its 4 records
    // remain.
    EXPECT_EQ(four.UntiedCount, 3);

    QList<Text> rows;
    writeLeadersOverall(run, rows);
    // Duel's two records exceed Tie's one, yet Tie is second and not third: a higher count pushes
    // others down only if its holder is listed. An unlisted member matters only at an equal count,
    // as V does in the test above.
    EXPECT_EQ(
        rows,
        (QList<Text>{
            "<tr align=left><td>1</td><td><font size=5 color=blue>Four</td><td>1 (1)</td><td>2 (1)</td><td>1 (1)</td><td><b>4 records (3 untied)</b></td></tr>",
            "<tr align=left><td>2</td><td><font size=3 color=lime>Tie</td><td>0 (0)</td><td>1 (0)</td><td>0 (0)</td><td><b>1 record (0 untied)</b></td></tr>",
        }));
    EXPECT_EQ(leadersOverallRanks(run)[0], -1);

    rows.clear();
    writeLeadersDifficulty(run, 0, rows);
    // Four's one Agent record reads " record (" here, his four " records (" above.
    EXPECT_EQ(rows,
              (QList<Text>{
                  "<tr align=left><td>1</td><td><font size=5 color=red>Duel</td><td>1 record (1 untied)</td></tr>",
                  "<tr align=left><td>1</td><td><font size=5 color=blue>Four</td><td>1 record (1 untied)</td></tr>",
                  "<tr align=left><td>3</td><td><font size=3 color=lime>Tie</td><td>0 records (0 untied)</td></tr>",
              }));
}

TEST(LeadersPage, TablesLeaveOutWhomTheRulesLeaveOut)
{
    RunData run = leadersRun();
    // Six share the one Agent record; the seventh ranks 7 and is not listed. Only The
    // Duel on Agent and Special Agent is held, so the overall table stays empty.
    for (const char *alias : {"a", "b", "c", "d", "e", "f"})
        run.Members.push_back(holder(alias, "white", {{0, 20}}));
    run.Members.push_back(holder("g", "white", {{1, 20}}));
    CountRecords(run);
    QList<Text> rows;
    writeLeadersOverall(run, rows);
    // Nobody here has HasRecord set, so there are no rows at all, not even a placeholder.
    EXPECT_TRUE(rows.isEmpty());
    writeLeadersDifficulty(run, 0, rows);
    // The limit applies to the rank and not to the number of rows, so all six members tied at rank
    // 1 appear.
    ASSERT_EQ(rows.size(), 6);
    for (const Text &row : rows)
        EXPECT_TRUE(row.startsWith("<tr align=left><td>1</td><td><font size=5 ")) << row.constData();
    // Six holders are ahead of "g", whose only record is on another difficulty: 1 + 6 = 7.
    EXPECT_EQ(leadersDifficultyRanks(run, 0)[6], 7);
}

TEST(LeadersPage, RanksMatchTheirDefinitionsOnARandomRoster)
{
    // Records drawn from a few pairs, so that counts tie often.
    RunData run = leadersRun();
    // The fixed seed gives the same roster on each run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition, and the shift drops the low bits, which repeat after short
    // periods in such a generator.
    std::uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < 300; ++i) {
        MemberRecord m = holder("m", "white", {});
        // Draws 0 to 5 records. The same pair may be drawn twice, which leaves the member with
        // fewer records than draws.
        for (int k = int(next() % 6); k > 0; --k) {
            const int d = int(next() % 3);
            // About a quarter of the draws go to level 20 and the rest to levels 0 to 4. With
            // three difficulties that makes only 18 pairs for 300 members, so members with and
            // without HasRecord and many equal counts occur.
            const int l = next() % 4 == 0 ? 20 : int(next() % 5);
            m.Points[d][l] = 300;
        }
        run.Members.push_back(m);
    }
    CountRecords(run);
    const MemberTable &ms = run.Members;
    const std::vector<int> overall = leadersOverallRanks(run);
    // Works out each rank directly from its definition by comparing every member with every other,
    // and so serves as an independent check on the ranking functions.
    for (size_t i = 0; i < ms.size(); ++i) {
        const MemberRecord &m = ms[i];
        // Members without HasRecord keep -1, the value the overall ranking gives to those it does
        // not list.
        int rank = -1;
        if (m.HasRecord) {
            rank = 1;
            for (const MemberRecord &o : ms) {
                // Each comparison adds 0 or 1, so the rank ends as one more than the number of
                // members ahead.
                rank += o.HasRecord && o.RecordCount > m.RecordCount;
                // HasRecord is deliberately not tested here: an unlisted member with the same
                // count and more untied records still lowers the rank. Adding the test would break
                // the match with the expected rank 5 of W and Q in the first test.
                rank += &o != &m && o.RecordCount == m.RecordCount && o.UntiedCount > m.UntiedCount;
            }
        }
        EXPECT_EQ(overall[i], rank);
    }
    for (int d = 0; d < 3; ++d) {
        const std::vector<int> ranks = leadersDifficultyRanks(run, d);
        for (size_t i = 0; i < ms.size(); ++i) {
            const MemberRecord &m = ms[i];
            // Within a difficulty everybody is ranked, with or without a record, and level 20
            // counts like any other level. Hence there is no -1 and no HasRecord here.
            int rank = 1;
            for (const MemberRecord &o : ms) {
                rank += o.RecordsByDifficulty[d] > m.RecordsByDifficulty[d];
                rank += o.RecordsByDifficulty[d] == m.RecordsByDifficulty[d]
                        && o.UntiedByDifficulty[d] > m.UntiedByDifficulty[d];
            }
            EXPECT_EQ(ranks[i], rank);
        }
    }
}
