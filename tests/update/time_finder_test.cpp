// The page scan and the backup files.
#include "data/LineFile.h"
#include "data/NumberText.h"
#include "update/BackupFile.h"
#include "update/PageScan.h"

#include <QDir>
#include <QTemporaryDir>
#include <random>
#include <gtest/gtest.h>

namespace {

constexpr std::int16_t Penalty = 600;
using Rows = std::vector<std::vector<Text>>;

// A page as members write them: a heading naming the first level, then one row per
// level with three cells. Every cell holds 1:00 unless rows say otherwise.
Text page(const Rows &rows, const Text &before = "<h1>Defection and the rest</h1>\r\n")
{
    Text out = "<html><body>\r\n" + before + "<table border=1>\r\n";
    for (const auto &row : rows) {
        out += "<tr>";
        for (const Text &cell : row)
            out += "<td>" + cell + "</td>";
        out += "</tr>\r\n";
    }
    return out + "</table></body></html>\r\n\r\n";
}

Rows fullRows()
{
    return Rows(LevelCount, std::vector<Text>(DifficultyCount, "1:00"));
}

PerLevel<std::int16_t> filled(std::int16_t value)
{
    PerLevel<std::int16_t> t;
    for (auto &row : t)
        row.fill(value);
    return t;
}

struct Scan {
    PageScanResult result;
    PerLevel<std::int16_t> times{};
};

Scan scan(const Text &text, BackupFile *backup = nullptr)
{
    Scan s;
    s.result = scanTimes(text, Penalty, backup, s.times);
    return s;
}

} // namespace

struct CellCase {
    const char *cell;
    int level;
    int expected;    // seconds found in the cell
    bool implausible;
};

class CellTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellTest, CellYieldsTime)
{
    const CellCase c = GetParam();
    Rows rows = fullRows();
    rows[c.level][1] = c.cell;
    const Scan s = scan(page(rows));
    EXPECT_TRUE(s.result.complete);
    EXPECT_EQ(s.result.implausible, c.implausible);
    EXPECT_EQ(s.times[1][c.level], c.expected) << c.cell;
    EXPECT_EQ(s.times[0][c.level], 60);
    EXPECT_EQ(s.times[2][c.level], 60);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, CellTest,
    ::testing::Values(CellCase{"1:05", 0, 65, false}, CellCase{"12:05", 3, 725, false},
                      CellCase{" 7:30", 0, 450, false},
                      // a letter before a single minute digit makes the minutes 0
                      CellCase{"x7:30", 0, 30, false}, CellCase{"5m:30", 0, 330, false},
                      CellCase{"5M:30", 0, 330, false},
                      // a tag right before the minute digit: only that digit counts
                      CellCase{"<b>7:30</b>", 0, 450, false}, CellCase{"<b>12:05</b>", 0, 725, false},
                      CellCase{":30", 0, 30, false}, CellCase{"1:75", 0, 135, false},
                      CellCase{"1:05.33", 0, 65, false}, CellCase{"n/a", 0, Penalty, false},
                      CellCase{"N/A", 0, Penalty, false}, CellCase{"n/A", 5, Penalty, false},
                      // not entries: the time after them in the same cell counts
                      CellCase{"N/AD 2:22", 0, 142, false}, CellCase{"n/ad 2:22", 0, 142, false},
                      CellCase{"3:5x 2:22", 0, 142, false},
                      // the first entry of a cell is the only one
                      CellCase{"2:22 3:33", 0, 142, false},
                      // a time inside a tag never counts
                      CellCase{"<span title=\"9:59\">1:10</span>", 0, 70, false},
                      // too short to be real: the penalty, as there is no backup
                      CellCase{"0:04", 0, Penalty, true}, CellCase{"0:04", 19, Penalty, true},
                      CellCase{"0:05", 0, 5, false}, CellCase{"0:04", 20, 4, false},
                      CellCase{"0:02", 20, 2, false}, CellCase{"0:01", 20, Penalty, true},
                      CellCase{"-7:30", 0, Penalty, true}));

TEST(ScanPage, FlagsDecideWhatCounts)
{
    // Rows before the word "def" do not count, nor anything before "<table".
    Rows rows = fullRows();
    rows[0] = {"9:01", "9:02", "9:03"};
    Text early = "<table><tr><td>5:55</td><td>5:56</td><td>5:57</td></tr></table>\r\n";
    Scan s = scan(page(rows, early + "<p>DeFeCtIoN</p>"));
    EXPECT_TRUE(s.result.complete);
    EXPECT_EQ(s.times[0][0], 541);
    EXPECT_EQ(s.times[2][0], 543);

    // The first level's name in the same cell as its first time.
    rows = fullRows();
    rows[0][0] = "Defection <i>1:11</i>";
    s = scan(page(rows, ""));
    EXPECT_TRUE(s.result.complete);
    EXPECT_EQ(s.times[0][0], 71);

    // Upper-case tags count like lower-case ones.
    Text upper = page(fullRows());
    upper.replace("<td>", "<TD>").replace("<tr>", "<Tr>").replace("<table", "<TABLE");
    EXPECT_TRUE(scan(upper).result.complete);

    // No "def" anywhere, or no table: nothing counts.
    EXPECT_FALSE(scan(page(fullRows(), "<h1>Times</h1>")).result.complete);
    Text noTable = page(fullRows());
    noTable.replace("<table border=1>", "<div>");
    EXPECT_FALSE(scan(noTable).result.complete);
}

TEST(ScanPage, RowsWithFewerCellsLendFromLaterRows)
{
    // Level 0's row holds two cells; its third entry comes from the next row, whose
    // other cells are lost because level 1 needs a row of its own.
    Rows rows = fullRows();
    rows[0] = {"1:01", "1:02"};
    rows.insert(rows.begin() + 1, std::vector<Text>{"1:03", "7:00", "7:01"});
    const Scan s = scan(page(rows));
    EXPECT_TRUE(s.result.complete);
    EXPECT_EQ(s.times[0][0], 61);
    EXPECT_EQ(s.times[1][0], 62);
    EXPECT_EQ(s.times[2][0], 63);
    EXPECT_EQ(s.times[0][1], 60);
}

TEST(ScanPage, IncompletePages)
{
    Rows rows = fullRows();
    rows[20].pop_back(); // 62 entries
    const Scan short62 = scan(page(rows));
    EXPECT_FALSE(short62.result.complete);
    EXPECT_EQ(short62.times[1][20], 60);

    EXPECT_FALSE(scan(Text()).result.complete);
    EXPECT_FALSE(scan("\r\n").result.complete);
}

TEST(BackupFile, LinesAreLaidOutInZones)
{
    PerLevel<std::int16_t> times = filled(0);
    times[0][0] = 83;
    times[1][0] = 125;
    times[2][0] = 1742;
    times[0][1] = -5;
    times[1][1] = 32767;
    times[2][1] = -32768;
    const Text data = formatBackup(times);
    const QList<Text> lines = splitLines(data);
    ASSERT_EQ(lines.size(), LevelCount);
    EXPECT_TRUE(data.endsWith("\r\n"));
    // 83 in columns 2-3, 125 in 16-18, 1742 in 30-33, 34 characters.
    EXPECT_EQ(lines[0], " 83" + Text(12, ' ') + "125" + Text(11, ' ') + "1742 ");
    EXPECT_EQ(lines[0].size(), 34);
    EXPECT_EQ(lines[1], "-5" + Text(12, ' ') + " 32767" + Text(8, ' ') + "-32768 ");
    EXPECT_EQ(lines[2], " 0" + Text(12, ' ') + " 0" + Text(12, ' ') + " 0 ");
    EXPECT_EQ(data.count("\r\n"), LevelCount);

    PerLevel<std::int16_t> back = filled(99);
    applyBackup(parseBackup(data), back);
    EXPECT_EQ(back, times);
}

TEST(BackupFile, ReadTakesItsColumns)
{
    // Agent from columns 1-6, Special Agent 15-20, Perfect Agent from 28 to the last
    // character, which is left out.
    const Text line = Text("  1234567") + Text(5, ' ') + " 77 99" + Text(8, ' ') + "1742";
    const std::vector<BackupLine> lines = parseBackup(line + "\r\n\r\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][0], 1234);
    EXPECT_EQ(lines[0][1], 7799);
    EXPECT_EQ(lines[0][2], 174);
    EXPECT_EQ(lines[1][2], 0);

    // Only 21 lines count; a level without a line keeps its times.
    PerLevel<std::int16_t> times = filled(5);
    applyBackup(parseBackup(" 1\r\n 2\r\n"), times);
    EXPECT_EQ(times[0][0], 1);
    EXPECT_EQ(times[0][1], 2);
    EXPECT_EQ(times[0][2], 5);
    applyBackup(parseBackup(formatBackup(filled(7)) + " 8\r\n"), times);
    EXPECT_EQ(times, filled(7));
}

class ScanPageFiles : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString errorsPath() const { return dir.filePath("errors.txt"); }
    QString backupPath() const { return dir.filePath("joe.txt"); }
    Text errors() const { return readWholeFile(errorsPath()).data; }
    MemberRecord joe()
    {
        MemberRecord m;
        m.Alias = "joe";
        m.TimesFound = true;
        return m;
    }
};

TEST_F(ScanPageFiles, IncompletePageWithoutBackup)
{
    ASSERT_TRUE(writeFileAtomic(errorsPath(), "ann\r\n").isEmpty());
    MemberRecord m = joe();
    BackupFile backup(backupPath());
    EXPECT_TRUE(ScanPage(m, Text(), Penalty, backup, errorsPath()).isEmpty());
    EXPECT_FALSE(m.TimesFound);
    EXPECT_EQ(m.Times, filled(Penalty));
    EXPECT_EQ(errors(), "ann\r\njoe - No backup!\r\n");
}

TEST_F(ScanPageFiles, IncompletePageTakesBackup)
{
    PerLevel<std::int16_t> saved = filled(0);
    saved[2][0] = 1742;
    saved[1][20] = 44;
    ASSERT_TRUE(writeFileAtomic(backupPath(), formatBackup(saved)).isEmpty());
    Rows rows = fullRows();
    rows[20].pop_back();
    MemberRecord m = joe();
    BackupFile backup(backupPath());
    ScanPage(m, page(rows), Penalty, backup, errorsPath());
    EXPECT_FALSE(m.TimesFound);
    EXPECT_EQ(m.Times, saved);
    EXPECT_EQ(errors(), "joe\r\n");
}

TEST_F(ScanPageFiles, ImplausibleTimeTakesBackupWithoutErrorLine)
{
    PerLevel<std::int16_t> saved = filled(300);
    saved[1][4] = 77;
    ASSERT_TRUE(writeFileAtomic(backupPath(), formatBackup(saved)).isEmpty());
    Rows rows = fullRows();
    rows[4][1] = "0:03";
    MemberRecord m = joe();
    BackupFile backup(backupPath());
    ScanPage(m, page(rows), Penalty, backup, errorsPath());
    EXPECT_FALSE(m.TimesFound);
    EXPECT_EQ(m.Times[1][4], 77);
    EXPECT_EQ(m.Times[0][4], 60);
    EXPECT_FALSE(QFile::exists(errorsPath()));

    // A backup too short to hold the level leaves the time as found.
    ASSERT_TRUE(writeFileAtomic(backupPath(), " 1\r\n").isEmpty());
    MemberRecord again = joe();
    BackupFile shortBackup(backupPath());
    ScanPage(again, page(rows), Penalty, shortBackup, errorsPath());
    EXPECT_FALSE(again.TimesFound);
    EXPECT_EQ(again.Times[1][4], 3);
}

TEST_F(ScanPageFiles, UnwritableErrorsFileIsReported)
{
    QDir(dir.path()).mkdir("errors.txt"); // a folder where the file should be
    MemberRecord m = joe();
    BackupFile backup(backupPath());
    const QStringList problems = ScanPage(m, Text(), Penalty, backup, errorsPath());
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("errors.txt")) << problems[0].toStdString();
    EXPECT_EQ(m.Times, filled(Penalty));
}

namespace {

// The scan as the rules read, position by position, without any shortcut; the real
// scan skips most characters and must agree with it on every page.
PageScanResult literalScan(const Text &T, std::int16_t penalty, PerLevel<std::int16_t> &times)
{
    auto mid = [&](qsizetype p, qsizetype len) { return T.mid(p - 1, len).toLower(); };
    auto at = [&](qsizetype p) { return p >= 1 && p <= T.size() ? T[p - 1] : '\0'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    bool inTable = false, inRow = false, inCell = false, inTag = false, afterDef = false;
    int k = 0, d = 0;
    PageScanResult r;
    for (qsizetype p = 1; k < 21; ++p) {
        if (p == T.size() || T.isEmpty())
            return r;
        if (mid(p, 6) == "<table") inTable = true;
        if (mid(p, 3) == "<td") inCell = true;
        if (mid(p, 3) == "<tr") inRow = true;
        if (at(p) == '<') inTag = true;
        if (at(p) == '>') inTag = false;
        if (mid(p, 3) == "def") afterDef = true;
        const bool colon = at(p) == ':';
        if (!(colon || mid(p, 3) == "n/a") || mid(p, 4) == "n/ad" || !inTable || !inRow || !inCell
            || !afterDef || inTag || (colon && !(digit(at(p + 1)) && digit(at(p + 2)))))
            continue;
        inCell = false;
        if (!colon) {
            times[d][k] = penalty;
        } else {
            const int s = (at(p + 1) - '0') * 10 + (at(p + 2) - '0');
            const qsizetype q = (at(p - 1) == 'm' || at(p - 1) == 'M') ? p - 1 : p;
            qsizetype w = 2;
            if (q == 2 || at(q - 2) == '>') w = 1;
            if (!digit(at(q - 1))) w = 0;
            const double minutes = w ? LeadingNumber(T.mid(q - w - 1, w)) : 0;
            times[d][k] = static_cast<std::int16_t>(*roundHalfEven(minutes * 60 + s));
            if (times[d][k] < (k == 20 ? 2 : 5)) {
                r.implausible = true;
                times[d][k] = penalty;
            }
        }
        if (++d == 3) { d = 0; ++k; inRow = false; }
    }
    r.complete = true;
    return r;
}

} // namespace

TEST(ScanPage, AgreesWithTheRulesOnRandomPages)
{
    // Pieces that touch every rule, glued at random into pages of a few kilobytes.
    const char *const Row1 = "<tr><td>1:05</td><td>12:30</td><td>0:01</td>";
    const char *const Row2 = "<tr><td>N/A</td><td> 7:30</td><td>x5m:09</td></tr>";
    const char *const pieces[] = {"<table>", "<TABLE ", "<tr>", "<tR>", "<td>", "<TD ", "</td>", ">",
                                  "<", "def", "DeF", "de", "f", ":", "1", "7", "0", "5", "m", "M",
                                  " ", "-", ".", "+", "\t", "N/A", "n/a", "N/AD", "n/", "a", "x",
                                  "<b>", "\r\n", Row1, Row1, Row1, Row2, Row2, Row2};
    std::mt19937 random(20240305);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 500);
    int completes = 0;
    for (int round = 0; round < 1000; ++round) {
        Text T = round % 2 ? "def<table>" : "";
        for (int i = length(random); i > 0; --i)
            T += pieces[pick(random)];
        PerLevel<std::int16_t> fast{}, literal{};
        const PageScanResult a = scanTimes(T, Penalty, nullptr, fast);
        const PageScanResult b = literalScan(T, Penalty, literal);
        ASSERT_EQ(a.complete, b.complete) << T.constData();
        ASSERT_EQ(a.implausible, b.implausible) << T.constData();
        ASSERT_EQ(fast, literal) << T.constData();
        completes += a.complete;
    }
    EXPECT_GT(completes, 100);
}
