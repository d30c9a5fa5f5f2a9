/*
 * Checks the handling of times.dat, a run of five-line groups: alias, level, difficulty, time and
 * separator. The data goes either straight to the parsing, listing and lookup functions or through
 * a temporary file to the functions that edit one. After a successful edit the file is compared
 * byte for byte, so blanks and line ends count too. The parser is stricter than the editors: it
 * rejects an incomplete last group, which SetForcedTime completes or drops.
 */
#include "files/ForcedTimesFile.h"

#include "support/TestFiles.h"

namespace {
// Both groups keep the exact form SetForcedTime writes, one blank on each side of a number,
// because the edit cases use them as expected output too.
const Text Joe = crlf({"Joe", " 3 ", " 1 ", "1:05", ""});
const Text Ann = crlf({"Ann", " 0 ", " 2 ", "N/A", ""});
} // namespace

TEST(ForcedTimesList, LinesAndCaptionFollowTheFile)
{
    // Level 21 and difficulty -1 have no name and are shown as numbers. Rounding takes 20.5 to 20,
    // 2.5 to 2 and -0.4 to 0.
    struct Case {
        Text data;
        QStringList lines;
        QString caption;
    } cases[] = {
        {"", {}, "0 forced times in effect:"},
        {Joe, {"Joe - Villa - Special Agent - 1:05"}, "1 forced time in effect:"},
        {Joe + Ann,
         {"Ann - Defection - Perfect Agent - N/A", "Joe - Villa - Special Agent - 1:05"},
         "2 forced times in effect:"},
        // Alphabetical without regard to case, not file order; numbers rounded halves to even.
        {crlf({"bob", " 20.5 ", " 0 ", "9:59", "", "Bob", " 2.5 ", " -0.4 ", " 1:00 ", "x", "alf", "1", "2", "", ""}),
         {"alf - Investigation - Perfect Agent - ", "Bob - Extraction - Agent -  1:00 ",
          "bob - The Duel - Agent - 9:59"},
         "3 forced times in effect:"},
        {crlf({"Out", " 21 ", " -1 ", "0:01", ""}),
         {"Out - level 21 - difficulty -1 - 0:01"},
         "1 forced time in effect:"},
    };
    for (const Case &c : cases) {
        const auto table = parseForcedTable(c.data);
        ASSERT_TRUE(table) << c.data.toStdString();
        EXPECT_EQ(forcedListLines(*table), c.lines);
        EXPECT_EQ(forcedCaption(int(table->size())), c.caption);
    }
}

TEST(ForcedTimesList, AFileCutInsideAGroupOrWithAHugeNumberIsFaulty)
{
    // Joe chopped by 2 loses its separator line, so four of the five lines remain. The last three
    // inputs hold a number outside -32768 to 32767, which must be refused, not wrapped.
    for (const Text &bad :
         {Joe.chopped(2), Joe + "Ann\r\n", Joe + Joe.left(Joe.size() - 4), crlf({"Joe", " 32768 ", " 1 ", "1:05", ""}),
          crlf({"Joe", " 3 ", "-40000", "1:05", ""}), crlf({"Joe", Text(100000, '9').constData(), " 1 ", "1:05", ""})})
        EXPECT_FALSE(parseForcedTable(bad)) << bad.toStdString();
    const auto table = parseForcedTable(crlf({"Joe", " 32767 ", "-32768", "1:05", ""}));
    ASSERT_TRUE(table);
    EXPECT_EQ((*table)[0].Level, 32767);
    EXPECT_EQ((*table)[0].Difficulty, -32768);
}

TEST(ShowForcedTime, FindsTheLastExactMatch)
{
    // Joe has two groups for level 3, difficulty 1, and the later one wins with 2:00. Numbers are
    // compared by value, so 1.0 is 1, but are not rounded first as they are for the list.
    const Text data = Joe + crlf({"Joe", "3", "1.0", "2:00", ""}) + Ann + crlf({"joe", " 3 ", " 1 ", "3:00", ""});
    EXPECT_EQ(showForcedTimeIn(data, "Joe", 3, 1), "2:00");
    EXPECT_EQ(showForcedTimeIn(data, "joe", 3, 1), "3:00");
    EXPECT_EQ(showForcedTimeIn(data, "Joe", 3, 2), "");
    EXPECT_EQ(showForcedTimeIn(data, "JOE", 3, 1), "");
    EXPECT_EQ(showForcedTimeIn(crlf({"Joe", " 2.6 ", " 1 ", "x", ""}), "Joe", 3, 1), ""); // 2.6 is not 3
}

TEST(SetForcedTime, AppendsReplacesAndRemovesGroupsByteExactly)
{
    // The numbers equal 3 and 1, but the alias has blanks around it, so edits for Joe must leave
    // the first four lines alone. A rewrite still empties the separator.
    const Text oddBlanks = crlf({" Joe ", "  3", "1  ", " 1:05 ", "sep"});
    // Two cases show when plain appending would go wrong. After a final lone CR, the LF that
    // begins the new alias would complete a CR LF and the alias would read as Ann. After a group
    // without its separator, Bo would be taken for the fifth line.
    struct Case {
        const char *why;
        Text before;
        const char *alias;
        int level, difficulty;
        const char *time;
        Text after;
    } cases[] = {
        {"new combination appends five lines", Joe, "Ann", 0, 2, "N/A", Joe + Ann},
        {"into an empty file", "", "Joe", 3, 1, "1:05", Joe},
        {"same combination changes only line 4", oddBlanks + Joe + Ann, "Joe", 3, 1, "0:59",
         crlf({" Joe ", "  3", "1  ", " 1:05 ", ""}) + crlf({"Joe", " 3 ", " 1 ", "0:59", ""}) + Ann},
        {"empty time removes, others keep order and lines", Ann + Joe + oddBlanks, "Joe", 3, 1, "",
         Ann + crlf({" Joe ", "  3", "1  ", " 1:05 ", ""})},
        {"removing what is not there rewrites unchanged but for separators", oddBlanks + Ann, "Zed", 1, 1, "",
         crlf({" Joe ", "  3", "1  ", " 1:05 ", ""}) + Ann},
        {"a text of blanks is a time", Joe, "Joe", 3, 1, "   ", crlf({"Joe", " 3 ", " 1 ", "   ", ""})},
        {"every matching group of a hand-edited file is replaced", Joe + Ann + Joe, "Joe", 3, 1, "9:00",
         crlf({"Joe", " 3 ", " 1 ", "9:00", ""}) + Ann + crlf({"Joe", " 3 ", " 1 ", "9:00", ""})},
        {"matching is exact", Joe, "joe", 3, 1, "", Joe},
        {"a group lacking its separator is made whole before appending", Joe + Ann.chopped(2), "Bo", 1, 0, "1:00",
         Joe + Ann + crlf({"Bo", " 1 ", " 0 ", "1:00", ""})},
        {"after a lone CR the file is written anew, not appended to", "Joe\r 3 \r 1 \r1:05\r\r", "\nAnn", 0, 2, "N/A",
         Joe + crlf({"\nAnn", " 0 ", " 2 ", "N/A", ""})},
        {"a group cut shorter is dropped", Joe + crlf({"Ann", " 0 "}), "Bo", 1, 0, "1:00",
         Joe + crlf({"Bo", " 1 ", " 0 ", "1:00", ""})},
    };
    for (const Case &c : cases) {
        TempFolder dir;
        const QString path = dir.file("times.dat");
        // An empty "before" leaves no file at all, so SetForcedTime has to create it.
        if (!c.before.isEmpty())
            writeBytes(path, c.before);
        EXPECT_EQ(SetForcedTime(path, c.alias, c.level, c.difficulty, c.time), "") << c.why;
        EXPECT_EQ(readBytes(path), c.after) << c.why;
        const auto table = parseForcedTable(readBytes(path));
        ASSERT_TRUE(table) << c.why;
        if (c.time[0]) {
            EXPECT_EQ(showForcedTimeIn(readBytes(path), c.alias, c.level, c.difficulty), c.time) << c.why;
        }
    }
}

TEST(PurgeForcedTimes, RemovesExactlyTheAliasAndKeepsEveryOtherLineAsRead)
{
    // The blank before this Joe makes it another alias. Its separator text must survive, since a
    // purge keeps separators where SetForcedTime empties them.
    const Text other = crlf({" Joe", " 4 ", " 0 ", "1:00", "kept separator"});
    const Text data = Joe + Ann + other + crlf({"Joe", " 5 ", " 2 ", "N/A", ""}) + crlf({"joe", " 1 ", " 1 ", "x", ""});
    TempFolder dir;
    writeBytes(dir.file("times.dat"), data);
    EXPECT_EQ(PurgeForcedTimes(dir.file("times.dat"), "Joe"), "");
    const Text after = readBytes(dir.file("times.dat"));
    EXPECT_EQ(after, Ann + other + crlf({"joe", " 1 ", " 1 ", "x", ""}));
    EXPECT_EQ(parseForcedTable(after)->size(), 3u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"times.dat"});
}

TEST(ForcedTimeEdits, ReportAFileThatCannotBeRead)
{
    TempFolder dir;
    QDir(dir.path()).mkdir("times.dat");
    EXPECT_EQ(SetForcedTime(dir.file("times.dat"), "Joe", 1, 1, "1:00"), "\"times.dat\" is a folder, not a file.");
    EXPECT_EQ(PurgeForcedTimes(dir.file("times.dat"), "Joe"), "\"times.dat\" is a folder, not a file.");
    // The lookup gives no reason: an unreadable file and a time that is not there both return an
    // empty text.
    EXPECT_EQ(ShowForcedTime(dir.file("times.dat"), "Joe", 1, 1), "");
}
