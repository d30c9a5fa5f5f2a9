// Roster page: rows in roster order, and the mail link left out only for exactly "???".
#include "pages/Pages.h"

#include <gtest/gtest.h>

namespace {

// Real name and page address are derived from the alias, so each expected row can be traced to its
// member.
MemberRecord member(const char *alias, const char *email)
{
    MemberRecord m;
    m.Alias = alias;
    m.Color = "silver";
    m.RealName = "Real " + Text(alias);
    m.Page = "http://example.net/" + Text(alias) + ".htm";
    m.Email = email;
    return m;
}

} // namespace

TEST(RosterPage, OnlyExactlyThreeQuestionMarksHideTheAddress)
{
    RunData run;
    run.Params.TableAlign = "right";
    run.RunDate = "Monday, June 2, 2025";
    run.RunTime = "9:05 PM";
    // Not in alphabetical order, so sorting would show. The trailing space in Amy's address and
    // Kim's empty one are both enough to get a mail link.
    run.Members = {member("Zed", "???"), member("Amy", "??? "), member("Kim", ""), member("Lou", "lou@example.net")};
    // The block marker shares its line with the table header, and the rows replace that whole
    // line, header included. The date marker replaces only itself.
    const Text page = RenderTemplate("<table>\r\n<tr><th>Name</th></tr>***\r\n</table>\r\n"
                                     "<p>As of ***</p>",
                                     1, RosterPageMarkers(run));
    EXPECT_EQ(
        page,
        "<table>\r\n"
        "<tr align=right><td><font color=silver>Zed</td><td>Real Zed</td><td><a href=http://example.net/Zed.htm>(times)</a></td><td>??"
        "?</td></tr>\r\n"
        "<tr align=right><td><font color=silver>Amy</td><td>Real Amy</td><td><a href=http://example.net/Amy.htm>(times)</a></td><td><a href=mailto:??? >(e-mail)</a></td></tr>\r\n"
        "<tr align=right><td><font color=silver>Kim</td><td>Real Kim</td><td><a href=http://example.net/Kim.htm>(times)</a></td><td><a href=mailto:>(e-mail)</a></td></tr>\r\n"
        "<tr align=right><td><font color=silver>Lou</td><td>Real Lou</td><td><a href=http://example.net/Lou.htm>(times)</a></td><td><a href=mailto:lou@example.net>(e-mail)</a></td></tr>\r\n"
        "\r\n"
        "</table>\r\n"
        "<p>As of Monday, June 2, 2025 at 9:05 PM</p>\r\n");
}
