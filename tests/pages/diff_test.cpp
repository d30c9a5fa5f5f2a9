/*
 * Checks the ranking pages for a single difficulty, by points and by time, through a small
 * template and the lines it yields. The page tests set the members' totals directly, one per
 * difficulty, so no scoring has to run first. High points and low times rank first. Tied members
 * share a rank and keep roster order, and the next rank counts everyone ahead.
 */
#include "support/StandingsFixtures.h"

#include "pages/DiffPages.h"
#include "pages/Pages.h"

#include <gtest/gtest.h>

namespace {
// Markers are filled in order: title, heading, rows, date. The fifth has no value and stays as
// ***. The line with the table marker gives way to the rows as a whole, so its table tags are
// missing from the expected page.
const Text DiffTemplate = "<title>***</title>\r\n<h1>*** Rankings</h1>\r\n<table>***</table>\r\n"
                          "<p>***</p>\r\n<p>***</p>";

TEST(DiffPages, PointsPageTiesAndLayout)
{
    RunData run =
        makeRun({makeMember("Ann", "AN", "red"), makeMember("Bob", "BO", "blue"), makeMember("Cy", "CY", "lime")});
    run.Params.Rank123 = true; // not used on these pages
    // At index 0 Bob and Cy tie at 1200, so Ann is third. At index 1 Cy leads with 9, and Ann and
    // Bob share rank 2 with 7.
    run.Members[0].PointTotals = {1150, 7, 7};
    run.Members[1].PointTotals = {1200, 7, 7};
    run.Members[2].PointTotals = {1200, 9, 7};

    EXPECT_EQ(RenderTemplate(DiffTemplate, 1, DiffPointsMarkers(run, 0)),
              "<title>Agent Point</title>\r\n<h1>Agent Point Rankings</h1>\r\n"
              "<tr align=center><td>1</td><td><font color=blue size=5>Bob</td><td><b>1200</b></td></tr>\r\n"
              "<tr align=center><td>1</td><td><font color=lime size=5>Cy</td><td><b>1200</b></td></tr>\r\n"
              "<tr align=center><td>3</td><td><font color=red size=3>Ann</td><td><b>1150</b></td></tr>\r\n"
              "\r\n<p>Tuesday, March 5, 2024 at 3:07 PM</p>\r\n<p>***</p>\r\n");

    const QList<Text> sa = outputLines(RenderTemplate(DiffTemplate, 1, DiffPointsMarkers(run, 1)));
    EXPECT_EQ(sa[0], "<title>Special Agent Point</title>");
    EXPECT_TRUE(sa[2].contains(">Cy</td><td><b>9</b>"));
    EXPECT_TRUE(sa[3].startsWith("<tr align=center><td>2</td><td><font color=red size=3>Ann</td>"));
    EXPECT_EQ(diffRanks(run, DiffRanking::Points, 1)[1], 2);
}

TEST(DiffPages, TimePageLeastFirstInTimeText)
{
    RunData run = makeRun({makeMember("Ann", "AN", "red"), makeMember("Bob", "BO", "blue"),
                           makeMember("Cy", "CY", "lime"), makeMember("Dee", "DE", "navy")});
    run.Members[0].TimeTotals = {0, 0, 3600};
    run.Members[1].TimeTotals = {0, 0, 3599};
    // 21 levels at 3600 seconds each make 75600, shown as 21:00:00.
    run.Members[2].TimeTotals = {0, 0, 75600}; // every level N/A under a 1-hour penalty
    run.Members[3].TimeTotals = {0, 0, 3599};

    const QList<Text> lines = outputLines(RenderTemplate(DiffTemplate, 1, DiffTimesMarkers(run, 2)));
    EXPECT_EQ(lines[0], "<title>Perfect Agent Time</title>");
    // Skips the title and heading, then takes the four rows and the empty line that follows them.
    // The hour appears only once it is reached: 3599 gives 59:59, 3600 gives 1:00:00.
    EXPECT_EQ(lines.mid(2, 5),
              (QList<Text>{
                  "<tr align=center><td>1</td><td><font color=blue size=5>Bob</td><td><b>59:59</b></td></tr>",
                  "<tr align=center><td>1</td><td><font color=navy size=5>Dee</td><td><b>59:59</b></td></tr>",
                  "<tr align=center><td>3</td><td><font color=red size=3>Ann</td><td><b>1:00:00</b></td></tr>",
                  "<tr align=center><td>4</td><td><font color=lime size=3>Cy</td><td><b>21:00:00</b></td></tr>", ""}));
}

TEST(DiffPages, Titles)
{
    EXPECT_EQ(diffPageTitle(DiffRanking::Points, 1), "Special Agent Point");
    EXPECT_EQ(diffPageTitle(DiffRanking::Time, 0), "Agent Time");
    EXPECT_EQ(diffPageTitle(DiffRanking::Time, 2), "Perfect Agent Time");
}
} // namespace
