#include "files/LineFile.h"

#include "support/ReadOnlyFolder.h"
#include "support/TestFiles.h"

// The reasons a read gives beyond the plain cases: through links, and for a file the
// user may not read.
TEST(ReadWholeFile, GivesTheReasonThroughLinksAndForAFileNotToBeRead)
{
    TempFolder dir;
    QDir(dir.path()).mkdir("sub");
    QFile::link(dir.file("sub"), dir.file("folder.lnk"));
    QFile::link(dir.file("gone.dat"), dir.file("dangling.lnk"));
    writeBytes(dir.file("secret.dat"), "x\r\n");
    QFile::setPermissions(dir.file("secret.dat"), QFile::WriteOwner);
    writeBytes(dir.file("real.dat"), Text(5000, 'y'));
    QFile::link(dir.file("real.dat"), dir.file("file.lnk"));

    ReadOnlyFolder asUser(dir.path()); // also drops root's override of the permissions
    EXPECT_EQ(readWholeFile(dir.file("folder.lnk")).error.text(), "\"folder.lnk\" is a folder, not a file.");
    EXPECT_EQ(readWholeFile(dir.file("dangling.lnk")).error.text(),
              "Cannot read \"dangling.lnk\": No such file or directory");
    EXPECT_EQ(readWholeFile(dir.file("secret.dat")).error.text(), "Cannot read \"secret.dat\": Permission denied");
    EXPECT_EQ(readWholeFile(dir.file("secret.dat"), 1).error.text(), "\"secret.dat\" is too large (over 0 MB).");
    const FileRead linked = readWholeFile(dir.file("file.lnk"), 5000);
    EXPECT_TRUE(linked.ok);
    EXPECT_EQ(linked.data, Text(5000, 'y'));
    EXPECT_TRUE(readDataFile(dir.file("real.dat")).ok);
}
