#include "files/LineFile.h"

#include "support/ReadOnlyFolder.h"
#include "support/TestFiles.h"

#include <QFileInfo>

// Appending through one open file leaves what appending file by file leaves, line by
// line, and gives the same reasons; a failure does not stop the next append.
TEST(AppendFile, AppendsAsAppendToFileDoes)
{
    TempFolder dir;
    const Text lines[] = {"ann\r\n", "bob - No backup!\r\n", Text("x\0y\r\n", 5)};
    writeBytes(dir.file("kept.txt"), "old\r\n");
    writeBytes(dir.file("each.txt"), "old\r\n");
    AppendFile kept(dir.file("kept.txt"));
    for (const Text &line : lines) {
        EXPECT_EQ(kept.append(line).text(), "");
        EXPECT_EQ(appendToFile(dir.file("each.txt"), line).text(), "");
        EXPECT_EQ(readBytes(dir.file("kept.txt")), readBytes(dir.file("each.txt")));
    }
    AppendFile created(dir.file("new.txt"));
    EXPECT_EQ(created.append("ann\r\n").text(), "");
    EXPECT_EQ(readBytes(dir.file("new.txt")), "ann\r\n");

    QDir(dir.path()).mkdir("folder.txt");
    AppendFile folder(dir.file("folder.txt"));
    EXPECT_EQ(folder.append("x").text(), appendToFile(dir.file("folder.txt"), "x").text());
    EXPECT_NE(folder.append("x").text(), "");

    AppendFile later(dir.file("later.txt"));
    {
        ReadOnlyFolder readOnly(dir.path());
        const QString why = appendToFile(dir.file("later.txt"), "x").text();
        EXPECT_NE(why, "");
        EXPECT_EQ(later.append("x").text(), why);
    }
    EXPECT_EQ(later.append("ann\r\n").text(), ""); // the folder writable again
    EXPECT_EQ(readBytes(dir.file("later.txt")), "ann\r\n");
}

// errors.txt, times.dat or invalidchrs.dat as a link to a file elsewhere: neither way
// of appending writes through it, and both name the link.
TEST(AppendFile, NeverAppendsThroughALink)
{
    TempFolder dir, elsewhere;
    writeBytes(elsewhere.file("passwd"), "root:x:0:0\r\n");
    QFile::link(elsewhere.file("passwd"), dir.file("errors.txt"));
    const QString refused = "\"errors.txt\" is a symbolic link; links are never followed, so it is not written.";
    EXPECT_EQ(appendToFile(dir.file("errors.txt"), "ann\r\n").text(), refused);
    AppendFile errors(dir.file("errors.txt"));
    EXPECT_EQ(errors.append("ann\r\n").text(), refused);
    EXPECT_EQ(readBytes(elsewhere.file("passwd")), "root:x:0:0\r\n");
    EXPECT_TRUE(QFileInfo(dir.file("errors.txt")).isSymLink());
}
