#include "files/LineFile.h"

#include "support/ReadOnlyFolder.h"
#include "support/TestFiles.h"

// The reasons a read gives beyond the plain cases: for links, which are never
// followed (a link to a folder, to nothing, to a file elsewhere), for a device, and
// for a file the user may not read.
TEST(ReadWholeFile, GivesTheReasonForLinksDevicesAndAFileNotToBeRead)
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
    for (const char *link : {"folder.lnk", "dangling.lnk", "file.lnk"})
        EXPECT_EQ(readWholeFile(dir.file(link)).error.text(),
                  QStringLiteral("\"%1\" is a symbolic link; links are never followed, so it is not read.").arg(link));
    EXPECT_EQ(readWholeFile(dir.file("sub")).error.text(), "\"sub\" is a folder, not a file.");
    EXPECT_EQ(readWholeFile("/dev/zero").error.text(), "\"zero\" is not a plain file.");
    EXPECT_EQ(readWholeFile(dir.file("secret.dat")).error.text(), "Cannot read \"secret.dat\": Permission denied");
    EXPECT_EQ(readWholeFile(dir.file("secret.dat"), 1).error.text(), "\"secret.dat\" is too large (over 0 MB).");
    EXPECT_FALSE(readWholeFile(dir.file("file.lnk"), 5000).ok);
    // Where a link is wanted (the installed help file), it is followed.
    const FileRead linked = readWholeFile(dir.file("file.lnk"), 5000, Links::Follow);
    EXPECT_TRUE(linked.ok);
    EXPECT_EQ(linked.data, Text(5000, 'y'));
    EXPECT_TRUE(readDataFile(dir.file("real.dat")).ok);
}
