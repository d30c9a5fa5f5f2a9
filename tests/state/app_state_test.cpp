/*
 * Checks how AppState loads, repairs and saves the text files of its working folder, using real
 * files in a temporary folder. A typical test fills a Folder, runs LoadAll with a ScriptedServices
 * that records the message boxes, then compares the boxes, the loaded state and the bytes left on
 * disk. Different rules apply to a missing file, which is created, a malformed one, which is
 * replaced, and one that is over its cap or can't be written, which stays as it is. settled()
 * gives a folder that loads without a message, so a box points to what the test changed.
 */
#include "files/ForcedTimesFile.h"
#include "files/LineFile.h"
#include "files/RosterFile.h"
#include "files/SettingsFile.h"
#include "state/AppState.h"

#include "support/ReadOnlyFolder.h"
#include "support/ScriptedServices.h"
#include "support/TestFiles.h"

#include <QDirIterator>

namespace {
using Icon = WindowServices::Icon;

// The tests compare these messages whole, so a change of wording in the program has to be made
// here too.
const QString RosterMissing = "\"roster.txt\" was not found. File has been created, all member data lost.";
const QString SettingsMissing = "\"settings.dat\" was not found. File has been created, all settings data lost.";
const QString R1 = "Error in roster.txt. File renamed to faultyroster.txt and new roster file created.";
const QString R2 = "Error in settings.dat. File renamed to faultysettings.txt and new settings file created.";
const QString R3 = "Error in times.dat. File re-created, forced times data lost.";

// What stats.dat holds when there are no usable statistics: five lines, the same number as a good
// file.
const Text NA5 = crlf({"N/A", "N/A", "N/A", "N/A", "N/A"});
// A member takes eight lines. The seventh is the status and the eighth is empty but still
// required: without it the roster counts as faulty.
const Text OneMember = crlf({"Joe", "JO", "Joe Bloggs", "red", "http://a/joe.htm", "joe@a", "A", ""});
// The spaces around the numbers matter, since statistics are kept as text and come back with them.
const Text GoodStats = crlf({"Tuesday, 5 March 2024", "9:07 PM", " 40 ", " 3 ", "7%"});

// A working folder holding the given files.
struct Folder : TempFolder {
    using Files = std::vector<std::pair<const char *, Text>>;
    explicit Folder(const Files &files = {})
    {
        for (const auto &[name, data] : files)
            writeBytes(file(name), data);
    }
    Text bytes(const char *name) const { return readBytes(file(name)); }
    // Folders are listed along with files, so a directory created by mistake would also break a
    // comparison of names. QDir sorts by name, which is why expected lists are alphabetical.
    QStringList names() const { return QDir(path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }
};

// The four files a settled folder holds besides the roster under test.
Folder::Files settled(const Text &roster)
{
    // Empty settings, times and character files load without a message. An empty stats.dat would
    // be rewritten with N/A lines, so this one needs real content.
    return {{"roster.txt", roster},
            {"settings.dat", ""},
            {"invalidchrs.dat", ""},
            {"times.dat", ""},
            {"stats.dat", GoodStats}};
}

QList<Text> plainSettingsLines()
{
    // Nineteen lines, the full length when no upload directory is chosen. The first seven are
    // server, user name, password, point colour, Point Max, penalty and table alignment; tests
    // that replace the password use index 2.
    return {"ftp.site.net", "keeper", "clear pw", "blue", " 3 ", " 7 ", " 1 ", " 0 ", " 1 ", " 0 ",
            " 1 ",          " 1 ",    " 0 ",      " 0 ",  " 0 ", " 0 ", " 1 ", " 0 ", " 1 "};
}
} // namespace

TEST(LoadAll, FirstStartInAnEmptyFolderShowsTwoMessagesAndCreatesFiveFiles)
{
    Folder dir;
    AppState state(dir.path(), nullptr);
    ScriptedServices ui;
    int reloaded = 0;
    // Connected before the load, so that the signal sent during it is counted. An empty roster
    // must still announce itself once.
    QObject::connect(&state, &AppState::membersReloaded, [&] { ++reloaded; });
    state.LoadAll(ui);

    // An ASSERT, because the lines below index the boxes and would run past the end if one were
    // absent.
    ASSERT_EQ(ui.boxes.size(), 2);
    EXPECT_EQ(ui.boxes[0].text, RosterMissing);
    EXPECT_EQ(ui.boxes[1].text, SettingsMissing);
    for (const auto &box : ui.boxes) {
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.icon, Icon::Error);
        EXPECT_EQ(box.buttons, WindowServices::Buttons::Ok);
    }
    EXPECT_EQ(dir.names(), (QStringList{"invalidchrs.dat", "roster.txt", "settings.dat", "stats.dat", "times.dat"}));
    for (const char *name : {"roster.txt", "settings.dat", "invalidchrs.dat", "times.dat"})
        EXPECT_EQ(QFileInfo(dir.file(name)).size(), 0) << name;
    // Unlike the other four, the statistics file is not created empty.
    EXPECT_EQ(dir.bytes("stats.dat"), NA5);

    EXPECT_TRUE(state.members().empty());
    EXPECT_TRUE(state.forcedLines().isEmpty());
    EXPECT_EQ(state.forcedCaption(), "0 forced times in effect:");
    EXPECT_EQ(state.settings(), Settings());
    EXPECT_EQ(state.stats(), unknownStats());
    EXPECT_EQ(reloaded, 1);

    // The next start is silent.
    state.LoadAll(ui);
    // The same recorder is used again, so a count still at 2 means the second load added no box.
    EXPECT_EQ(ui.boxes.size(), 2);
}

TEST(LoadAll, ReadsEveryFileIntoMemory)
{
    QList<Text> settingsLines = plainSettingsLines();
    // With the password line blank, this test doesn't depend on how a stored password is read.
    settingsLines[2] = "";
    // Ann has empty fields between her name and status and is still accepted: the reader needs the
    // right number of lines, not filled ones. In times.dat, 3 is shown as Villa and 1 as Special
    // Agent. The sixth line of stats.dat is ignored.
    Folder dir(Folder::Files{{"roster.txt", OneMember + crlf({"Ann", "", "", "", "", "", "B", ""})},
                             {"settings.dat", joinLines(settingsLines)},
                             {"invalidchrs.dat", ""},
                             {"times.dat", crlf({"Joe", " 3 ", " 1 ", "1:05", ""})},
                             {"stats.dat", GoodStats + "more\r\n"}});
    AppState state(dir.path(), nullptr);
    ScriptedServices ui;
    state.LoadAll(ui);
    EXPECT_TRUE(ui.boxes.isEmpty());
    ASSERT_EQ(state.members().size(), 2u); // banned members stay between runs
    EXPECT_EQ(state.members()[1].Status, "B");
    EXPECT_EQ(state.settings().Server, "ftp.site.net");
    EXPECT_EQ(state.settings().PointColor, "blue");
    // Settings numbers are parsed, so " 7 " becomes 7, while the statistics below keep their
    // spaces.
    EXPECT_EQ(state.settings().Penalty, 7);
    EXPECT_EQ(state.settings().Rank123, 1);
    EXPECT_EQ(state.forcedLines(), QStringList{"Joe - Villa - Special Agent - 1:05"});
    // The caption uses the singular for exactly one time; zero takes the plural, as in the
    // first-start test.
    EXPECT_EQ(state.forcedCaption(), "1 forced time in effect:");
    EXPECT_EQ(state.stats(), (Stats{"Tuesday, 5 March 2024", "9:07 PM", " 40 ", " 3 ", "7%"}));
}

TEST(LoadAll, RepairsEachUnreadableFileWithItsMessageAndStartsOver)
{
    // Seven lines, one short of a member.
    const Text cutRoster = crlf({"a", "b", "c", "d", "e", "f", "A"});
    QList<Text> tenLines = plainSettingsLines().mid(0, 10);
    QList<Text> tenLinesBlankPassword = tenLines;
    // The faulty settings are set aside with the password line blanked, so the expected copy
    // differs from the input in that line.
    tenLinesBlankPassword[2] = "";
    // Joe's group is complete and Ann's stops after two lines. The whole file is rejected, so
    // Joe's time is dropped from memory as well.
    const Text cutTimes = crlf({"Joe", " 3 ", " 1 ", "1:05", "", "Ann", " 2 "});

    // The content replaces one file of a settled folder. The messages are the full list expected,
    // empty for a silent repair, and the last field names files whose bytes are checked
    // afterwards.
    struct Case {
        const char *why;
        const char *file;
        Text content;
        QStringList messages;
        std::vector<std::pair<const char *, Text>> after;
    } cases[] = {
        {"roster lacking its last empty line",
         "roster.txt",
         cutRoster,
         {R1},
         {{"roster.txt", ""}, {"faultyroster.txt", cutRoster}}},
        {"roster with an extra empty line, lone CRs",
         "roster.txt",
         "a\rb\rc\rd\re\rf\rA\r\r\r",
         {R1},
         {{"roster.txt", ""}, {"faultyroster.txt", crlf({"a", "b", "c", "d", "e", "f", "A", "", ""})}}},
        {"settings of ten lines",
         "settings.dat",
         joinLines(tenLines),
         {R2},
         {{"faultysettings.txt", joinLines(tenLinesBlankPassword)}}},
        {"settings with Point Max 12",
         "settings.dat",
         joinLines(plainSettingsLines()).replace(" 3 \r\n", " 12 \r\n"),
         {R2},
         {}},
        // The faulty forced times are kept byte for byte before times.dat is emptied.
        {"times cut inside a group", "times.dat", cutTimes, {R3}, {{"times.dat", ""}, {"faultytimes.txt", cutTimes}}},
        {"times with a level too large, lone CRs",
         "times.dat",
         "Joe\r 99999 \r 1 \r1:05\r\r",
         {R3},
         {{"times.dat", ""}, {"faultytimes.txt", "Joe\r 99999 \r 1 \r1:05\r\r"}}},
        {"stats of three lines", "stats.dat", crlf({"a", "b", "c"}), {}, {{"stats.dat", NA5}}},
        {"stats empty", "stats.dat", "", {}, {{"stats.dat", NA5}}},
    };
    for (const Case &c : cases) {
        Folder dir(settled(OneMember));
        writeBytes(dir.file(c.file), c.content);
        AppState state(dir.path(), nullptr);
        ScriptedServices ui;
        state.LoadAll(ui);
        EXPECT_EQ(ui.boxTexts(), c.messages) << c.why;
        for (const auto &box : ui.boxes) {
            EXPECT_EQ(box.title, "Error") << c.why;
            EXPECT_EQ(box.icon, Icon::Error) << c.why;
            EXPECT_EQ(box.buttons, WindowServices::Buttons::Ok) << c.why;
        }
        // The copies differ in line ends: the roster is written out again line by line, so its
        // lone CRs become CRLF, while the times copy keeps its CRs.
        for (const auto &[name, bytes] : c.after)
            EXPECT_EQ(dir.bytes(name), bytes) << c.why << ": " << name;
        // A repaired folder loads silently.
        ScriptedServices again;
        // A new AppState reads the repaired folder from disk, which shows that what the repair
        // wrote is accepted by the reader and not repaired again at each start.
        AppState(dir.path(), nullptr).LoadAll(again);
        EXPECT_TRUE(again.boxes.isEmpty()) << c.why;
        if (QString(c.file) == "stats.dat") {
            EXPECT_EQ(state.stats(), unknownStats());
        }
        if (QString(c.file) == "times.dat") {
            EXPECT_EQ(state.forcedCaption(), "0 forced times in effect:");
            EXPECT_TRUE(state.forcedLines().isEmpty());
        }
        if (QString(c.file) == "roster.txt") {
            EXPECT_TRUE(state.members().empty());
        }
    }
}

TEST(LoadAll, AFaultySettingsFileKeepsWhatWasReadAndIsWrittenComplete)
{
    Folder dir(settled(OneMember));
    // Ten of nineteen lines, so reading stops partway through the check boxes.
    writeBytes(dir.file("settings.dat"), joinLines(plainSettingsLines().mid(0, 10)));
    AppState state(dir.path(), nullptr);
    ScriptedServices ui;
    state.LoadAll(ui);
    EXPECT_EQ(ui.boxTexts(), QStringList{R2});
    // Starts from the defaults, because fields after the tenth line must keep them.
    Settings expected;
    expected.Server = "ftp.site.net";
    expected.Username = "keeper";
    expected.Password = "clear pw"; // used for the session, never written in clear
    expected.PointColor = "blue";
    expected.PtMax = 3;
    expected.Penalty = 7;
    expected.TableAlign = 1;
    expected.Tavro = 1; // line 9; line 10 is 0 and the rest were never read
    EXPECT_EQ(state.settings(), expected);
    EXPECT_EQ(dir.bytes("settings.dat"), formatSettings(expected));
    // The rewritten file has the full nineteen lines although ten were read; the unread settings
    // are filled in from memory.
    EXPECT_EQ(splitLines(dir.bytes("settings.dat")).size(), 19);
    // The password must not appear in clear in either file: the rewritten settings or the copy set
    // aside.
    EXPECT_FALSE(dir.bytes("settings.dat").contains("clear pw"));
    EXPECT_FALSE(dir.bytes("faultysettings.txt").contains("clear pw"));
}

TEST(LoadAll, EveryFileFaultyAtOnceIsRepairedInOrder)
{
    // A single line is too short for each of the four formats.
    Folder dir(Folder::Files{{"roster.txt", "x\r\n"},
                             {"settings.dat", "x\r\n"},
                             {"invalidchrs.dat", ""},
                             {"times.dat", "x\r\n"},
                             {"stats.dat", "x\r\n"}});
    ScriptedServices ui;
    AppState state(dir.path(), nullptr);
    state.LoadAll(ui);
    // The boxes follow the order roster, settings, times. The statistics are repaired too, but
    // without a message.
    EXPECT_EQ(ui.boxTexts(), (QStringList{R1, R2, R3}));
    EXPECT_EQ(dir.bytes("stats.dat"), NA5);
}

TEST(LoadAll, AnEmptySettingsFileChangesNoControl)
{
    Folder dir(settled(OneMember));
    AppState state(dir.path(), nullptr);
    // Values that differ from the defaults, so a reset during the load would show up in the final
    // comparison.
    Settings live;
    live.Server = "typed.example";
    live.PtMax = 4;
    live.Directory = 1;
    live.DirectoryText = "dir";
    // Must come before LoadAll, since the test is about settings already in memory when the empty
    // file is read.
    state.setSettings(live);
    ScriptedServices ui;
    state.LoadAll(ui);
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(state.settings(), live);
}

TEST(LoadAll, AReadOnlyFolderIsReportedOnceAndNeverLoops)
{
    // The names in mentioned must all appear in the single box, and members is the number still
    // loaded from the roster.
    struct Case {
        const char *why;
        std::vector<std::pair<const char *, Text>> files;
        QStringList mentioned;
        int members;
    } cases[] = {
        {"empty folder", {}, {"roster.txt", "settings.dat", "invalidchrs.dat", "times.dat", "stats.dat"}, 0},
        {"no statistics yet",
         {{"roster.txt", OneMember}, {"settings.dat", ""}, {"invalidchrs.dat", ""}, {"times.dat", ""}},
         {"stats.dat"},
         1},
        {"faulty roster cannot be set aside",
         {{"roster.txt", "cut\r\n"},
          {"settings.dat", ""},
          {"invalidchrs.dat", ""},
          {"times.dat", ""},
          {"stats.dat", GoodStats}},
         {"roster.txt", "faultyroster.txt"},
         0},
        {"faulty settings and times",
         {{"roster.txt", OneMember},
          {"settings.dat", "x\r\n"},
          {"invalidchrs.dat", ""},
          {"times.dat", "x\r\n"},
          {"stats.dat", GoodStats}},
         {"settings.dat", "times.dat"},
         1},
    };
    for (const Case &c : cases) {
        Folder dir;
        for (const auto &[name, bytes] : c.files)
            writeBytes(dir.file(name), bytes);
        // Taken before the load, to show later that no file was added, renamed or removed.
        const QStringList before = dir.names();
        ScriptedServices ui;
        AppState state(dir.path(), nullptr);
        {
            // The guard covers the load alone. It ends with the block, before the checks read the
            // files and before the temporary folder is deleted.
            ReadOnlyFolder readOnly(dir.path());
            state.LoadAll(ui);
        }
        // Several failures are gathered into one box: the empty folder has five files that can't
        // be created, yet one message names them all.
        ASSERT_EQ(ui.boxes.size(), 1) << c.why << ": " << ui.boxTexts().join(" | ").toStdString();
        const QString text = ui.boxes[0].text;
        EXPECT_EQ(ui.boxes[0].icon, Icon::Error);
        for (const QString &name : c.mentioned)
            EXPECT_TRUE(text.contains(name)) << c.why << ": " << text.toStdString();
        // The usual "has been created" text would be untrue here, as nothing could be written.
        EXPECT_FALSE(text.contains("has been created")) << c.why;
        EXPECT_EQ(dir.names(), before) << c.why; // nothing written, nothing lost
        for (const auto &[name, bytes] : c.files)
            EXPECT_EQ(dir.bytes(name), bytes) << c.why << ": " << name;
        // A readable roster is still loaded when another file can't be repaired. The faulty one
        // gives no members, even though it stays on disk.
        EXPECT_EQ(int(state.members().size()), c.members) << c.why;
    }
}

TEST(LoadAll, AFileThatIsAFolderIsReportedOnceAndLeftAlone)
{
    for (const char *name : {"roster.txt", "settings.dat", "times.dat", "stats.dat", "invalidchrs.dat"}) {
        Folder dir(settled(OneMember));
        // The file has to go first, because mkdir fails when the name is already taken.
        QFile::remove(dir.file(name));
        ASSERT_TRUE(QDir(dir.path()).mkdir(name));
        ScriptedServices ui;
        AppState state(dir.path(), nullptr);
        state.LoadAll(ui);
        const bool silent = QString(name) == "invalidchrs.dat"; // only the safe-name operations read it
        ASSERT_EQ(ui.boxes.size(), silent ? 0 : 1) << name;
        if (!silent) {
            EXPECT_TRUE(ui.boxes[0].text.contains(name)) << ui.boxes[0].text.toStdString();
            // Something does exist under that name, so it must not be reported as missing and
            // newly created.
            EXPECT_FALSE(ui.boxes[0].text.contains("was not found. File has been created"));
        }
        EXPECT_TRUE(QFileInfo(dir.file(name)).isDir());
        // Only a roster that can't be read costs members; trouble with another file leaves Joe
        // loaded.
        EXPECT_EQ(state.members().size(), QString(name) == "roster.txt" ? 0u : 1u) << name;
    }
}

TEST(SaveSettings, WritesTheFileAtomicallyAndReportsAFailure)
{
    Folder dir(settled(OneMember));
    AppState state(dir.path(), nullptr);
    ScriptedServices ui;
    state.LoadAll(ui);
    // Changes a copy and hands it back, so the fields not touched here keep their loaded values.
    Settings s = state.settings();
    s.Password = "secret";
    s.Directory = 1;
    s.DirectoryText = "public";
    state.setSettings(s);
    EXPECT_TRUE(state.SaveSettings(ui));
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(dir.bytes("settings.dat"), formatSettings(s));
    // One line more than the usual nineteen: with Directory at 1, the directory text is written as
    // well.
    EXPECT_EQ(splitLines(dir.bytes("settings.dat")).size(), 20);

    {
        // The second save repeats the same settings in a folder that refuses writing. It must
        // return false and show a box, and the file from the first save must survive whole.
        ReadOnlyFolder readOnly(dir.path());
        EXPECT_FALSE(state.SaveSettings(ui));
    }
    // The successful save added no box, so this one belongs to the failed save.
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].text.startsWith("The settings could not be saved.\nCannot write \"settings.dat\""))
        << ui.boxes[0].text.toStdString();
    EXPECT_EQ(dir.bytes("settings.dat"), formatSettings(s));
}

// A file over a cap is no faulty file: it is refused with a message naming it and left
// byte for byte as it is, with no copy set aside.
TEST(LoadAll, AFileOverItsCapIsRefusedAndLeftAsItIs)
{
    Text manyTimes;
    const Text group = crlf({"a", " 1 ", " 1 ", "1:00", ""});
    manyTimes.reserve(group.size() * (MaxForcedTimes + 1));
    // The loop includes its upper limit and so adds one group too many: a cap of 2 would give 3
    // groups. Each group is well formed, so the count alone is the reason for refusal.
    for (qsizetype i = 0; i <= MaxForcedTimes; ++i)
        manyTimes += group;
    // The two rows reach their caps differently: the roster by size in bytes, the times by number
    // of entries.
    struct Case {
        const char *file;
        Text content;
        qint64 sparseSize; // grown to this size (sparse, cheap) when not 0
        const char *faultyCopy;
    } cases[] = {
        {"roster.txt", OneMember, MaxRosterBytes + 1, "faultyroster.txt"},
        {"times.dat", manyTimes, 0, "faultytimes.txt"},
    };
    for (const Case &c : cases) {
        Folder dir(settled(OneMember));
        writeBytes(dir.file(c.file), c.content);
        if (c.sparseSize) {
            // Growing the file to one byte over the cap saves writing real data. The ASSERT
            // matters, because with a failed resize the roster would be valid and the test would
            // be checking nothing.
            ASSERT_TRUE(QFile(dir.file(c.file)).resize(c.sparseSize));
        }
        // Measured after the file has been grown and before the load, so it is the size that must
        // remain.
        const qint64 size = QFileInfo(dir.file(c.file)).size();
        ScriptedServices ui;
        AppState state(dir.path(), nullptr);
        state.LoadAll(ui);
        ASSERT_EQ(ui.boxes.size(), 1) << c.file;
        EXPECT_TRUE(ui.boxes[0].text.contains(c.file)) << ui.boxes[0].text.toStdString();
        EXPECT_TRUE(ui.boxes[0].text.contains("left as it is")) << ui.boxes[0].text.toStdString();
        EXPECT_EQ(QFileInfo(dir.file(c.file)).size(), size) << c.file;
        // A faulty file would have been copied under this name; a refused one must not be.
        EXPECT_FALSE(QFile::exists(dir.file(c.faultyCopy))) << c.file;
    }
}
