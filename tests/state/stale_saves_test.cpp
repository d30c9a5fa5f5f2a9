// Temporary files of interrupted saves are removed at start-up; a keeper's own
// files of similar names are not.
#include "files/FileWrite.h"
#include "files/StatsFile.h"
#include "state/AppState.h"

#include "support/ScriptedServices.h"
#include "support/TestFiles.h"

TEST(StaleSaves, StartUpRemovesTheLeftoversOfInterruptedSaves)
{
    TempFolder dir;
    QDir(dir.path()).mkdir("download");
    QDir(dir.path()).mkdir("upload");
    QDir(dir.path()).mkdir("templates");
    for (const char *name : {"roster.txt", "settings.dat", "invalidchrs.dat", "times.dat"})
        writeBytes(dir.file(name), "");
    writeBytes(dir.file("stats.dat"), formatStats(unknownStats()));

    const QString ours = temporaryNameFor("roster.txt");
    const struct {
        QString name;
        bool removed;
    } cases[] = {
        {ours, true},                  // this program's naming
        {"settings.dat.aB3xY9", true}, // an earlier save's six random characters
        {"trusted-certificates.txt.Qw7rTz", true},
        {"download/Joe.txt.k3x9q", true}, // download/ holds only the program's files
        {"download/EndOfRoster.html.Zz9aB1", true},
        {"upload/tavro.htm." + temporaryNameFor("").mid(1), true},
        {temporaryNameFor("run-report.txt"), true}, // every file the program writes
        {temporaryNameFor("upload-manifest.txt"), true},
        {"upload-manifest.txt.aB3xY9", true},
        {temporaryNameFor("templates/roster.html"), true},
        {"templates/roster.html.aB3xY9", true},
        {"roster.txt.backup", false}, // a keeper's own copies
        {"roster.txt.old123", false},
        {"roster.txt.OLD", false},
        {"notes.txt.aB3xY9", false}, // not a file the program saves
        {"upload/tavro.htm.old", false},
        {"download/Joe.txt.backup-1", false},
    };
    for (const auto &c : cases)
        writeBytes(dir.file(c.name), "left\r\n");
    QDir(dir.path()).mkdir(temporaryNameFor("times.dat")); // a folder is never a leftover

    ScriptedServices ui;
    AppState(dir.path(), nullptr).LoadAll(ui);
    EXPECT_TRUE(ui.boxes.isEmpty());
    for (const auto &c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.file(c.name)), !c.removed) << c.name.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList({"times.dat.*"}, QDir::Dirs).size(), 1);
    EXPECT_EQ(readBytes(dir.file("roster.txt")), "");
}
