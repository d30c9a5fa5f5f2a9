#include "files/SafeNames.h"

#include "support/TestFiles.h"

TEST(SafeNames, NineCharactersMakeAnAliasUnsafe)
{
    for (const char *unsafe : {"a\\b", "a/b", "c:d", "x*", "y?", "\"q\"", "<", ">", "p|q"})
        EXPECT_TRUE(IsUnsafeAlias(unsafe)) << unsafe;
    for (const char *safe : {"a b", "a.b", "a-b", "", "\x80\xff", "a\tb"})
        EXPECT_FALSE(IsUnsafeAlias(safe)) << safe;
}

TEST(SafeNames, AssignGivesTheSmallestFreeNumberAndAppendsAGroup)
{
    struct Case {
        Text before;
        const char *alias;
        Text after;
    } cases[] = {
        {"", "a/b", crlf({"a/b", " 1 ", ""})},
        {crlf({"x?", " 1 ", "", "y*", " 3 ", ""}), "z:", crlf({"x?", " 1 ", "", "y*", " 3 ", "", "z:", " 2 ", ""})},
        {crlf({"a", " 1 ", "", "b", " 2 ", "", "c", " 4 ", ""}), "d|",
         crlf({"a", " 1 ", "", "b", " 2 ", "", "c", " 4 ", "", "d|", " 3 ", ""})},
        {crlf({"a", " 2 ", "", "b", " 3 ", ""}), "e>", crlf({"a", " 2 ", "", "b", " 3 ", "", "e>", " 1 ", ""})},
        {crlf({"a", " 1 ", "", "b", " 1 ", "", "c", " 2 ", ""}), "f<",
         crlf({"a", " 1 ", "", "b", " 1 ", "", "c", " 2 ", "", "f<", " 3 ", ""})},
        // Already listed: nothing changes.
        {crlf({"a/b", " 7 ", "x"}), "a/b", crlf({"a/b", " 7 ", "x"})},
        // Letter case counts.
        {crlf({"a/b", " 1 ", ""}), "A/B", crlf({"a/b", " 1 ", "", "A/B", " 2 ", ""})},
        // Cut by hand: a group lacking only its separator stays, a shorter one goes.
        {"a/b\r\n 1 ", "c:d", crlf({"a/b", " 1 ", "", "c:d", " 2 ", ""})},
        {crlf({"a/b", " 1 ", "", "c:d"}), "e*", crlf({"a/b", " 1 ", "", "e*", " 2 ", ""})},
    };
    for (const Case &c : cases) {
        TempFolder dir;
        const QString path = dir.file("invalidchrs.dat");
        writeBytes(path, c.before);
        EXPECT_EQ(AssignAliasNumber(path, c.alias), "");
        EXPECT_EQ(readBytes(path), c.after) << c.before.toStdString();
    }
}

TEST(SafeNames, SafeNameIsTheListedNumberOrTheAliasItself)
{
    const Text data = crlf({"a/b", " 1 ", "", "x?", " 12 ", "", "a/b", " 3 ", ""});
    struct Case {
        const char *alias;
        Text name;
    } cases[] = {
        {"a/b", "3"}, // the last match wins
        {"x?", "12"},
        // An unsafe alias the file does not list (a roster edited by hand) never names
        // a path of its own: its unsafe characters become "_".
        {"A/B", "A_B"},
        {"../up", ".._up"},
        {"plain", "plain"},
        {"..", ".."},
        // Line by line, not by groups: an empty alias matches the separator lines,
        // and the line after one (the next group's alias) reads as 0.
        {"", "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SafeNameTable(data)(c.alias), c.name) << c.alias;
    EXPECT_EQ(SafeNameTable(crlf({"x?", " 2.5 ", ""}))("x?"), "2.5");
    EXPECT_EQ(SafeNameTable("x?")("x?"), "x_"); // no line after the match

    TempFolder dir;
    EXPECT_EQ(SafeName(dir.file("invalidchrs.dat"), "a/b"), "a_b"); // no file
    writeBytes(dir.file("invalidchrs.dat"), "");
    ASSERT_EQ(AssignAliasNumber(dir.file("invalidchrs.dat"), "a/b"), "");
    EXPECT_EQ(SafeName(dir.file("invalidchrs.dat"), "a/b"), "1");
}

TEST(SafeNames, ReleaseDropsTheAliasAndFreesItsNumber)
{
    const Text data = crlf({"a/b", " 1 ", "sep", "c:d", "2", "", "A/B", " 3 ", ""});
    EXPECT_EQ(releaseAliasNumberIn(data, "a/b", false), crlf({"c:d", "2", "", "A/B", " 3 ", ""}));
    EXPECT_EQ(releaseAliasNumberIn(data, "c:d", false), crlf({"a/b", " 1 ", "", "A/B", " 3 ", ""}));
    EXPECT_EQ(releaseAliasNumberIn(data, "c:d", true), crlf({"a/b", " 1 ", "sep", "A/B", " 3 ", ""}));
    EXPECT_EQ(releaseAliasNumberIn(data, "none", true), data);

    TempFolder dir;
    const QString path = dir.file("invalidchrs.dat");
    writeBytes(path, data);
    ASSERT_EQ(ReleaseAliasNumber(path, "a/b"), "");
    ASSERT_EQ(AssignAliasNumber(path, "new/"), "");
    EXPECT_EQ(SafeName(path, "new/"), "1"); // the released number is free again
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"invalidchrs.dat"});
}
