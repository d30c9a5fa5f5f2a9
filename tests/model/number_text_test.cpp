/*
 * Pins how text turns into numbers and back: lenient reading of a leading number, rounding of
 * halves to even, narrowing to 16 bits, and the padded form in which numbers are written. The
 * parts depend on one another, since narrowing rounds before it checks the range, and the written
 * form must be readable by the lenient reader. Sorting a list of number texts by value comes last.
 */
#include "model/NumberText.h"

#include "support/NumericSort.h"
#include "support/TestFiles.h"

#include <cmath>

TEST(LeadingNumber, ReadsTheLeadingNumberIgnoringBlanksTabsAndLineFeeds)
{
    // Blanks, tabs and line feeds are skipped even between digits, so "\t\n-\t4\n2" reads as -42,
    // while a carriage return ends the reading and "\r5" gives 0.
    struct Case {
        const char *text;
        double value;
    } cases[] = {
        {" 7", 7},
        {" 3 ", 3},
        {"12", 12},
        {"1 2", 12},
        {"x7", 0},
        {"", 0},
        {"-1 ", -1},
        {"2:30", 2},
        {"5m", 5},
        {":5", 0},
        {"\t\n-\t4\n2", -42},
        {"+8", 8},
        {"2.5", 2.5},
        {"2 . 5", 2.5},
        {"5.", 5},
        {"5.x", 5},
        {".5", 0.5},
        {"-", 0},
        {"1.2.3", 1.2},
        {"\r5", 0},
        {"007", 7},
        {"0", 0},
        {"-0.5", -0.5},
        {"00.25", 0.25},
        {"0.35", 0.35},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LeadingNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(LeadingNumber, HugeAndTinyDigitRunsNeitherCrashNorMisread)
{
    // A double holds at most 309 digits before the point, so these runs must become infinity.
    EXPECT_TRUE(std::isinf(LeadingNumber(Text(1 << 20, '9'))));
    EXPECT_TRUE(std::isinf(LeadingNumber("-" + Text(400, '1'))));
    EXPECT_LT(LeadingNumber("-" + Text(400, '1')), 0);
    // The 1 stands far below the smallest double, about 4.9e-324, so the value underflows to
    // exactly zero.
    EXPECT_EQ(LeadingNumber("0." + Text(1 << 20, '0') + "1"), 0.0);
    EXPECT_EQ(LeadingNumber(Text(1 << 20, ' ') + "4"), 4);
    EXPECT_EQ(LeadingNumber(Text(5000, '0') + "12.5"), 12.5);
    EXPECT_EQ(LeadingNumber("-" + Text(5000, '0')), 0);
}

TEST(WholeNumberRounding, HalvesGoToTheEvenNeighbour)
{
    struct Case {
        double value;
        std::int64_t rounded;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {0.49, 0}, {2.51, 3}, {-2.5, -2}, {7, 7}};
    for (const Case &c : cases)
        EXPECT_EQ(roundHalfEven(c.value), c.rounded) << c.value;
    // Infinity and NaN have no integer, and 1e19 exceeds the 64-bit maximum of about 9.22e18.
    EXPECT_FALSE(roundHalfEven(INFINITY));
    EXPECT_FALSE(roundHalfEven(NAN));
    EXPECT_FALSE(roundHalfEven(1e19));
}

TEST(LeadingInt16, FailsOutsideTheSigned16BitRange)
{
    EXPECT_EQ(leadingInt16(" 32767 "), 32767);
    EXPECT_EQ(leadingInt16("-32768 "), -32768);
    EXPECT_EQ(leadingInt16(" 32767.5 "), std::nullopt); // rounds to 32768
    EXPECT_EQ(leadingInt16(" 32768 "), std::nullopt);
    EXPECT_EQ(leadingInt16("-32769 "), std::nullopt);
    // Cut to 16 bits, 65536 would become 0, so this case tells a range check from a plain cast.
    EXPECT_EQ(leadingInt16(" 65536 "), std::nullopt);
    EXPECT_EQ(leadingInt16(" 2.5 "), 2);
}

TEST(NumberLine, SignOrBlankDigitsAndATrailingBlankReadBackAsWritten)
{
    EXPECT_EQ(numberLine(3), " 3 ");
    EXPECT_EQ(numberLine(0), " 0 ");
    EXPECT_EQ(numberLine(-1), "-1 ");
    EXPECT_EQ(numberLine(-32768), "-32768 ");
    EXPECT_EQ(plainDecimal(-12), "-12");
    for (std::int64_t v : {0LL, 1LL, -1LL, 32767LL, -32768LL, 2147483647LL})
        EXPECT_EQ(LeadingNumber(numberLine(v)), double(v));
}

TEST(SortNumericList, SortsByValueAndGivesZeroForAnEmptyList)
{
    struct Case {
        QList<Text> in, out;
    } cases[] = {
        {{"10", "9", "100"}, {"9", "10", "100"}},
        {{"5", "-2", "5"}, {"-2", "5", "5"}},
        {{}, {"0"}},
        {{"2147483647", "-2147483648", "0"}, {"-2147483648", "0", "2147483647"}},
    };
    for (Case &c : cases) {
        QList<Text> list = c.in;
        SortNumericList(list);
        EXPECT_EQ(list, c.out);
    }
}
