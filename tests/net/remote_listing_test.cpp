// The remote directory as servers list it: only files, with their sizes, whatever the
// form (MLSD facts, the long LIST form of Unix and Windows servers and of SFTP).
#include "net/RemoteListing.h"

#include <gtest/gtest.h>

// Facts may come in any order and letter case. The name begins after the single blank that ends
// the facts, so the two blanks inside "with two  blanks.htm" survive. A line needs the type "file"
// to count, which drops the symlink and the line without facts, while a size of 0 is still listed.
TEST(RemoteListing, MlsdGivesFilesAndTheirSizesAndLeavesOutDirectories)
{
    const RemoteFiles files = parseMlsd("type=cdir;modify=20270102060000;perm=flcdmpe; .\r\n"
                                        "type=pdir;modify=20270102060000;perm=flcdmpe; ..\r\n"
                                        "type=dir;modify=20270102060000; archive\r\n"
                                        "Type=File;Size=1234;Modify=20270102060000; tavro.htm\r\n"
                                        "size=0;type=file; .stage3.htm.part\r\n"
                                        "type=file;size=7;perm=r; with two  blanks.htm\r\n"
                                        "type=OS.unix=symlink;size=9; link.htm\r\n"
                                        "no facts here\r\n");
    EXPECT_EQ(files, (RemoteFiles{{"tavro.htm", 1234}, {".stage3.htm.part", 0}, {"with two  blanks.htm", 7}}));
}

TEST(RemoteListing, TheLongFormOfUnixWindowsAndSftpServers)
{
    // The size has no fixed column: in the row without a group, 12 stands where the other Unix
    // rows have the group. That row also shows a year instead of a time. The "total" line,
    // directories and links yield nothing, and "a name.htm" keeps its blank.
    const RemoteFiles files =
        parseLongListing("total 12\r\n"
                         "drwxr-xr-x   2 keeper   keeper       4096 Jan  2 06:00 archive\r\n"
                         "-rw-r--r--   1 keeper   keeper     199126 Jan  2 06:00 tavro.htm\r\n" // pyftpdlib, OpenSSH
                         "-rw-r--r--   1 keeper         12 Jan  2  2026 stage1.htm\r\n"         // no group
                         "lrwxrwxrwx   1 keeper   keeper          9 Jan  2 06:00 link.htm -> x\r\n"
                         "-rw-r--r--   1 keeper   keeper          3 Jan  2 06:00 a name.htm\r\n"
                         "01-02-27  06:00AM       <DIR>          old\r\n"
                         "01-02-27  06:00AM                 4567 points.htm\r\n"); // Windows
    EXPECT_EQ(files, (RemoteFiles{{"tavro.htm", 199126}, {"stage1.htm", 12}, {"a name.htm", 3}, {"points.htm", 4567}}));
}
