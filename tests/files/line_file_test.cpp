/*
 * Pins down the rules for data files: where a line ends, what may be read, how a file is replaced
 * and how bytes become window text and back. The line cases run through splitLines, countLines and
 * LineStream, which have to agree on one list of lines. The file tests work in temporary folders
 * and check the reason text, which is empty after a successful write.
 */
#include "files/LineFile.h"

#include "support/TestFiles.h"

#include <QFileInfo>
#include <sys/stat.h>
#include <vector>

TEST(Lines, EndAtCrLfOrALoneCrAndKeepALoneLf)
{
    struct Case {
        Text data;
        QList<Text> lines;
    } cases[] = {
        {"", {}},
        {"\r\n", {""}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}}, // no final line end
        {"a\rb\r", {"a", "b"}}, // lone CR
        {"a\nb\r\n", {"a\nb"}}, // lone LF is text
        {"a\r\r\nb", {"a", "", "b"}},
        {"\n\r\n", {"\n"}},
        {Text("x\0y\r\n", 5), {Text("x\0y", 3)}},
    };
    // Fed in pieces, the lines are the same wherever the pieces are cut: one cut at
    // every place (between a CR and its LF too), and a byte at a time.
    const auto streamed = [](const Text &data, const std::vector<qsizetype> &cuts) {
        QList<Text> lines;
        // The view does not own its bytes, so each line is copied before the next feed.
        const auto line = [&lines](QByteArrayView l) { lines << l.toByteArray(); };
        LineStream stream;
        qsizetype from = 0;
        for (qsizetype cut : cuts) {
            // Cuts must ascend and stay within the data. When "a\r\nb" is cut after the CR, the
            // second piece starts with the LF, which must not become text of the next line.
            stream.feed(QByteArrayView(data).sliced(from, cut - from), line);
            from = cut;
        }
        stream.feed(QByteArrayView(data).sliced(from), line);
        // Only now can a last line without a line end be handed over, since more of it might have
        // followed.
        stream.finish(line);
        return lines;
    };
    for (const Case &c : cases) {
        EXPECT_EQ(splitLines(c.data), c.lines) << c.data.toStdString();
        EXPECT_EQ(countLines(c.data), c.lines.size());
        std::vector<qsizetype> everyByte;
        for (qsizetype cut = 0; cut <= c.data.size(); ++cut) {
            EXPECT_EQ(streamed(c.data, {cut}), c.lines) << c.data.toStdString() << " cut at " << cut;
            everyByte.push_back(cut);
        }
        EXPECT_EQ(streamed(c.data, everyByte), c.lines) << c.data.toStdString();
    }
    EXPECT_EQ(joinLines({"a\nb", "", "c"}), "a\nb\r\n\r\nc\r\n");
}

TEST(Lines, KnowWhetherTheDataEndsWithALineEnd)
{
    // Empty data counts as ended, because no line is left open. A final lone LF does not, being
    // text.
    for (const char *yes : {"", "a\r", "a\r\n", "\r"})
        EXPECT_TRUE(LineCursor(QByteArrayView(yes)).endsWithLineEnd()) << yes;
    for (const char *no : {"a", "a\n", "\n", "a\r\nb"})
        EXPECT_FALSE(LineCursor(QByteArrayView(no)).endsWithLineEnd()) << no;
}

TEST(ReadDataFile, RefusesFoldersPipesMissingAndOversizedFilesWithAReason)
{
    TempFolder dir;
    QDir(dir.path()).mkdir("roster.txt");
    FileRead r = readDataFile(dir.file("roster.txt"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.text(), "\"roster.txt\" is a folder, not a file.");

    // A pipe would block an ordinary read until someone writes to it.
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.file("times.dat")).constData(), 0600), 0);
    r = readDataFile(dir.file("times.dat"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.text(), "\"times.dat\" is not a plain file.");

    r = readDataFile(dir.file("stats.dat"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.text(), "Cannot read \"stats.dat\": No such file or directory");

    writeBytes(dir.file("big.dat"), Text(1000, 'x'));
    // The limit is inclusive: 1,000 bytes are refused at 999 and read at 1,000.
    EXPECT_FALSE(readWholeFile(dir.file("big.dat"), 999).ok);
    r = readWholeFile(dir.file("big.dat"), 1000);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.data.size(), 1000);
}

TEST(WriteFileAtomic, ReplacesWholeAndReportsWhatItCannotWrite)
{
    TempFolder dir;
    writeBytes(dir.file("a.dat"), "old\r\n");
    EXPECT_EQ(writeFileAtomic(dir.file("a.dat"), "new\r\n").text(), "");
    EXPECT_EQ(readBytes(dir.file("a.dat")), "new\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.dat"}); // no temporary left

    QDir(dir.path()).mkdir("folder.dat");
    EXPECT_EQ(writeFileAtomic(dir.file("folder.dat"), "x").text(), "Cannot write \"folder.dat\": it is a folder");
    EXPECT_TRUE(QFileInfo(dir.file("folder.dat")).isDir());
    EXPECT_NE(writeFileAtomic(dir.file("no/such/folder.dat"), "x").text(), "");
}

TEST(Codec, EveryByteSurvivesTheWindowAndBack)
{
    Text all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(fromDisplay(toDisplay(all)), all);
    EXPECT_EQ(toDisplay("\x80\xe9"), QString::fromUtf8("€é"));
    // Ł and ź have no byte in this encoding and become question marks, while ó becomes F3 and the
    // euro sign 80. The literal is split because d is a hex digit and would be read as part of the
    // escape.
    EXPECT_EQ(fromDisplay(QString::fromUtf8("Łódź €")), "?\xf3"
                                                        "d? \x80");
    // This character takes two UTF-16 units in a QString but must give one question mark, not two.
    EXPECT_EQ(fromDisplay(QString::fromUtf8("\U0001F600x")), "?x");
}
