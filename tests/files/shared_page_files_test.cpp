// Two members never share a page file: the run's own names and the numbers of other
// aliases are numbered like unsafe aliases, and aliases that would still name one file
// are found, for the Members tab's Save and for the run's warning.
#include "files/SafeNames.h"

#include "support/TestFiles.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace {
MemberTable membersNamed(std::initializer_list<const char *> aliases)
{
    MemberTable members;
    for (const char *a : aliases) {
        MemberRecord m;
        m.Alias = a;
        members.push_back(m);
    }
    return members;
}
} // namespace

TEST(SharedPageFiles, NamesThatCannotBeTheirOwnGetANumber)
{
    const Text ab1 = crlf({"a/b", " 1 ", ""});
    struct Case {
        Text data;
        Text alias;
        bool numbered;
        QList<Text> members; // the roster's other aliases
        Text number;         // the number a save assigns ("" when numbered is false)
        const char *why;
    } cases[] = {
        {"", "EndOfRoster", true, {}, "1", "the end marker's name"},
        {"", "tempfile", true, {}, "1", "the temporary page's name"},
        {"", "endofroster", false, {}, "", "letter case counts, as the file system's does"},
        {"", "EndOfRoster.html", false, {}, "", "a page EndOfRoster.html.html"},
        {ab1, "1", true, {"a/b"}, "2", "the name of another alias's number"},
        {ab1, "2", false, {"a/b"}, "", "a number nobody holds"},
        {ab1, "a/b", true, {}, "1", "listed already: keeps its number"},
        {"", Text("a\0b", 3), true, {}, "1", "a NUL no file name can hold"},
        {"", "x/y", true, {"1", "2", "Ann"}, "3", "the numbers of members named 1 and 2 are taken"},
        {"", "x/y", true, {"01", "-1", "1.0", " 1 "}, "1", "only a plain decimal name takes its number"},
        {ab1, "x/y", true, {"2"}, "3", "held, and taken by a member"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(needsAliasNumberIn(c.data, c.alias), c.numbered) << c.why;
        if (!c.numbered)
            continue;
        const FileEdit edit = assignAliasNumberIn(c.data, c.alias, c.members);
        const Text after = edit.append ? c.data + edit.data : edit.data;
        EXPECT_EQ(SafeNameTable(after)(c.alias), c.number) << c.why;
    }
    // A hand-edited roster's unlisted names still keep clear of the run's files.
    EXPECT_EQ(unlistedSafeName("EndOfRoster"), "EndOfRoster_");
    EXPECT_EQ(unlistedSafeName("tempfile"), "tempfile_");
    EXPECT_EQ(unlistedSafeName(Text("a\0b", 3)), "a_b");
}

TEST(SharedPageFiles, SaveFindsTheMemberWhoseFilesTheAliasWouldShare)
{
    const Text ab1 = crlf({"a/b", " 1 ", ""});
    struct Case {
        Text data;
        QList<Text> others;
        Text alias;
        std::optional<Text> sharer;
        const char *why;
    } cases[] = {
        {"", {"joe", "Ann"}, "Ann", Text("Ann"), "twins"},
        {"", {"ann"}, "Ann", std::nullopt, "letter case counts"},
        {"", {"a/b"}, "a_b", Text("a/b"), "an unlisted a/b (a roster edited by hand) is stored as a_b"},
        {"", {Text("a\0b", 3)}, "a_b", Text("a\0b", 3), "so is an unlisted NUL"},
        {"", {"EndOfRoster"}, "EndOfRoster_", Text("EndOfRoster"), "an unlisted reserved name"},
        {"", {"EndOfRoster_"}, "EndOfRoster", std::nullopt, "a reserved name is numbered anew"},
        {ab1, {"a/b"}, "1", std::nullopt, "numbered anew, away from a/b's 1"},
        {ab1, {"1"}, "a/b", Text("1"), "a roster from before: a/b's 1 is the member 1's name"},
        {"", {"1", "2"}, "x/y", std::nullopt, "a new number is free of members' names"},
        {ab1, {"c:d"}, "a/b", std::nullopt, "listed already, with a number of its own"},
        {crlf({"a/b", " 1 ", "", "c:d", " 1 ", ""}), {"c:d"}, "a/b", Text("c:d"), "one number listed twice by hand"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sharedPageFileIn(c.data, c.others, c.alias), c.sharer) << c.why;

    EXPECT_EQ(sharedPageFileMessage("Ann", "Ann"),
              "Another member already has the alias \"Ann\". Two members with one alias would get each other's "
              "times: choose another alias.");
    EXPECT_EQ(sharedPageFileMessage("a_b", "a/b"),
              "The alias \"a_b\" would name the same page file as the member \"a/b\", and the two would get each "
              "other's times: choose another alias.");
}

// Where a roster edited by hand makes aliases share a name, the run gives each member
// a name of its own: the program's number and an alias that is its own name keep
// theirs, the rest are numbered, and the roster's order does not change who gets what.
TEST(SharedPageFiles, TheRunGivesEveryMemberANameOfItsOwn)
{
    const Text ab1 = crlf({"a/b", " 1 ", ""});
    const struct {
        std::vector<const char *> aliases;
        Text data;
        std::vector<const char *> names;
    } cases[] = {
        {{"a/b", "a_b"}, "", {"a_b~2", "a_b"}},
        {{"EndOfRoster", "EndOfRoster_"}, "", {"EndOfRoster_~2", "EndOfRoster_"}},
        {{"1", "a/b"}, ab1, {"1~2", "1"}}, // the listed alias keeps its number
        {{"x|y", "x_y", "x?y"}, "", {"x_y~3", "x_y", "x_y~2"}},
        {{"a/b", "a_b", "a_b~2"}, "", {"a_b~3", "a_b", "a_b~2"}}, // a member's own name is taken
        {{"Ann", "joe", "Ann"}, "", {"Ann", "joe", "Ann~2"}},
        {{"Ann", "ann", "1"}, "", {"Ann", "ann", "1"}}, // letter case counts: nothing shared
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.aliases.front());
        MemberTable members;
        for (const char *a : c.aliases) {
            members.push_back(MemberRecord{});
            members.back().Alias = a;
        }
        const RunPageFiles files = runPageFiles(members, SafeNameTable(c.data));
        EXPECT_EQ(files.names, std::vector<Text>(c.names.begin(), c.names.end()));
        // Twins can be told apart only by their place; other aliases by themselves.
        if (std::set<std::string_view>(c.aliases.begin(), c.aliases.end()).size() < c.aliases.size())
            continue;
        std::reverse(members.begin(), members.end());
        const RunPageFiles reversed = runPageFiles(members, SafeNameTable(c.data));
        EXPECT_EQ(reversed.names, std::vector<Text>(c.names.rbegin(), c.names.rend()));
    }
}

TEST(SharedPageFiles, TheRunWarnsOnceNamingEveryShare)
{
    const SafeNameTable names(crlf({"a/b", " 1 ", ""}));
    const MemberTable members = membersNamed({"Ann", "joe", "a/b", "x|y", "Ann", "1", "x_y", "EndOfRoster"});
    EXPECT_EQ(sharedPageFilesWarning(members, runPageFiles(members, names)),
              "These members would name the same page file, and get each other's times. So that each keeps its "
              "own, this run gives them files of their own:\n"
              "\"Ann\" (member 1) keeps \"Ann.html\"; \"Ann\" (member 5) gets \"Ann~2.html\".\n"
              "\"a/b\" keeps \"1.html\"; \"1\" gets \"1~2.html\".\n"
              "\"x_y\" keeps \"x_y.html\"; \"x|y\" gets \"x_y~2.html\".\n"
              "Give each of them an alias of its own on the Members tab.");
    const MemberTable apart = membersNamed({"Ann", "ann", "1"});
    EXPECT_EQ(sharedPageFilesWarning(apart, runPageFiles(apart, SafeNameTable())), QString()); // nothing shared
}
