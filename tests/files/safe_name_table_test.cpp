#include "files/SafeNames.h"

#include "files/LineFile.h"
#include "model/NumberText.h"
#include "support/TestFiles.h"

#include <cmath>

namespace {
// The rule as written, a walk line by line: each line equal to the alias makes the
// line after it the name's number; the last match wins.
Text walkedSafeName(const Text &data, const Text &alias)
{
    Text name = unlistedSafeName(alias);
    LineCursor lines(data);
    while (!lines.atEnd()) {
        if (lines.next() != QByteArrayView(alias) || lines.atEnd())
            continue;
        const double value = LeadingNumber(lines.next());
        const bool whole = std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15;
        name = whole ? plainDecimal(static_cast<std::int64_t>(value)) : Text::number(value, 'g', 15);
    }
    return name;
}
} // namespace

// The table's lookup answers what the walk answers, for every file of up to six lines
// made of aliases, numbers and separators: repeated aliases, an alias as another's
// number, an alias on the last line.
TEST(SafeNameTable, MatchesTheLineWalkForEveryAlias)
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
                ASSERT_EQ(table(alias), walkedSafeName(data, alias))
                    << data.toStdString() << " / " << alias.toStdString();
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
