// Saves on a full file system: each keeps the old file whole and says why in the
// system's words; a failed append is undone to the file's old length.
#include "files/BackupFile.h"
#include "files/ForcedTimesFile.h"
#include "files/LineFile.h"
#include "files/RosterFile.h"
#include "files/SafeNames.h"
#include "files/SettingsFile.h"
#include "files/StatsFile.h"
#include "files/TrustedCertificates.h"
#include "state/AppState.h"

#include "support/ScriptedServices.h"
#include "support/SmallFileSystem.h"
#include "support/TestFiles.h"

#include <functional>

namespace {
const QString NoSpace = QStringLiteral("No space left on device");

#define SKIP_UNLESS_MOUNTED(fs)                                                                                        \
    if (!(fs).mounted())                                                                                               \
    GTEST_SKIP() << (fs).whyNot().toStdString()

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

MemberRecord member(const char *alias)
{
    MemberRecord m;
    m.Alias = alias;
    m.Status = "A";
    return m;
}
} // namespace

// Every writer of a whole file, on a file system with not a byte free: the old
// bytes stay, no temporary file is left, and the reason is the system's.
TEST(FullDisk, EverySaveKeepsTheOldFileAndSaysWhy)
{
    SmallFileSystem fs;
    SKIP_UNLESS_MOUNTED(fs);
    QDir(fs.path()).mkdir("download");
    QDir(fs.path()).mkdir("upload");
    const Text oldTimes = crlf({"Joe", " 3 ", " 1 ", "1:05", "", "Ann", " 2 ", " 0 ", "0:45", ""});

    struct Case {
        const char *what;
        const char *file;
        Text old;
        std::function<QString(const QString &path)> save;
    } cases[] = {
        {"roster", "roster.txt", formatRoster({member("Joe")}, RosterOrder::Table),
         [](const QString &p) {
             return WriteRoster(p, {member("Joe"), member("Ann")}, RosterOrder::Table);
         }},
        {"settings", "settings.dat", formatSettings(Settings{}),
         [](const QString &p) {
             Settings s;
             s.Server = "ftp.elsewhere.org";
             return writeSettingsFile(p, s);
         }},
        {"a forced time changed", "times.dat", oldTimes,
         [](const QString &p) { return SetForcedTime(p, "Joe", 3, 1, "1:07"); }},
        {"forced times purged", "times.dat", oldTimes, [](const QString &p) { return PurgeForcedTimes(p, "Joe"); }},
        {"a safe name released", "invalidchrs.dat", crlf({"a/b", " 1 ", "", "c:d", " 2 ", ""}),
         [](const QString &p) { return ReleaseAliasNumber(p, "a/b"); }},
        {"statistics", "stats.dat", formatStats(unknownStats()),
         [](const QString &p) { return writeFileAtomic(p, formatStats("Tuesday", "9:07 PM", 40, 3)).text(); }},
        {"trusted certificates", "trusted-certificates.txt", "ftp.example.net:21 AB:CD\r\n",
         [](const QString &p) {
             TrustedCertificates trusted(p);
             trusted.load();
             return trusted.pin("other.example.net:21", "EF:01");
         }},
        {"a backup", "download/Joe.txt", formatBackup({}),
         [](const QString &p) {
             PerLevel<std::int16_t> times{};
             times[0][0] = 83;
             return BackupFile(p).write(times);
         }},
        {"a page", "upload/tavro.htm", "<p>old</p>\r\n",
         [](const QString &p) { return writeFileReplace(p, "<p>new</p>\r\n").text(); }},
        {"a page written in pieces", "upload/tavro2.htm", "<p>old</p>\r\n",
         [](const QString &p) {
             return writeFileReplaceStreamed(p,
                                             [](const ByteSink &sink) {
                                                 const Text row(1000, 'r');
                                                 for (int i = 0; i < 100; ++i)
                                                     if (const int error = sink(row.constData(), row.size()))
                                                         return error;
                                                 return 0;
                                             })
                 .text();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = fs.file(c.file);
        writeBytes(path, c.old);
        const QString folder = QFileInfo(path).path();
        const QStringList before = entries(folder);
        fs.fill();
        const QString why = c.save(path);
        fs.makeRoom();
        EXPECT_TRUE(why.contains(NoSpace)) << why.toStdString();
        EXPECT_TRUE(why.contains(QFileInfo(path).fileName())) << why.toStdString();
        EXPECT_EQ(readBytes(path), c.old);
        EXPECT_EQ(entries(folder), before);
        // With room again the same save goes through.
        EXPECT_EQ(c.save(path), QString());
        EXPECT_NE(readBytes(path), c.old);
    }
}

// An append that the disk cuts short is taken back: half a group at the end would
// make the whole file faulty at the next start. The groups are larger than a
// memory page, so part of one does reach the file before the write fails.
TEST(FullDisk, AFailedAppendIsUndoneToTheOldLength)
{
    SmallFileSystem fs;
    SKIP_UNLESS_MOUNTED(fs);
    const Text longAlias(9000, 'x');
    const Text unsafeAlias = "a/" + longAlias;

    struct Case {
        const char *what;
        const char *file;
        Text old;
        std::function<QString(const QString &path)> append;
    } cases[] = {
        {"a new forced time", "times.dat", crlf({"Joe", " 3 ", " 1 ", "1:05", ""}),
         [&](const QString &p) { return SetForcedTime(p, longAlias, 3, 1, "1:07"); }},
        {"a new safe name", "invalidchrs.dat", crlf({"a/b", " 1 ", ""}),
         [&](const QString &p) { return AssignAliasNumber(p, unsafeAlias); }},
        {"a line of errors.txt", "errors.txt", "Joe\r\n",
         [&](const QString &p) {
             AppendFile errors(p);
             return errors.append(longAlias + "\r\n").text();
         }},
        {"a file the append would create",
         "new.dat",
         {},
         [&](const QString &p) { return appendToFile(p, longAlias).text(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = fs.file(c.file);
        if (!c.old.isEmpty())
            writeBytes(path, c.old);
        fs.fill();
        const QString why = c.append(path);
        fs.makeRoom();
        EXPECT_TRUE(why.contains(NoSpace)) << why.toStdString();
        EXPECT_EQ(QFileInfo(path).size(), c.old.size());
        EXPECT_EQ(readBytes(path), c.old);
        EXPECT_EQ(QFileInfo::exists(path), !c.old.isEmpty());
        EXPECT_EQ(c.append(path), QString());
        EXPECT_GE(QFileInfo(path).size(), c.old.size() + longAlias.size());
    }
}

// The Settings tab's save on a full disk: its box gives the system's reason.
TEST(FullDisk, TheSettingsBoxGivesTheSystemsReason)
{
    SmallFileSystem fs;
    SKIP_UNLESS_MOUNTED(fs);
    for (const char *name : {"roster.txt", "settings.dat", "invalidchrs.dat", "times.dat"})
        writeBytes(fs.file(name), "");
    writeBytes(fs.file("stats.dat"), formatStats(unknownStats()));
    AppState state(fs.path(), nullptr);
    ScriptedServices ui;
    state.LoadAll(ui);
    ASSERT_TRUE(ui.boxes.isEmpty());
    fs.fill();
    EXPECT_FALSE(state.SaveSettings(ui));
    fs.makeRoom();
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text,
              "The settings could not be saved.\nCannot write \"settings.dat\": No space left on device");
    EXPECT_EQ(readBytes(fs.file("settings.dat")), "");
}

// The start-up repairs on a full disk: the faulty file is left as it is and the one
// box names the reason; nothing is emptied that was not first set aside.
TEST(FullDisk, ARepairThatCannotBeWrittenLeavesTheFaultyFile)
{
    SmallFileSystem fs;
    SKIP_UNLESS_MOUNTED(fs);
    const struct {
        const char *file;
        Text faulty;
    } cases[] = {
        {"roster.txt", crlf({"a", "b", "c"})}, {"settings.dat", crlf({"x"})}, {"times.dat", crlf({"Joe", " 3 "})}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        for (const char *name : {"roster.txt", "settings.dat", "invalidchrs.dat", "times.dat"})
            writeBytes(fs.file(name), "");
        writeBytes(fs.file("stats.dat"), formatStats(unknownStats()));
        writeBytes(fs.file(c.file), c.faulty);
        fs.fill();
        AppState state(fs.path(), nullptr);
        ScriptedServices ui;
        state.LoadAll(ui);
        fs.makeRoom();
        EXPECT_EQ(readBytes(fs.file(c.file)), c.faulty);
        ASSERT_EQ(ui.boxes.size(), 1);
        EXPECT_TRUE(ui.boxes[0].text.contains(NoSpace)) << ui.boxes[0].text.toStdString();
        EXPECT_TRUE(ui.boxes[0].text.contains(c.file)) << ui.boxes[0].text.toStdString();
    }
}
