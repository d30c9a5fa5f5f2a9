#include "files/LineFile.h"
#include "files/SettingsFile.h"

#include "support/TestFiles.h"

namespace {
// The 19 lines of a file without the directory line; line 8 is index 7.
QList<Text> plainLines()
{
    return {"ftp.site.net", "keeper", "",    "yellow", " 3 ", " 7 ", " 1 ", " 0 ", " 1 ", " 0 ",
            " 1 ",          " 1 ",    " 0 ", " 0 ",    " 0 ", " 0 ", " 1 ", " 0 ", " 1 "};
}
} // namespace

TEST(SettingsFile, RoundTripsNineteenOrTwentyLinesByTheDirectoryFlag)
{
    Settings s;
    s.Server = "ftp.site.net";
    s.Username = "keeper";
    s.Password = "secret";
    s.PtMax = 3;
    s.Penalty = 7;
    s.TableAlign = 1;
    s.Tavro = 1;
    s.Stage = 1;
    s.Diff = 1;
    s.KeepPages = 1;
    s.Rank123 = 1;
    const Text plain = formatSettings(s);
    EXPECT_EQ(plain, joinLines(plainLines())); // the password never reaches the file

    s.Directory = 1;
    s.DirectoryText = "public_html/ranks";
    QList<Text> withDir = plainLines();
    withDir[7] = " 1 ";
    withDir.insert(8, "public_html/ranks");
    EXPECT_EQ(formatSettings(s), joinLines(withDir));

    Settings back;
    back.Password = "from the store";
    const SettingsRead r = applySettingsFile(formatSettings(s), back);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.hadClearPassword);
    EXPECT_EQ(back.Password, "from the store"); // an empty line 3 leaves it to the store
    // The file does not carry the password, so it has to be set by hand before the two can compare
    // equal.
    back.Password = s.Password;
    EXPECT_EQ(back, s);

    // Unchecking empties the directory, and the file is 19 lines again.
    s.Directory = 0;
    applyDirectoryRule(s);
    EXPECT_EQ(s.DirectoryText, "");
    EXPECT_EQ(formatSettings(s), plain);
}

TEST(SettingsFile, EachCheckStateHasItsOwnLine)
{
    // One box checked at a time: a reader and a writer that swapped two boxes alike
    // would still round-trip, but not put the 1 on the box's own line.
    int Settings::*const boxes[] = {&Settings::Tavro,     &Settings::Tavro2,  &Settings::Stage,  &Settings::Diff,
                                    &Settings::Leaders,   &Settings::Roster,  &Settings::Points, &Settings::Pic,
                                    &Settings::KeepPages, &Settings::ShowWRs, &Settings::Rank123};
    for (bool directory : {false, true}) {
        const int first = directory ? 9 : 8; // 0-based line of the first box
        for (int i = 0; i < 11; ++i) {
            Settings s;
            if (directory) {
                s.Directory = 1;
                s.DirectoryText = "dir";
            }
            s.*boxes[i] = 1;
            const QList<Text> lines = splitLines(formatSettings(s));
            // Holds only while ChangedOnly keeps its default, since switching it off would add one
            // more line.
            ASSERT_EQ(lines.size(), first + 11);
            for (int j = 0; j < 11; ++j)
                EXPECT_EQ(lines[first + j], j == i ? " 1 " : " 0 ") << "box " << i << ", line " << first + j + 1;

            Settings back;
            ASSERT_TRUE(applySettingsFile(formatSettings(s), back).ok);
            for (int j = 0; j < 11; ++j)
                EXPECT_EQ(back.*boxes[j], j == i ? 1 : 0) << "box " << i << " read into box " << j;
        }
    }
}

TEST(SettingsFile, UploadOnlyChangedFilesIsAnAddedLineThatNeverMakesTheFileFaulty)
{
    struct Case {
        const char *why;
        QList<Text> added; // after the 19 lines
        int changedOnly;
    } cases[] = {
        {"an older copy's file: on", {}, 1},
        {"unchecked", {"changedonly=0"}, 0},
        {"checked", {"changedonly=1"}, 1},
        {"something else there keeps the default", {"junk"}, 1},
        {"out of range keeps the default", {"changedonly=7"}, 1},
        {"among other added lines", {"history=1", "changedonly=0"}, 0},
    };
    for (const Case &c : cases) {
        QList<Text> lines = plainLines();
        lines += c.added;
        Settings s;
        // Preset to the default, so the cases that must keep it expect 1 and only a line that is
        // read as 0 changes it.
        s.ChangedOnly = 1;
        EXPECT_TRUE(applySettingsFile(joinLines(lines), s).ok) << c.why;
        EXPECT_EQ(s.ChangedOnly, c.changedOnly) << c.why;
    }
    // Written only when off, so a file that never changed it stays as older copies write it.
    Settings s;
    EXPECT_FALSE(formatSettings(s).contains("changedonly"));
    s.ChangedOnly = 0;
    EXPECT_TRUE(formatSettings(s).endsWith("\r\nchangedonly=0\r\n"));
}

TEST(SettingsFile, NoChoiceIsWrittenAsMinusOneAndReadsBackAsNoChoice)
{
    Settings s;
    const Text file = formatSettings(s);
    EXPECT_EQ(splitLines(file).mid(4, 3), (QList<Text>{"-1 ", "-1 ", "-1 "}));
    Settings back;
    // Preset to a real choice, so that the -1 below can only come from the file.
    back.PtMax = 5;
    EXPECT_TRUE(applySettingsFile(file, back).ok);
    EXPECT_EQ(back.PtMax, -1);
}

TEST(SettingsFile, AFaultyLineKeepsTheValuesBeforeIt)
{
    struct Case {
        const char *why;
        int line; // 1-based line to change, 0: cut the file instead
        const char *text;
        int keepLines; // with line 0: the number of lines left
        bool ok;
    } cases[] = {
        {"directory flag set but only 19 lines", 8, " 1 ", 0, false},
        {"Point Max 12 is past its 12 entries", 5, " 12 ", 0, false},
        {"Point Max 11 is its last entry", 5, " 11 ", 0, true},
        {"Penalty 8 is past its 8 entries", 6, " 8 ", 0, false},
        {"Table Align -2", 7, "-2 ", 0, false},
        {"check state 3", 12, " 3 ", 0, false},
        {"check state 2 is grey", 12, " 2 ", 0, true},
        {"too large for 16 bits", 12, " 65536 ", 0, false},
        {"rounded halves to even: 2.5 is 2", 19, " 2.5 ", 0, true},
        {"ten lines only", 0, nullptr, 10, false},
        {"eighteen lines only", 0, nullptr, 18, false},
        {"junk after the last line", 0, nullptr, 19, true},
    };
    for (const Case &c : cases) {
        QList<Text> lines = plainLines();
        if (c.line)
            lines[c.line - 1] = c.text;
        else
            lines = lines.mid(0, c.keepLines);
        Text data = joinLines(lines);
        // All 19 lines are kept in this case, and the added text must not make the file faulty.
        if (c.keepLines == 19)
            data += "junk\r\nmore\r\n";
        Settings s;
        s.Server = "default";
        s.Rank123 = 0;
        const SettingsRead r = applySettingsFile(data, s);
        EXPECT_EQ(r.ok, c.ok) << c.why;
        EXPECT_EQ(s.Server, "ftp.site.net") << c.why; // line 1 always applied
        if (c.line == 5 && !c.ok) {
            EXPECT_EQ(s.Penalty, -1) << c.why; // nothing after the faulty line
        }
        if (c.keepLines == 10) {
            EXPECT_EQ(s.Directory, 0);
            EXPECT_EQ(s.Tavro, 1);  // line 9
            EXPECT_EQ(s.Tavro2, 0); // line 10
            EXPECT_EQ(s.Stage, 0);  // not reached
        }
    }
}

TEST(SettingsFile, AClearTextPasswordOnLine3IsUsed)
{
    QList<Text> lines = plainLines();
    lines[2] = " old secret ";
    Settings s;
    const SettingsRead r = applySettingsFile(joinLines(lines), s);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.hadClearPassword);
    // The blanks around the password are part of it and are not trimmed, unlike those around the
    // numbers.
    EXPECT_EQ(s.Password, " old secret ");
    EXPECT_EQ(splitLines(formatSettings(s))[2], "");
}

TEST(SettingsFile, AnEmptyFileChangesNothing)
{
    Settings s, before;
    s.Server = before.Server = "kept";
    const SettingsRead r = applySettingsFile("", s);
    EXPECT_TRUE(r.ok);
    // An empty file counts as ok with a flag of its own, whereas one cut off after ten lines is
    // faulty.
    EXPECT_TRUE(r.empty);
    EXPECT_EQ(s, before);
}

TEST(UploadCount, WeighsTheSavedPageStatesAndSkipsTheDirectoryLine)
{
    Settings s;
    s.Tavro = s.Stage = s.Diff = 1;
    EXPECT_EQ(uploadCountFromSettings(formatSettings(s)), 28);
    s.Directory = 1;
    s.DirectoryText = " 1 "; // must not be counted as a state
    EXPECT_EQ(uploadCountFromSettings(formatSettings(s)), 28);
    s.Tavro2 = s.Leaders = s.Roster = s.Points = s.Pic = 1;
    // The five further pages add 1 each to the 28 of the first three, 28 + 5 = 33.
    EXPECT_EQ(uploadCountFromSettings(formatSettings(s)), 33);
    EXPECT_EQ(uploadCountFromSettings(""), 0);
    EXPECT_EQ(uploadCountFromSettings(joinLines(plainLines()).left(40)), 0);
}
