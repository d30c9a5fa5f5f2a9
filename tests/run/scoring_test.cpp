// Run parameters, forced times, world records and points.
#include "files/LineFile.h"
#include "files/Workspace.h"
#include "run/RunParameters.h"
#include "run/Scoring.h"
#include "support/ScriptedServices.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

// Differs from the 100 that member() fills in, so a cell set by "N/A" can be told from an
// untouched one.
constexpr std::int16_t Penalty = 1200;

// Fills the whole table with one time, so a single changed cell stands out and two tables can be
// compared as a whole.
MemberRecord member(const Text &alias, std::int16_t time = 100)
{
    MemberRecord m;
    m.Alias = alias;
    for (auto &row : m.Times)
        row.fill(time);
    return m;
}

// times.dat records as the Forced Times tab writes them.
Text record(const Text &alias, const Text &level, const Text &difficulty, const Text &time)
{
    // A record is four lines closed by an empty one. Level and difficulty are passed as text, so
    // callers can add spaces, fractions or numbers out of range.
    return alias + "\r\n" + level + "\r\n" + difficulty + "\r\n" + time + "\r\n\r\n";
}

} // namespace

TEST(RunParameters, FromTheSettings)
{
    Settings s;
    RunParameters p = runParametersFrom(s);
    // Untouched settings give 0 for points and penalty. That differs from settings explicitly set
    // to 0, which give 300 for both further down.
    EXPECT_EQ(p.PointColor, "yellow");
    EXPECT_EQ(p.PointMax, 0);
    EXPECT_EQ(p.PenaltySeconds, 0);
    EXPECT_EQ(p.TableAlign, "");
    EXPECT_FALSE(p.Rank123);

    s.PointColor = "#ff8800";
    s.PtMax = 9;
    s.Penalty = 7;
    s.TableAlign = 1;
    s.Rank123 = 1;
    p = runParametersFrom(s);
    EXPECT_EQ(p.PointColor, "#ff8800");
    // PtMax and Penalty hold a choice, not an amount: choice 9 stands for 25 points and choice 7
    // for 3600 seconds.
    EXPECT_EQ(p.PointMax, 25);
    EXPECT_EQ(p.PenaltySeconds, 3600);
    EXPECT_EQ(p.TableAlign, "center");
    EXPECT_TRUE(p.Rank123);

    s.PtMax = 0;
    s.Penalty = 0;
    s.TableAlign = 2;
    p = runParametersFrom(s);
    EXPECT_EQ(p.PointMax, 300);
    EXPECT_EQ(p.PenaltySeconds, 300);
    EXPECT_EQ(p.TableAlign, "right");
}

TEST(RunParameters, DateAndTimeTexts)
{
    // Hour 0 is written as 12 AM and hour 12 as 12 PM. The hour has no leading zero, the minutes
    // do, and seconds are dropped rather than rounded: 11:59:59 stays 11:59.
    EXPECT_EQ(runTimeText(QTime(0, 5)), "12:05 AM");
    EXPECT_EQ(runTimeText(QTime(9, 7)), "9:07 AM");
    EXPECT_EQ(runTimeText(QTime(11, 59, 59)), "11:59 AM");
    EXPECT_EQ(runTimeText(QTime(12, 0)), "12:00 PM");
    EXPECT_EQ(runTimeText(QTime(13, 30)), "1:30 PM");
    EXPECT_EQ(runTimeText(QTime(23, 1)), "11:01 PM");

    EXPECT_EQ(runDateText(QDate(2024, 3, 5), QLocale(QLocale::English, QLocale::UnitedStates)),
              "Tuesday, March 5, 2024");
    // Other languages' names arrive as single-byte text.
    EXPECT_EQ(runDateText(QDate(2024, 3, 5), QLocale(QLocale::German, QLocale::Germany)), "Dienstag, 5. M\xE4rz 2024");
}

TEST(ApplyForcedTimes, RecordsForTheMember)
{
    // Each record aims at a level of its own, except the two for level 8, so every skipped record
    // can be checked at a cell that must still hold 100. 600:00 is 36000 seconds, above the 32767
    // a cell can hold.
    const Text data = record("joe", " 0 ", " 0 ", "N/A") + record("joe", " 1 ", " 2 ", "n/a")
                      + record("joe", " 2 ", " 1 ", "0:45") + record("joe", " 3 ", " 0 ", "12:05")
                      + record("joe", " 4 ", " 0 ", "45")     // too short: skipped
                      + record("joe", " 5 ", " 0 ", "600:00") // beyond 16 bits: skipped
                      + record("joe", " 21 ", " 0 ", "1:00")  // no such level
                      + record("joe", " 6 ", " 3 ", "1:00")   // no such difficulty
                      + record("Joe", " 7 ", " 0 ", "1:00")   // another alias
                      + record("joe", " 8 ", " 0 ", "1:00") + record("joe", " 8 ", " 0 ", "2:00") // the later wins
                      + "joe\r\n 9 \r\n 0 \r\n1:00\r\n"; // incomplete record at the end
    const ForcedRecords records = parseForcedRecords(data);
    // Parsing drops only the incomplete last record. Records with a bad time, level or difficulty
    // and those of another alias still count here; they are passed over when the times are
    // applied.
    ASSERT_EQ(records.size(), 11u);

    MemberRecord m = member("joe");
    m.TimesFound = false;
    ApplyForcedTimes(m, records, Penalty);
    EXPECT_EQ(m.Times[0][0], Penalty);
    // Times is indexed by difficulty first, then level, the reverse of the order in the record:
    // level 1, difficulty 2 lands in [2][1]. "N/A" is accepted in either case.
    EXPECT_EQ(m.Times[2][1], Penalty);
    EXPECT_EQ(m.Times[1][2], 45);
    // 12:05 is 12 * 60 + 5 = 725 seconds.
    EXPECT_EQ(m.Times[0][3], 725);
    EXPECT_EQ(m.Times[0][4], 100);
    EXPECT_EQ(m.Times[0][5], 100);
    EXPECT_EQ(m.Times[0][7], 100);
    EXPECT_EQ(m.Times[0][8], 120);
    EXPECT_EQ(m.Times[0][9], 100);
    // Applying forced times must not turn a member whose times were not found into one whose times
    // were.
    EXPECT_FALSE(m.TimesFound);

    // The trailing space makes this alias differ from both "joe" and "Joe", so not even the level
    // 7 record applies.
    MemberRecord other = member("Joe ");
    ApplyForcedTimes(other, records, Penalty);
    EXPECT_EQ(other.Times, member("x").Times);
}

TEST(ApplyForcedTimes, NumbersAreRoundedHalvesToEven)
{
    struct Case {
        const char *level, *difficulty, *time;
        int atLevel, atDifficulty, seconds;
    };
    // Halves go to the even neighbour: level 2.5 becomes 2, but 3.5 becomes 4. A time is rounded
    // after the minutes are turned into seconds: 0.125 minutes is 7.5 seconds, so 8, and 0.375 is
    // 22.5, so 22. The separator need not be a colon, as "1x23" gives 83. 546:07 is exactly 32767,
    // the largest value a cell holds.
    const Case cases[] = {
        {" 2.5 ", " 0 ", "1:00", 2, 0, 60},    {" 3.5 ", " 0 ", "1:00", 4, 0, 60}, {"-0.5", " 1.5 ", "1:00", 0, 2, 60},
        {"20.5", "0", "1:00", 20, 0, 60},      {" 5 ", " 0 ", "1:0.5", 5, 0, 60},  {" 6 ", " 0 ", "0.125:00", 6, 0, 8},
        {" 6 ", " 1 ", "0.375:00", 6, 1, 22},  {" 7 ", " 0 ", "1x23", 7, 0, 83},   {" 8 ", " 0 ", "-1:00", 8, 0, -60},
        {" 9 ", " 0 ", "546:07", 9, 0, 32767},
    };
    for (const Case &c : cases) {
        MemberRecord m = member("joe");
        ApplyForcedTimes(m, parseForcedRecords(record("joe", c.level, c.difficulty, c.time)), Penalty);
        MemberRecord want = member("joe");
        // Comparing whole tables also catches a write to a wrong cell.
        want.Times[c.atDifficulty][c.atLevel] = static_cast<std::int16_t>(c.seconds);
        EXPECT_EQ(m.Times, want.Times) << c.level << " " << c.difficulty << " " << c.time;
    }
    // Rounded out of range: skipped.
    MemberRecord m = member("joe");
    // Each value is just past its limit: level 20.6 rounds to 21, difficulty 2.6 to 3, and 546:08
    // is 32768 seconds, one too many.
    ApplyForcedTimes(m,
                     parseForcedRecords(record("joe", "20.6", " 0 ", "1:00") + record("joe", " 0 ", " 2.6 ", "1:00")
                                        + record("joe", " 0 ", " 0 ", "546:08")),
                     Penalty);
    EXPECT_EQ(m.Times, member("joe").Times);
}

TEST(ApplyForcedTimes, MissingFileHoldsNone)
{
    QTemporaryDir dir;
    // No times.dat is a normal state, so the read gives no records and no error.
    const ForcedRecordsRead r = readForcedRecords(dir.filePath("times.dat"));
    EXPECT_TRUE(r.records.empty());
    EXPECT_TRUE(r.error.isEmpty());
}

TEST(WorldRecords, BoxText)
{
    // The first member's 3600 is the record wherever no cell is changed below, which is why the
    // box shows 60:00 in the remaining places.
    MemberTable members{member("a", 3600), member("b", 3700)};
    members[1].Times[0][0] = 65;
    members[1].Times[1][0] = 92;
    members[0].Times[2][0] = 167;
    members[0].Times[2][20] = 5;
    members[1].Times[0][1] = -5; // a forced time may be negative: written as the pages write it
    members[1].Times[1][1] = -65;
    const PerLevel<std::int16_t> records = computeWorldRecords(members);
    EXPECT_EQ(records[0][0], 65);
    EXPECT_EQ(records[0][2], 3600);

    // A row is a level and its columns are the three difficulties. The first row is 65, 92 and 167
    // seconds. For times under a minute the minus sign must survive a minute part of zero: -5
    // becomes -0:05.
    QString expected = "World Records:\r\n\r\n1:05 | 1:32 | 2:47\r\n-0:05 | -1:05 | 60:00\r\n";
    for (int l = 2; l < 20; ++l)
        expected += "60:00 | 60:00 | 60:00\r\n";
    expected += "60:00 | 60:00 | 0:05\r\n\r\nContinue?";
    EXPECT_EQ(worldRecordsText(records), expected);

    // With no members the starting value of 10000 is left in place.
    const PerLevel<std::int16_t> none = computeWorldRecords({});
    EXPECT_EQ(none[2][20], 10000);
    // Records start from 10000: slower times never raise them.
    EXPECT_EQ(computeWorldRecords({member("slow", 20000)})[1][3], 10000);
}

TEST(AwardPoints, PlacesAndTies)
{
    // The two tied members share place 0 and place 1 stays empty, so the third gets the points of
    // place 2.
    MemberTable members{member("a", 60), member("b", 60), member("c", 75)};
    AwardPoints(members, 25);
    EXPECT_EQ(members[0].Points[1][7], 25);
    EXPECT_EQ(members[1].Points[1][7], 25);
    EXPECT_EQ(members[2].Points[1][7], 20); // place 2: two members are faster

    // PointMax 10 over twelve distinct times: 10, 7, 5, 4, 3, 2, 1, then 0.
    MemberTable twelve;
    // Times fall as the index rises: index 0 has 500 and index 11 has 390. The last member is
    // therefore the fastest, and the expected points run upwards.
    for (int i = 0; i < 12; ++i)
        twelve.push_back(member("m", static_cast<std::int16_t>(500 - i * 10)));
    AwardPoints(twelve, 10);
    const int expected[] = {0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 7, 10};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(twelve[i].Points[0][0], expected[i]) << i;

    // The counting of strictly better times on a large field with many ties.
    std::mt19937 random(7);
    // Only 36 different times for 500 members, so ties are certain in every cell.
    std::uniform_int_distribution<int> time(5, 40);
    MemberTable many(500);
    for (auto &m : many)
        for (auto &row : m.Times)
            for (auto &t : row)
                t = static_cast<std::int16_t>(time(random));
    AwardPoints(many, 100);
    for (int d = 0; d < DifficultyCount; ++d)
        for (int l = 0; l < LevelCount; l += 5)
            for (const auto &m : many) {
                // The plain count serves as the reference. The strict comparison leaves out the
                // member himself and those tied with him, so equal times get equal places.
                const auto better = std::count_if(many.begin(), many.end(),
                                                  [&](const MemberRecord &o) { return o.Times[d][l] < m.Times[d][l]; });
                ASSERT_EQ(m.Points[d][l], pointsForPlace(100, better));
            }
    EXPECT_EQ(pointsForPlace(100, 97), 0);
    EXPECT_EQ(pointsForPlace(100, 3), 94);
}

TEST(AwardPoints, TheWholeSixteenBitRange)
{
    // Both ends of the range appear twice. The two -32768 tie for place 0, and the two 32767 have
    // six faster times ahead of them. Negative times rank before 0.
    const std::int16_t values[] = {-32768, 32767, -1, 0, 32767, 3600, -32768, 5};
    MemberTable members;
    for (std::int16_t v : values)
        members.push_back(member("m", v));
    AwardPoints(members, 300);
    for (const auto &m : members) {
        const auto better = std::count_if(members.begin(), members.end(),
                                          [&](const MemberRecord &o) { return o.Times[0][0] < m.Times[0][0]; });
        EXPECT_EQ(m.Points[0][0], pointsForPlace(300, better)) << m.Times[0][0];
    }
}

class RunScoringTest : public ::testing::Test
{
protected:
    // Must stay declared before ws, which is built from its path.
    QTemporaryDir dir;
    Workspace ws{dir.path()};
    RunData run;

    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir.path()).mkdir("download"));
        // The download directory has to exist before the marker can be written into it.
        ASSERT_TRUE(writeFileAtomic(ws.download(EndMarkerName), Text()).ok());
        run.Params.PointMax = 100;
        run.Members = {member("a", 70), member("b", 65)};
    }
};

TEST_F(RunScoringTest, PreparingTakesTheRecordsAndLeavesThePointsToTheAnswer)
{
    EXPECT_TRUE(PrepareScoring(run, ws).isEmpty());
    EXPECT_FALSE(QFile::exists(ws.download(EndMarkerName)));
    // The smaller of 70 and 65.
    EXPECT_EQ(run.WorldRecords[0][0], 65);
    EXPECT_TRUE(run.RunTime.endsWith(" AM") || run.RunTime.endsWith(" PM"));
    EXPECT_FALSE(run.RunDate.isEmpty());
    // The points wait for a Yes at the world-records box (or for no box at all).
    EXPECT_EQ(run.Members[1].Points[0][0], 0);

    const WindowServices::Question box = worldRecordsQuestion(run.WorldRecords);
    EXPECT_EQ(box.topic, WindowServices::Topic::WorldRecords);
    EXPECT_EQ(box.title, "World Records");
    EXPECT_EQ(box.icon, WindowServices::Icon::Information);
    EXPECT_EQ(box.buttons, WindowServices::Buttons::YesNo);
    EXPECT_TRUE(box.text.startsWith("World Records:\r\n\r\n1:05 | 1:05 | 1:05\r\n"));

    // Awarding is a separate call after PrepareScoring. Member b with 65 is in place 0 and gets
    // the full 100, member a in place 1 gets 97.
    AwardPoints(run.Members, run.Params.PointMax);
    EXPECT_EQ(run.Members[1].Points[2][20], 100);
    EXPECT_EQ(run.Members[0].Points[2][20], 97);
}

TEST_F(RunScoringTest, AnEndMarkerThatCannotBeDeletedIsAProblemNotAStop)
{
    ASSERT_TRUE(QFile::remove(ws.download(EndMarkerName)));
    // A directory takes the marker's name, and the one inside keeps it from being empty, so
    // deleting it as a file fails.
    ASSERT_TRUE(QDir().mkpath(ws.download(EndMarkerName) + "/inside"));
    const QStringList problems = PrepareScoring(run, ws);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].startsWith("Cannot delete \"EndOfRoster.html\"")) << problems[0].toStdString();
    // The records are still worked out after the failed deletion, which is only returned as a
    // problem text.
    EXPECT_EQ(run.WorldRecords[0][0], 65);
}
