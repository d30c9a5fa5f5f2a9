/*
 * Builds small runs by hand, scores them with scoreRun where records, marks or totals matter, and
 * compares the rendered front page with expected HTML. The page is rendered from a numbered
 * template, so a test can pick one value by its marker or take a whole block of rows. Markers 1 to
 * 63 hold the records level by level, three difficulties per level; 64 to 67 hold the sums, 68 to
 * 70 the blocks and 71 the date. Times and points go into the run before scoring, while records a
 * test wants to force are written after it or without it.
 */
#include "support/StandingsFixtures.h"

#include "pages/MainPage.h"
#include "pages/PageFormats.h"
#include "pages/Pages.h"

#include <gtest/gtest.h>

namespace {
constexpr int Duel = 20;

// Renders the front page from a template of `markers` lines "<k>=***" (markers 0 to
// markers - 1).
QList<Text> renderMain(RunData &run, int markers = 73)
{
    // Numbering starts at 0, so the k of a line is also its marker number. The default of 73 adds
    // one line, 72, for which the page has no value.
    return outputLines(RenderTemplate(numberedTemplate(markers), 0, MainPageMarkers(run)));
}

// The lines a block marker wrote: from the line after `before` up to the empty line.
QList<Text> blockAfter(const QList<Text> &lines, const Text &before)
{
    // If no line starts with the wanted text, i ends past the list and the second loop does not
    // run, so a missing marker and an empty block both give an empty list.
    qsizetype i = 0;
    while (i < lines.size() && !lines[i].startsWith(before))
        ++i;
    QList<Text> rows;
    for (++i; i < lines.size() && !lines[i].isEmpty(); ++i)
        rows << lines[i];
    return rows;
}

Text lineOf(const QList<Text> &lines, int marker)
{
    // The equals sign belongs to the prefix: without it, marker 6 would also match the lines of 60
    // to 69.
    const Text prefix = Text::number(marker) + '=';
    for (const Text &l : lines)
        if (l.startsWith(prefix))
            return l.mid(prefix.size());
    return "(missing)";
}

// Count may be at most 6, the length of the two arrays. The members share recordTime on Special
// Agent level 3 and tie at 500 elsewhere; Slow comes last, at index count, and holds nothing.
MemberTable holders(int count, std::int16_t recordTime)
{
    MemberTable ms;
    const char *initials[] = {"AA", "BB", "CC", "DD", "EE", "FF"};
    const char *colors[] = {"red", "blue", "green", "lime", "navy", "teal"};
    for (int i = 0; i < count; ++i) {
        ms.push_back(makeMember(("P" + std::to_string(i)).c_str(), initials[i], colors[i], 500));
        ms.back().Times[1][3] = recordTime;
    }
    ms.push_back(makeMember("Slow", "SL", "gray", 900));
    return ms;
}

TEST(MainPage, RecordCellWithFiveAndSixHolders)
{
    // The line break is written straight after the fifth holder, even when no sixth follows.
    RunData five = makeRun(holders(5, 65));
    scoreRun(five);
    EXPECT_EQ(recordCell(five, RecordHolders(five), 1, 3),
              "1:05<br><font size=2><font color=red>AA<font color=blue>BB"
              "<font color=green>CC<font color=lime>DD<font color=navy>EE<br>");
    RunData six = makeRun(holders(6, 65));
    scoreRun(six);
    EXPECT_EQ(recordCell(six, RecordHolders(six), 1, 3),
              "1:05<br><font size=2><font color=red>AA<font color=blue>BB"
              "<font color=green>CC<font color=lime>DD<font color=navy>EE<br>"
              "<font color=teal>FF");
    EXPECT_TRUE(six.Members[5].HoldsListedRecord); // scoring marks the holders
    EXPECT_FALSE(six.Members[6].HoldsListedRecord);
}

TEST(MainPage, MarkersInTemplateOrder)
{
    RunData run = makeRun(holders(2, 65));
    scoreRun(run);
    // Written after scoring, since it must differ from the members' 500 there.
    run.WorldRecords[0][0] = 59; // a record nobody holds: a cell without initials
    const QList<Text> lines = renderMain(run);
    EXPECT_EQ(lineOf(lines, 0), "3");
    EXPECT_EQ(lineOf(lines, 1), "0:59<br><font size=2>");
    // Marker 11: level 3 on Special Agent; marker 60: level 19 on Perfect Agent.
    EXPECT_EQ(lineOf(lines, 11), "1:05<br><font size=2><font color=red>AA<font color=blue>BB");
    EXPECT_EQ(lineOf(lines, 60), "8:20<br><font size=2><font color=red>AA<font color=blue>BB");
    EXPECT_EQ(lineOf(lines, 71), "Tuesday, March 5, 2024 at 3:07 PM");
    EXPECT_EQ(lines.last(), "72=***"); // 72 and later are left as they are
}

TEST(MainPage, SumsInMinuteFormAndTimeText)
{
    RunData run = makeRun({});
    for (auto &perLevel : run.WorldRecords)
        perLevel.fill(57);
    // Agent sums to 20 * 215 + 220 = 4520 s and each other difficulty to 21 * 57 = 1197 s. The
    // sums per difficulty keep counting minutes past the hour, 75:20, while the total of 6914 s
    // turns into 1:55:14.
    run.WorldRecords[0].fill(215);
    run.WorldRecords[0][20] = 220; // Agent: 4520 s
    const QList<Text> lines = renderMain(run);
    EXPECT_EQ(lineOf(lines, 64), "75:20");
    EXPECT_EQ(lineOf(lines, 65), "19:57");
    EXPECT_EQ(lineOf(lines, 66), "19:57");
    EXPECT_EQ(lineOf(lines, 67), "1:55:14");

    for (auto &perLevel : run.WorldRecords)
        perLevel.fill(57);
    run.WorldRecords[2][20] = 57 + 8; // 63 * 57 + 8 = 3599
    EXPECT_EQ(lineOf(renderMain(run), 67), "59:59");
    // One second more makes 3600, the first total written with hours.
    run.WorldRecords[2][20] += 1;
    EXPECT_EQ(lineOf(renderMain(run), 67), "1:00:00");
}

TEST(MainPage, TheDuelOnAgentAndSpecialAgentCountsWithoutMarking)
{
    // Cy holds every record of levels 0-19 and The Duel on Perfect Agent; Ann and Bob
    // hold only The Duel on Agent or Special Agent.
    RunData run = makeRun({makeMember("Ann", "AN", "red", 500), makeMember("Bob", "BO", "blue", 500),
                           makeMember("Cy", "CY", "lime", 499)});
    // Cy's 499 beats the others' 500 on levels 0 to 19, and his 450 wins The Duel on Perfect
    // Agent. His 500 on the other two loses to 30 and 40, whose cells show a head count in place
    // of initials.
    for (int d = 0; d < 3; ++d)
        run.Members[2].Times[d][Duel] = d == 2 ? 450 : 500;
    run.Members[0].Times[0][Duel] = 30;
    run.Members[1].Times[0][Duel] = 30;
    run.Members[1].Times[1][Duel] = 40;
    scoreRun(run);

    const QList<Text> lines = renderMain(run);
    EXPECT_EQ(lineOf(lines, 61), "0:30<br><font size=2>(2 people)");
    EXPECT_EQ(lineOf(lines, 62), "0:40<br><font size=2>(1 people)");
    EXPECT_EQ(lineOf(lines, 63), "7:30<br><font size=2><font color=lime>CY");
    EXPECT_FALSE(run.Members[0].HoldsListedRecord);
    EXPECT_FALSE(run.Members[1].HoldsListedRecord);
    EXPECT_EQ(blockAfter(lines, "67="), QList<Text>{"<tr><td><font size=2><font color=lime>CY</font> - Cy</td></tr>"});
}

TEST(MainPage, PenaltyEverywhereMarksEveryone)
{
    RunData run = makeRun({makeMember("Ann", "AN", "red", 3600), makeMember("Bob", "BO", "blue", 3600)});
    scoreRun(run);
    const QList<Text> lines = renderMain(run);
    // A record cell stays in minutes at exactly one hour, as do the sums: 21 * 3600 s is 1260:00.
    // Only the grand total uses hours.
    EXPECT_EQ(lineOf(lines, 5), "60:00<br><font size=2><font color=red>AN<font color=blue>BO");
    EXPECT_EQ(lineOf(lines, 64), "1260:00");
    EXPECT_EQ(lineOf(lines, 67), "63:00:00");
    EXPECT_EQ(blockAfter(lines, "67=").size(), 1);
}

TEST(MainPage, RecordHolderTableInGroupsOfFour)
{
    MemberTable ms;
    for (int i = 0; i < 10; ++i)
        ms.push_back(makeMember(("M" + std::to_string(i)).c_str(), "I", "red", 500));
    RunData run = makeRun(std::move(ms));
    // M0 to M8 share the 63 records; M9 holds none.
    for (int k = 0; k < 63; ++k)
        run.Members[k % 9].Times[k % 3][k / 3] = 100;
    scoreRun(run);
    const QList<Text> rows = blockAfter(renderMain(run), "67=");
    ASSERT_EQ(rows.size(), 3);
    auto cell = [](int i) { return "<td><font size=2><font color=red>I</font> - M" + Text::number(i) + "</td>"; };
    EXPECT_EQ(rows[0], "<tr>" + cell(0) + cell(1) + cell(2) + cell(3) + "</tr>");
    EXPECT_EQ(rows[1], "<tr>" + cell(4) + cell(5) + cell(6) + cell(7) + "</tr>");
    EXPECT_EQ(rows[2], "<tr>" + cell(8) + "</tr>");

    RunData none = makeRun({});
    scoreRun(none);
    EXPECT_TRUE(blockAfter(renderMain(none), "67=").isEmpty());
}

TEST(MainPage, TablesShowTheTotalsScoringSummed)
{
    RunData run = makeRun({makeMember("Ann", "AN", "red", 100), makeMember("Bob", "BO", "blue", 120)});
    // Scoring sums the points it finds and does not award any, which is why Bob's row shows 0.
    for (auto &perLevel : run.Members[0].Points)
        perLevel.fill(10);
    // Stale values that scoring must replace, not add to: Bob ends at 21 * 120 = 2520.
    for (auto &m : run.Members)
        m.TimeTotals = {1, 2, 3}; // as the time finder left them
    scoreRun(run);
    EXPECT_EQ(run.Members[0].PointTotals, (PerDifficulty<std::int16_t>{210, 210, 210}));
    EXPECT_EQ(run.Members[1].TimeTotals, (PerDifficulty<std::int32_t>{2520, 2520, 2520}));

    const QList<Text> lines = renderMain(run);
    const QList<Text> points = blockAfter(lines, "67=");
    // The record-holder block, then the points table, then the time table.
    qsizetype at = lines.indexOf(points.last()) + 2;
    ASSERT_EQ(lines[at], "<tr align=center><td>1</td><td><font color=red size=5>Ann</td><td>210</td><td>210</td>"
                         "<td>210</td><td><b>630</b></td></tr>");
    EXPECT_EQ(lines[at + 1], "<tr align=center><td>2</td><td><font color=blue size=3>Bob</td><td>0</td><td>0</td>"
                             "<td>0</td><td><b>0</b></td></tr>");
    EXPECT_EQ(lines[at + 3], "<tr align=center><td>1</td><td><font color=red size=5>Ann</td><td>35:00</td>"
                             "<td>35:00</td><td>35:00</td><td><b>1:45:00</b></td></tr>");

    // The page reads the run and writes nothing into it: built again, or from a
    // template cut short first, it is the same page.
    const RunData before = run;
    // Markers 0 to 67 only, so this page ends before any of the three blocks is asked for.
    renderMain(run, 68);
    EXPECT_EQ(renderMain(run), lines);
    EXPECT_EQ(run.Members[0].PointTotals, before.Members[0].PointTotals);
    EXPECT_EQ(run.Members[1].TimeTotals, before.Members[1].TimeTotals);
}
} // namespace
