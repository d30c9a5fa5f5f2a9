/*
 * Checks that a roster's bytes and its member table turn into each other, that files of a faulty
 * shape are rejected, and that banned members can be left out while reading. A member takes eight
 * lines, seven fields in a fixed order and a separator whose text is dropped. Several tests build
 * a table with member(), write it with formatRoster and parse the bytes again, so the writer and
 * the reader are held to one layout. The file tests use a TempFolder, where readRosterTable has to
 * agree with parseRoster run on the whole bytes.
 */
#include "files/RosterFile.h"

#include "support/TestFiles.h"

namespace {
MemberRecord member(const char *alias, const char *status = "A")
{
    MemberRecord m;
    m.Alias = alias;
    m.Initials = "In";
    m.RealName = "Real Name";
    m.Color = "#FF0000";
    m.Page = "http://example.net/page.htm";
    m.Email = "x@example.net";
    m.Status = status;
    return m;
}

QList<Text> aliases(const MemberTable &t)
{
    QList<Text> out;
    for (const MemberRecord &m : t)
        out << m.Alias;
    return out;
}

const Text TwoMembers = crlf({"Joe", "JO", "Joe Bloggs", "red", "http://a/joe.htm", "joe@a", "A", "", "Ann", "AN",
                              "Ann Other", "#00FF00", "http://a/ann.htm", "", "B", ""});
} // namespace

TEST(Roster, TwoMembersAreSixteenLinesAndWriteBackToTheSameBytes)
{
    const auto table = parseRoster(TwoMembers);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 2u);
    const MemberRecord &ann = (*table)[1];
    EXPECT_EQ(ann.Alias, "Ann");
    EXPECT_EQ(ann.Initials, "AN");
    EXPECT_EQ(ann.RealName, "Ann Other");
    EXPECT_EQ(ann.Color, "#00FF00");
    EXPECT_EQ(ann.Page, "http://a/ann.htm");
    EXPECT_EQ(ann.Email, "");
    EXPECT_EQ(ann.Status, "B");
    // The bytes can match only because both separators are empty here; the writer does not keep a
    // separator's text.
    EXPECT_EQ(formatRoster(*table, RosterOrder::Table), TwoMembers);

    TempFolder dir;
    ASSERT_EQ(WriteRoster(dir.file("roster.txt"), *table, RosterOrder::Table), "");
    EXPECT_EQ(readBytes(dir.file("roster.txt")), TwoMembers);
    const auto again = ReadRoster(dir.file("roster.txt"));
    ASSERT_TRUE(again);
    EXPECT_EQ(aliases(*again), (QList<Text>{"Joe", "Ann"}));
}

TEST(Roster, ReadsOrRejectsByTheShapeOfItsLastMember)
{
    // Cutting two bytes from this takes the line end of the empty eighth line, which leaves seven
    // lines and a faulty roster. With "sep" added there is an eighth line again, one that counts
    // without a line end because it holds text.
    const Text one = crlf({"a", "b", "c", "d", "e", "f", "A", ""});
    struct Case {
        const char *why;
        Text data;
        int members; // -1: faulty
    } cases[] = {
        {"empty file", "", 0},
        {"one member", one, 1},
        {"separator holding text", crlf({"a", "b", "c", "d", "e", "f", "A", "junk"}), 1},
        {"last line without line end", one.chopped(2) + "sep", 1},
        {"lone CR line ends", "a\rb\rc\rd\re\rf\rA\r\r", 1},
        {"no eighth line", crlf({"a", "b", "c", "d", "e", "f", "A"}), -1},
        {"eighth line empty without line end", one.chopped(2), -1},
        {"one extra empty line", one + "\r\n", -1},
        {"cut in the middle", one + crlf({"x", "y"}), -1},
        {"lone LF is no line end", "a\nb\nc\nd\ne\nf\nA\n\n", -1},
    };
    TempFolder dir;
    for (const Case &c : cases) {
        const auto t = parseRoster(c.data);
        if (c.members < 0)
            EXPECT_FALSE(t) << c.why;
        else
            EXPECT_TRUE(t && int(t->size()) == c.members) << c.why;
        // Read from the file a block at a time, the same; a faulty roster's bytes come
        // with it, for its copy.
        writeBytes(dir.file("roster.txt"), c.data);
        // Reading and parsing are reported apart: a faulty roster is still a successful read, so
        // read.ok stays true while table is empty.
        const auto [read, table] = readRosterTable(dir.file("roster.txt"));
        EXPECT_TRUE(read.ok) << c.why;
        EXPECT_EQ(bool(table), bool(t)) << c.why;
        EXPECT_EQ(read.data, c.members < 0 ? c.data : Text()) << c.why;
    }
}

// A roster of many blocks, its lines cut at the blocks' edges, reads as its bytes
// parse; the update start's dropping of banned members holds there too.
TEST(Roster, ABigRosterReadInBlocksIsTheRosterParsedWhole)
{
    MemberTable members;
    // A member takes about 80 bytes here, so 30000 of them make some 2.39 million bytes, above the
    // 2097152 asserted below. Shorter fields or fewer members could drop the file under that size.
    for (int i = 0; i < 30000; ++i)
        members.push_back(member(QByteArray::number(i).constData(), i % 7 == 0 ? "B" : "A"));
    const Text bytes = formatRoster(members, RosterOrder::Table);
    ASSERT_GT(bytes.size(), 2 * 1024 * 1024);
    TempFolder dir;
    writeBytes(dir.file("roster.txt"), bytes);
    for (bool dropBanned : {false, true}) {
        const auto [read, table] = readRosterTable(dir.file("roster.txt"), dropBanned);
        ASSERT_TRUE(read.ok && table);
        EXPECT_EQ(formatRoster(*table, RosterOrder::Table),
                  formatRoster(*parseRoster(bytes, dropBanned), RosterOrder::Table));
        // The multiples of 7 from 0 to 29995 are 4285 + 1 = 4286 banned members, so 25714 are
        // left.
        EXPECT_EQ(table->size(), dropBanned ? 30000u - 4286u : 30000u);
    }
}

TEST(Roster, TextsSurviveExactlyAndTheSeparatorIsWrittenEmpty)
{
    // Stray bytes, a lone LF inside a field, odd statuses, leading and trailing blanks.
    const Text data = crlf({" sp ace ", "", "line\nfeed", "\x80\xff", "", "", "a", "junk"}) + Text("n\0ul", 4)
                      + crlf({"", "", "", "", "", "", "whatever", ""});
    // The four bytes added after the first group have no line end, so they join the empty first
    // line of the second group and become its alias. Their length is given because a NUL would
    // otherwise end the text.
    const auto t = parseRoster(data);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->size(), 2u);
    EXPECT_EQ((*t)[0].Alias, " sp ace ");
    EXPECT_EQ((*t)[0].RealName, "line\nfeed");
    EXPECT_EQ((*t)[0].Status, "a");
    EXPECT_EQ((*t)[1].Alias, Text("n\0ul", 4));
    Text expected = data;
    expected.replace("a\r\njunk\r\n", "a\r\n\r\n");
    EXPECT_EQ(formatRoster(*t, RosterOrder::Table), expected);
}

TEST(Roster, TheUpdateStartLeavesOutExactlyTheStatusB)
{
    // Only a status of exactly "B" is dropped: a small b, a trailing blank or an empty status
    // keeps the member.
    MemberTable t{member("one", "A"), member("two", "B"), member("three", "b"), member("four", "B "),
                  member("five", "")};
    const auto read = parseRoster(formatRoster(t, RosterOrder::Table), true);
    ASSERT_TRUE(read);
    EXPECT_EQ(aliases(*read), (QList<Text>{"one", "three", "four", "five"}));
}

TEST(Roster, AliasOrderIgnoresLetterCaseAndKeepsTableOrderForEqualAliases)
{
    MemberRecord sameA = member("same"), sameB = member("same");
    sameA.RealName = "first";
    sameB.RealName = "second";
    MemberTable t{member("charlie"), sameA, member("Bravo"), member("alpha"), sameB, member("_x"), member("Zed")};
    const auto sorted = parseRoster(formatRoster(t, RosterOrder::Alias));
    ASSERT_TRUE(sorted);
    // "_" sorts before the small letters but after the capitals, so "_x" comes first only if
    // aliases are compared in lower case.
    EXPECT_EQ(aliases(*sorted), (QList<Text>{"_x", "alpha", "Bravo", "charlie", "same", "same", "Zed"}));
    EXPECT_EQ((*sorted)[4].RealName, "first");
    EXPECT_EQ((*sorted)[5].RealName, "second");
}

TEST(Roster, AFieldNeverBreaksItsLineOnWriting)
{
    // A CR typed into a field would shift every later line of the file.
    MemberTable t{member("bad\ralias")};
    // Written as it is, the CR would make nine lines of this member, and the parse would fail
    // instead of giving one member.
    const auto read = parseRoster(formatRoster(t, RosterOrder::Table));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ((*read)[0].Alias, "bad alias");
}
