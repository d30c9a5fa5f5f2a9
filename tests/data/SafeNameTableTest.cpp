#include "data/SafeNames.h"

#include "TestFiles.h"

// The table answers what safeNameIn answers, for every file of up to six lines made
// of aliases, numbers and separators: repeated aliases, an alias as another's number,
// an alias on the last line.
TEST(SafeNameTable, GivesSafeNameInForEveryAlias)
{
    const Text pieces[] = {"a/b", "c:d", " 1 ", " 2 ", ""};
    constexpr int kinds = int(std::size(pieces));
    int files = 0;
    for (int length = 0; length <= 6; ++length) {
        int combinations = 1;
        for (int i = 0; i < length; ++i)
            combinations *= kinds;
        for (int code = 0; code < combinations; ++code) {
            Text data;
            for (int i = 0, rest = code; i < length; ++i, rest /= kinds)
                data += pieces[rest % kinds] + "\r\n";
            const SafeNameTable table(data);
            for (const Text &alias : pieces)
                ASSERT_EQ(table(alias), safeNameIn(data, alias)) << data.toStdString() << " / " << alias.toStdString();
            ASSERT_EQ(table("x|y"), "x_y"); // unlisted: never a path of its own
            ++files;
        }
    }
    EXPECT_GT(files, 15000);
}

TEST(SafeNameTable, ReadsTheFileOnce)
{
    TempFolder dir;
    const QString path = dir.file("invalidchrs.dat");
    EXPECT_EQ(SafeNameTable::read(path)("a/b"), "a_b"); // no file
    writeBytes(path, crlf({"a/b", " 4 ", "", "c:d", " 2.5 ", ""}));
    const SafeNameTable table = SafeNameTable::read(path);
    writeBytes(path, Text());
    EXPECT_EQ(table("a/b"), "4");
    EXPECT_EQ(table("c:d"), "2.5");
}
