#include "files/BackupFile.h"
#include "files/LineFile.h"

#include "support/ReadOnlyFolder.h"
#include "support/TestFiles.h"

#include <QFileInfo>
#include <functional>

namespace {
// What a write leaves behind, to hold the two writers side by side.
struct Outcome {
    QString error;
    Text bytes;
    QFile::Permissions permissions;
    QStringList entries;
    bool link = false;

    bool operator==(const Outcome &) const = default;
};

void PrintTo(const Outcome &o, std::ostream *os)
{
    *os << "error \"" << o.error.toStdString() << "\", bytes \"" << o.bytes.toStdString() << "\", permissions "
        << std::hex << int(o.permissions) << std::dec << ", entries \"" << o.entries.join(' ').toStdString()
        << "\", link " << o.link;
}

using Writer = std::function<FileError(const QString &, const Text &)>;

struct Case {
    const char *what;
    std::function<void(const QString &folder)> setUp;
    const char *name; // the file written, in the folder
    bool readOnlyFolder = false;
    bool link = false; // the quick writer replaces the link, the atomic one refuses it
};

Outcome writeIn(const QString &folder, const Case &c, const Writer &write)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    c.setUp(folder);
    const QString path = QDir(folder).filePath(QString::fromLatin1(c.name));
    Outcome o;
    {
        std::optional<ReadOnlyFolder> readOnly;
        if (c.readOnlyFolder)
            readOnly.emplace(folder);
        o.error = write(path, "new\r\n").text();
    }
    o.bytes = readBytes(path);
    o.permissions = QFileInfo(path).permissions();
    o.link = QFileInfo(path).isSymLink();
    o.entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    return o;
}

void existing(const QString &folder, QFile::Permissions permissions)
{
    writeBytes(QDir(folder).filePath("a.dat"), "old\r\n");
    QFile::setPermissions(QDir(folder).filePath("a.dat"), permissions);
}
} // namespace

// The quick writer skips only the syncs and replaces a link it meets: bytes,
// permissions, reasons and the files left in the folder are otherwise those of the
// atomic writer, case by case.
TEST(WriteFileReplace, LeavesWhatWriteFileAtomicLeaves)
{
    using P = QFile::Permission;
    const Case cases[] = {
        {"a new file", [](const QString &) {}, "a.dat"},
        {"an old file's permissions",
         [](const QString &f) { existing(f, P::ReadOwner | P::WriteOwner | P::ReadGroup); }, "a.dat"},
        {"a link to a file elsewhere",
         [](const QString &f) {
             QDir(f).mkdir("real");
             writeBytes(QDir(f).filePath("real/a.dat"), "old\r\n");
             QFile::link(QDir(f).filePath("real/a.dat"), QDir(f).filePath("a.dat"));
         },
         "a.dat", false, true},
        {"a folder in the way", [](const QString &f) { QDir(f).mkdir("a.dat"); }, "a.dat"},
        {"a missing folder", [](const QString &) {}, "no/a.dat"},
        {"a read-only old file", [](const QString &f) { existing(f, P::ReadOwner | P::ReadGroup); }, "a.dat"},
        {"a read-only folder", [](const QString &f) { existing(f, P::ReadOwner | P::WriteOwner); }, "a.dat", true},
        {"a read-only old file, root's override dropped", [](const QString &f) { existing(f, P::ReadOwner); }, "a.dat",
         true},
    };
    TempFolder dir;
    const QString folder = dir.file("case");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome atomic = writeIn(folder, c, writeFileAtomic);
        const Text target = readBytes(QDir(folder).filePath("real/a.dat"));
        Outcome quick = writeIn(folder, c, writeFileReplace);
        if (c.link) {
            // A data file that is a link is refused and both stay as they were.
            EXPECT_EQ(atomic.error, "\"a.dat\" is a symbolic link; links are never followed, so it is not written.");
            EXPECT_TRUE(atomic.link);
            EXPECT_EQ(target, "old\r\n");
            EXPECT_FALSE(quick.link);
            EXPECT_EQ(quick.bytes, "new\r\n");
            EXPECT_EQ(readBytes(QDir(folder).filePath("real/a.dat")), "old\r\n");
            continue;
        }
        EXPECT_EQ(quick, atomic);
    }
    // The cases do reach both ends.
    EXPECT_EQ(writeIn(folder, cases[1], writeFileReplace).bytes, "new\r\n");
    EXPECT_EQ(writeIn(folder, cases[6], writeFileReplace).bytes, "old\r\n");
}

// A link in download/ or upload/ (to the roster, to a folder, to nothing) is replaced
// by a plain file: a backup or page never writes through it.
TEST(WriteFileReplace, ReplacesALinkAndLeavesWhatItPointsAt)
{
    TempFolder dir;
    QDir(dir.path()).mkdir("download");
    QDir(dir.path()).mkdir("upload");
    QDir(dir.path()).mkdir("templates");
    const Text roster = "Joe\r\nJO\r\n\r\n\r\n\r\n\r\nA\r\n\r\n";
    writeBytes(dir.file("roster.txt"), roster);
    const struct {
        const char *link;
        const char *target;
        std::function<QString(const QString &)> write;
    } cases[] = {
        {"download/x.txt", "../roster.txt",
         [](const QString &p) {
             PerLevel<std::int16_t> times{};
             times[0][0] = 83;
             return BackupFile(p).write(times);
         }},
        {"download/x.html", "../roster.txt", [](const QString &p) { return writeFileReplace(p, "page\r\n").text(); }},
        {"upload/tavro.htm", "../templates", [](const QString &p) { return writeFileReplace(p, "page\r\n").text(); }},
        {"upload/roster.htm", "../nowhere.htm",
         [](const QString &p) { return writeFileReplace(p, "page\r\n").text(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_TRUE(QFile::link(c.target, dir.file(c.link)));
        EXPECT_EQ(c.write(dir.file(c.link)), QString());
        const QFileInfo written(dir.file(c.link));
        EXPECT_FALSE(written.isSymLink());
        EXPECT_TRUE(written.isFile());
        EXPECT_FALSE(readBytes(dir.file(c.link)).isEmpty());
    }
    EXPECT_EQ(readBytes(dir.file("roster.txt")), roster);
    EXPECT_TRUE(QFileInfo(dir.file("templates")).isDir());
    EXPECT_FALSE(QFileInfo::exists(dir.file("nowhere.htm")));
}
