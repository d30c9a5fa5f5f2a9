/*
 * Fixes the text of the statistics file: the run's date and time, the member count, the failures
 * and the failed share, each ended by CRLF. Reading takes the first five lines back with their
 * padding spaces, so the strings are kept as text and not turned into numbers.
 */
#include "files/StatsFile.h"

#include "support/TestFiles.h"

TEST(StatsFile, FiveLinesWithNumberLinesAndARoundedDownShare)
{
    struct Case {
        int members, failed;
        const char *total, *failedLine, *percent;
    } cases[] = {
        {40, 3, " 40 ", " 3 ", "7%"}, // 7.5 rounded down
        {40, 0, " 40 ", " 0 ", "0%"},      {12, 12, " 12 ", " 12 ", "100%"},
        {100, 29, " 100 ", " 29 ", "29%"},                             // 29 / 100 * 100 in floating point is 28.999...
        {3, 2, " 3 ", " 2 ", "66%"},       {0, 0, " 0 ", " 0 ", "0%"}, // a run without members still writes five lines
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatStats("Tuesday, 5 March 2024", "9:07 PM", c.members, c.failed),
                  crlf({"Tuesday, 5 March 2024", "9:07 PM", c.total, c.failedLine, c.percent}));
}

TEST(StatsFile, ReadsTheFirstFiveLinesAsTheyAreOrFails)
{
    const auto s = parseStats(crlf({"d", "t", " 40 ", " 3 ", "7%", "ignored"}));
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, (Stats{"d", "t", " 40 ", " 3 ", "7%"}));
    EXPECT_TRUE(parseStats("a\r\nb\r\nc\r\nd\r\ne")); // no final line end
    // Three lines are too few: the result is no Stats at all, not a partly filled one.
    EXPECT_FALSE(parseStats(crlf({"d", "t", " 40 "})));
    EXPECT_FALSE(parseStats(""));
    EXPECT_EQ(formatStats(unknownStats()), crlf({"N/A", "N/A", "N/A", "N/A", "N/A"}));
}
