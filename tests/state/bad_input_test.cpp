// Whatever a data file holds, every reader reads it or fails into its repair: no
// crash, no hang, and every edit still writes whole groups.
#include "files/ForcedTimesFile.h"
#include "files/LineFile.h"
#include "files/RosterFile.h"
#include "files/SafeNames.h"
#include "files/SettingsFile.h"
#include "files/StatsFile.h"
#include "model/NumberText.h"
#include "state/AppState.h"

#include "support/ScriptedServices.h"
#include "support/TestFiles.h"

#include <QRandomGenerator>

namespace {
// Feeds awkward file contents to the parsers, to the edit functions and to the start-up load.
// hostileContents builds each content with a name, which SCOPED_TRACE prints when a check fails.
// The first test works on the bytes alone: a parser need only return, while the result of an edit
// goes through wholeGroups, in threes for safe names and in fives for forced times. The second
// test puts each content into each of five files in turn and loads the same folder twice.
struct Hostile {
    const char *name;
    Text data;
};

std::vector<Hostile> hostileContents()
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator random(20240305);
    Text binary(256 * 1024, '\0');
    for (char &c : binary)
        c = char(random.bounded(256));
    // Five lines make one whole forced-time group. Repeated 20000 times that is 100000 lines:
    // whole in fives, but one line over in threes.
    const Text member = crlf({"Joe", " 3 ", " 1 ", "1:05", ""});
    return {
        {"random bytes", binary},
        {"NUL bytes", Text(64 * 1024, '\0')},
        {"NULs between line ends", Text("\0\r\n\0\r\n\0", 8).repeated(1000)},
        {"a 4 MB line without a line end", Text(4 * 1024 * 1024, '9')},
        {"a 2 MB line of blanks", Text(2 * 1024 * 1024, ' ') + "\r\n"},
        {"only line ends", Text(1024 * 1024, '\r')},
        {"only line feeds", Text(1024 * 1024, '\n')},
        {"no final line end", "Joe\r\n 3 \r\n 1 \r\n1:05\r\nsep"},
        {"numbers too large for 16 bits", crlf({"a", " 32768 ", "-32769 ", " 99999999999999999999 ", "", "x", " 1e9 ",
                                                " 65536 ", "", " 1.7976931348623157e308 "})
                                              .repeated(3)},
        {"many small groups", member.repeated(20000)},
    };
}

// The file holds whole groups of k lines, each ended.
bool wholeGroups(const Text &data, int k)
{
    return countLines(data) % k == 0 && LineCursor(data).endsWithLineEnd();
}
} // namespace

TEST(BadInput, NoReaderCrashesAndEveryEditWritesWholeGroups)
{
    for (const Hostile &h : hostileContents()) {
        SCOPED_TRACE(h.name);
        (void)parseRoster(h.data);
        (void)parseRoster(h.data, true);
        (void)parseForcedTable(h.data);
        (void)parseStats(h.data);
        Settings s;
        (void)applySettingsFile(h.data, s);
        (void)uploadCountFromSettings(h.data);
        (void)LeadingNumber(h.data);
        (void)leadingInt16(h.data);
        (void)SafeNameTable(h.data)("Joe");
        (void)showForcedTimeIn(h.data, "Joe", 3, 1);

        const FileEdit assigned = assignAliasNumberIn(h.data, "new/alias");
        // An edit marked append carries just the new bytes, so they are judged joined to the old
        // ones; otherwise data is the whole new content.
        EXPECT_TRUE(wholeGroups(assigned.append ? h.data + assigned.data : assigned.data, 3)
                    || assigned.data.isEmpty());
        EXPECT_TRUE(wholeGroups(releaseAliasNumberIn(h.data, "Joe", false), 3));
        EXPECT_TRUE(wholeGroups(releaseAliasNumberIn(h.data, "Joe", true), 3));
        for (const char *time : {"2:00", ""}) {
            const FileEdit set = setForcedTimeIn(h.data, "Joe", 3, 1, time);
            EXPECT_TRUE(wholeGroups(set.append ? h.data + set.data : set.data, 5));
        }
        EXPECT_TRUE(wholeGroups(purgeForcedTimesIn(h.data, "Joe"), 5));
    }
}

TEST(BadInput, LoadAllComesUpWhateverAFileHoldsAndTheRepairHolds)
{
    const Text roster = crlf({"Joe", "JO", "Joe Bloggs", "red", "http://a/joe.htm", "joe@a", "A", ""});
    for (const Hostile &h : hostileContents()) {
        for (const char *name : {"roster.txt", "settings.dat", "times.dat", "stats.dat", "invalidchrs.dat"}) {
            SCOPED_TRACE(std::string(h.name) + " in " + name);
            TempFolder dir;
            writeBytes(dir.file("roster.txt"), roster);
            writeBytes(dir.file("settings.dat"), "");
            writeBytes(dir.file("invalidchrs.dat"), "");
            writeBytes(dir.file("times.dat"), "");
            writeBytes(dir.file("stats.dat"), crlf({"a", "b", "c", "d", "e"}));
            // Written last, over the sound file of the same name, so exactly one file is bad in
            // each round.
            writeBytes(dir.file(name), h.data);
            ScriptedServices ui;
            AppState(dir.path(), nullptr).LoadAll(ui);
            EXPECT_LE(ui.boxes.size(), 1);
            // A fresh state on the same folder sees just what the first load left on disk; no box
            // now means the repair was written and reads as sound.
            ScriptedServices again;
            AppState(dir.path(), nullptr).LoadAll(again);
            EXPECT_TRUE(again.boxes.isEmpty()) << again.boxTexts().join(" | ").toStdString();
        }
    }
}
