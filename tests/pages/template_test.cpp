#include "support/StandingsFixtures.h"

#include "model/RunData.h"
#include "pages/PageFormats.h"
#include "pages/TemplatePage.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <string>

namespace {
// The index is the marker number, and a number without an entry, such as 0, is unhandled but still
// counted. Value markers replace only the stars, while row and stream markers replace their whole
// line.
MarkerTable sample()
{
    MarkerTable t;
    t[1] = Marker::value("A");
    t[2] = Marker::value("B");
    t[3] = Marker::rows([](QList<Text> &rows) {
        rows << "<tr>1</tr>"
             << "<tr>2</tr>";
    });
    t[4] = Marker::rows([](QList<Text> &) {});
    t[5] = Marker::value("***"); // replaced text is never searched
    t[6] = Marker::value("F");
    // A stream handler ends its own lines with endLine(), unlike a row handler, whose list entries
    // get their line ends from the renderer.
    t[7] = Marker::stream([](PageText &page) {
        page << "<tr>" << 7 << "</tr>";
        page.endLine();
    });
    return t;
}

struct Case {
    const char *name;
    Text templ;
    int first;
    Text expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the object's bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class TemplateRules : public testing::TestWithParam<Case>
{ };

TEST_P(TemplateRules, Renders)
{
    const Case &c = GetParam();
    EXPECT_EQ(RenderTemplate(c.templ, c.first, sample()), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateRules,
    testing::Values(Case{"empty template", "", 1, ""},
                    Case{"short lines and plain text copied", "ab\r\n\r\n<p>x</p>\r\n", 1, "ab\r\n\r\n<p>x</p>\r\n"},
                    Case{"last line without line end", "a\r\nb", 1, "a\r\nb\r\n"},
                    Case{"text around a replacement stays", "<b>***</b>\r\n", 1, "<b>A</b>\r\n"},
                    // The first handled marker fills every "***" of the line; the counter moves once.
                    Case{"two markers on a line", "x***y***z\r\n***\r\n", 1, "xAyAz\r\nB\r\n"},
                    // Marker 0 is unhandled here and counts; marker 1 then fills both.
                    Case{"unhandled first, handled second", "a***b***c\r\n", 0, "aAbAc\r\n"},
                    Case{"unhandled marker left and counted", "***\r\n***\r\n", 0, "***\r\nA\r\n"},
                    // "****" holds "***" at two positions: both count.
                    Case{"overlapping stars count twice", "****\r\n***\r\n", -1, "****\r\nA\r\n"},
                    Case{"block marker mid-line", "head\r\nbefore***after\r\ntail\r\n", 3,
                         "head\r\n<tr>1</tr>\r\n<tr>2</tr>\r\n\r\ntail\r\n"},
                    Case{"streamed block mid-line", "a***b\r\nc", 7, "<tr>7</tr>\r\n\r\nc\r\n"},
                    Case{"block without rows leaves the empty line", "x***\r\n", 4, "\r\n"},
                    Case{"block line ends the scan", "***x***\r\n***\r\n", 3, "<tr>1</tr>\r\n<tr>2</tr>\r\n\r\n\r\n"},
                    Case{"replacement text not searched", "***\r\n***\r\n", 5, "***\r\nF\r\n"},
                    Case{"marker at the last position", "ab***\r\n**\r\n", 1, "abA\r\n**\r\n"},
                    Case{"lone LF and lone CR end lines too", "***\n***\rc", 1, "A\r\nB\r\nc\r\n"},
                    Case{"blank line kept at the end", "a\r\n\r\n", 1, "a\r\n\r\n"}),
    [](const testing::TestParamInfo<Case> &param) {
        std::string name = param.param.name;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(TemplateRules, HandlersRunOnlyWhenTheirMarkerIsMet)
{
    int calls = 0;
    MarkerTable t;
    t[2] = Marker::text([&] {
        ++calls;
        return Text("x");
    });
    // A single marker numbered 1 does not reach marker 2, so the handler stays uncalled; the
    // two-line template below reaches it once.
    RenderTemplate("***\r\n", 1, t);
    EXPECT_EQ(calls, 0);
    RenderTemplate("***\r\n***\r\n", 1, t);
    EXPECT_EQ(calls, 1);
}

// A value with no text at all (the Table Align of a run with nothing chosen) is a
// null piece: it adds nothing, on an empty page and after text alike.
TEST(PageText, NullAndEmptyPiecesAddNothing)
{
    Text out;
    {
        PageText page(out);
        page << Text() << QByteArrayView() << "<tr align=" << Text() << '>' << Text("");
    }
    EXPECT_EQ(out, "<tr align=>");
}

// A page handed to its file in pieces holds the bytes of the page built whole: rows
// that cross the pieces' edges, a piece larger than a whole piece, and the rest at
// the end. After a failed write nothing more goes, and the first errno is the answer.
TEST(PageText, ASinkGetsThePageBuiltWhole)
{
    const Text big(3 * 1024 * 1024 + 17, 'x');
    auto write = [&big](PageText &page) {
        for (int i = 0; i < 200000; ++i)
            page << "<tr>" << i << "</tr>" << Text("");
        page << big << 'z';
        page.endLine();
    };
    Text whole;
    {
        PageText page(whole);
        write(page);
    }

    Text streamed;
    int calls = 0;
    PageText sink([&](const char *data, qsizetype size) {
        ++calls;
        streamed.append(data, size);
        return 0;
    });
    write(sink);
    EXPECT_EQ(sink.finish(), 0);
    EXPECT_EQ(streamed, whole);
    EXPECT_GT(calls, 3);

    int after = 0;
    PageText failing([&](const char *, qsizetype) { return ++after == 1 ? ENOSPC : EIO; });
    write(failing);
    EXPECT_EQ(failing.finish(), ENOSPC);
    EXPECT_EQ(after, 1);
}

// The hour form as the pages write it.
Text hourForm(int seconds)
{
    Text out;
    {
        PageText page(out);
        putHourForm(page, seconds);
    }
    return out;
}

TEST(TimeForms, MinuteHourAndTimeText)
{
    struct Row {
        int s;
        const char *minute, *hour, *text;
    };
    // The text form switches from minutes to hours at 3600, but not for negative times: -3600
    // stays -60:00. The last row is the lowest signed 16-bit value, whose absolute value 32768
    // does not fit in that type.
    const Row rows[] = {
        {0, "0:00", "0:00:00", "0:00"},
        {59, "0:59", "0:00:59", "0:59"},
        {75, "1:15", "0:01:15", "1:15"},
        {600, "10:00", "0:10:00", "10:00"},
        {754, "12:34", "0:12:34", "12:34"},
        {3599, "59:59", "0:59:59", "59:59"},
        {3600, "60:00", "1:00:00", "1:00:00"},
        {40000, "666:40", "11:06:40", "11:06:40"},
        {75600, "1260:00", "21:00:00", "21:00:00"},
        // A negative time (a forced one) is "-" and the form of its absolute value.
        {-5, "-0:05", "-0:00:05", "-0:05"},
        {-65, "-1:05", "-0:01:05", "-1:05"},
        {-3600, "-60:00", "-1:00:00", "-60:00"},
        {-32768, "-546:08", "-9:06:08", "-546:08"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(minuteForm(r.s), r.minute) << r.s;
        EXPECT_EQ(hourForm(r.s), r.hour) << r.s;
        EXPECT_EQ(timeText(r.s), r.text) << r.s;
    }
}

TEST(TimeForms, DateAndTimeText)
{
    RunData run;
    run.RunDate = "Tuesday, March 5, 2024";
    run.RunTime = "3:07 PM";
    EXPECT_EQ(run.dateAndTime(), "Tuesday, March 5, 2024 at 3:07 PM");
}
} // namespace
