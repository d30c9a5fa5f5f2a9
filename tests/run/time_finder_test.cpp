// The page scan and the backup files.
#include "files/BackupFile.h"
#include "files/LineFile.h"
#include "model/NumberText.h"
#include "run/PageScan.h"

#include <QDir>
#include <QTemporaryDir>
#include <array>
#include <gtest/gtest.h>
#include <optional>
#include <random>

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

// ScanPage of one member, errors.txt opened for it alone.
QStringList scanOne(MemberRecord &member, const Text &page, BackupFile &backup, const QString &errorsPath)
{
    AppendFile errors(errorsPath);
    return ScanPage(member, page, Penalty, backup, errors);
}

} // namespace

struct CellCase {
    const char *cell;
    int level;
    int expected; // seconds found in the cell
    bool implausible;
};

void PrintTo(const CellCase &c, std::ostream *os)
{
    *os << '"' << c.cell << "\" on level " << c.level << " gives " << c.expected
        << (c.implausible ? " (implausible)" : "");
}

class CellTest : public ::testing::TestWithParam<CellCase>
{ };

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
    ::testing::Values(
        CellCase{"1:05", 0, 65, false}, CellCase{"12:05", 3, 725, false}, CellCase{" 7:30", 0, 450, false},
        // a letter before a single minute digit makes the minutes 0
        CellCase{"x7:30", 0, 30, false}, CellCase{"5m:30", 0, 330, false}, CellCase{"5M:30", 0, 330, false},
        // a tag right before the minute digit: only that digit counts
        CellCase{"<b>7:30</b>", 0, 450, false}, CellCase{"<b>12:05</b>", 0, 725, false}, CellCase{":30", 0, 30, false},
        CellCase{"1:75", 0, 135, false}, CellCase{"1:05.33", 0, 65, false}, CellCase{"n/a", 0, Penalty, false},
        CellCase{"N/A", 0, Penalty, false}, CellCase{"n/A", 5, Penalty, false},
        // not entries: the time after them in the same cell counts
        CellCase{"N/AD 2:22", 0, 142, false}, CellCase{"n/ad 2:22", 0, 142, false},
        CellCase{"3:5x 2:22", 0, 142, false},
        // the first entry of a cell is the only one
        CellCase{"2:22 3:33", 0, 142, false},
        // a time inside a tag never counts
        CellCase{"<span title=\"9:59\">1:10</span>", 0, 70, false},
        // too short to be real: the penalty, as there is no backup
        CellCase{"0:04", 0, Penalty, true}, CellCase{"0:04", 19, Penalty, true}, CellCase{"0:05", 0, 5, false},
        CellCase{"0:04", 20, 4, false}, CellCase{"0:02", 20, 2, false}, CellCase{"0:01", 20, Penalty, true},
        CellCase{"-7:30", 0, Penalty, true},
        // "m" before the colon with two minute digits, or after a tag
        CellCase{"12m:30", 0, 750, false}, CellCase{"<br>5m:30", 0, 330, false},
        // a point in the minutes field: half a minute
        CellCase{".5:30", 0, 60, false},
        // a colon split off by a tag is no entry
        CellCase{"1<b>:</b>30 2:22", 0, 142, false}, CellCase{"N/a", 0, Penalty, false}),
    NamedByText([](const CellCase &c) { return c.cell; }));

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

    // "def" inside a tag counts too; header cells are no cells.
    Text inTag = page(fullRows(), "");
    inTag.replace("<table border=1>", "<table class=\"default\">\r\n<tr><th>9:01</th><th>9:02</th><th>9:03</th>");
    s = scan(inTag);
    EXPECT_TRUE(s.result.complete);
    EXPECT_EQ(s.times[0][0], 60);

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

    // The last character is never looked at, but an entry may read up to it: a page
    // that ends right after its 63rd entry is complete.
    Text cut = page(fullRows());
    cut.truncate(cut.lastIndexOf("</td>"));
    EXPECT_TRUE(scan(cut).result.complete);
    rows = fullRows();
    rows[20][2] = "N/A";
    cut = page(rows);
    cut.truncate(cut.lastIndexOf("</td>"));
    EXPECT_TRUE(scan(cut).result.complete);
    EXPECT_EQ(scan(cut).times[2][20], Penalty);
    cut.chop(1);
    EXPECT_FALSE(scan(cut).result.complete);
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
    ASSERT_TRUE(writeFileAtomic(errorsPath(), "ann\r\n").ok());
    MemberRecord m = joe();
    BackupFile backup(backupPath());
    EXPECT_TRUE(scanOne(m, Text(), backup, errorsPath()).isEmpty());
    EXPECT_FALSE(m.TimesFound);
    EXPECT_EQ(m.Times, filled(Penalty));
    EXPECT_EQ(errors(), "ann\r\njoe - No backup!\r\n");
}

TEST_F(ScanPageFiles, IncompletePageTakesBackup)
{
    PerLevel<std::int16_t> saved = filled(0);
    saved[2][0] = 1742;
    saved[1][20] = 44;
    ASSERT_TRUE(writeFileAtomic(backupPath(), formatBackup(saved)).ok());
    Rows rows = fullRows();
    rows[20].pop_back();
    MemberRecord m = joe();
    BackupFile backup(backupPath());
    scanOne(m, page(rows), backup, errorsPath());
    EXPECT_FALSE(m.TimesFound);
    EXPECT_EQ(m.Times, saved);
    EXPECT_EQ(errors(), "joe\r\n");
}

TEST_F(ScanPageFiles, ImplausibleTimeTakesBackupWithoutErrorLine)
{
    PerLevel<std::int16_t> saved = filled(300);
    saved[1][4] = 77;
    ASSERT_TRUE(writeFileAtomic(backupPath(), formatBackup(saved)).ok());
    Rows rows = fullRows();
    rows[4][1] = "0:03";
    MemberRecord m = joe();
    BackupFile backup(backupPath());
    scanOne(m, page(rows), backup, errorsPath());
    EXPECT_FALSE(m.TimesFound);
    EXPECT_EQ(m.Times[1][4], 77);
    EXPECT_EQ(m.Times[0][4], 60);
    EXPECT_FALSE(QFile::exists(errorsPath()));

    // A backup too short to hold the level leaves the time as found.
    ASSERT_TRUE(writeFileAtomic(backupPath(), " 1\r\n").ok());
    MemberRecord again = joe();
    BackupFile shortBackup(backupPath());
    scanOne(again, page(rows), shortBackup, errorsPath());
    EXPECT_FALSE(again.TimesFound);
    EXPECT_EQ(again.Times[1][4], 3);
}

TEST_F(ScanPageFiles, UnwritableErrorsFileIsReported)
{
    QDir(dir.path()).mkdir("errors.txt"); // a folder where the file should be
    MemberRecord m = joe();
    BackupFile backup(backupPath());
    const QStringList problems = scanOne(m, Text(), backup, errorsPath());
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("errors.txt")) << problems[0].toStdString();
    EXPECT_EQ(m.Times, filled(Penalty));
}

namespace {

// The whole page scan as the rules read, position by position, without any shortcut:
// the flags, the entry test, the time rules, the backup for a time too short to be
// real, and the steps for an incomplete page. backup is the backup file's bytes, null
// when there is none. The real scan skips most characters and must agree with it.
struct Literal {
    PerLevel<std::int16_t> times{};
    bool timesFound = true;
    Text errors; // what is appended to errors.txt
};

// The backup's lines, each cut into its three pieces by column (1-6, 15-20, and 28 up
// to the line's last character), read with LeadingNumber and rounded. A piece that
// does not make a 16-bit number sets nothing.
std::vector<std::array<std::optional<std::int16_t>, 3>> literalBackup(const Text &data)
{
    QList<Text> lines = data.split('\n');
    for (Text &l : lines)
        l.chop(l.endsWith('\r') ? 1 : 0);
    if (data.endsWith("\r\n") || data.isEmpty())
        lines.removeLast();
    std::vector<std::array<std::optional<std::int16_t>, 3>> out;
    for (const Text &line : lines) {
        auto cols = [&](qsizetype from, qsizetype to) -> std::optional<std::int16_t> {
            const Text piece = from <= to ? line.mid(from - 1, to - from + 1) : Text();
            const std::int64_t v = *roundHalfEven(LeadingNumber(piece));
            if (v < -32768 || v > 32767)
                return std::nullopt;
            return std::int16_t(v);
        };
        out.push_back({cols(1, 6), cols(15, 20), cols(28, line.size() - 1)});
    }
    return out;
}

Literal literalScanPage(const Text &alias, const Text &T, std::int16_t penalty, const Text *backup)
{
    Literal r;
    const auto lines = backup ? literalBackup(*backup) : decltype(literalBackup(Text())){};
    auto at = [&](qsizetype p) { return p >= 1 && p <= T.size() ? T[p - 1] : '\0'; };
    // The len characters from p (fewer at the end of T).
    auto mid = [&](qsizetype p, qsizetype len) {
        return QByteArrayView(T).sliced(p - 1, std::min(len, T.size() - p + 1));
    };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    bool inTable = false, inRow = false, inCell = false, inTag = false, afterDef = false;
    int k = 0, d = 0;
    qsizetype p = 1;
    while (k < 21) {
        if (p == T.size() || T.isEmpty()) {
            r.timesFound = false;
            if (backup) {
                r.errors = alias + "\r\n";
                for (std::size_t n = 1; n <= lines.size() && n <= 21; ++n)
                    for (int dd = 0; dd < 3; ++dd)
                        if (lines[n - 1][dd])
                            r.times[dd][n - 1] = *lines[n - 1][dd];
            } else {
                r.errors = alias + " - No backup!\r\n";
                for (auto &row : r.times)
                    row.fill(penalty);
            }
            return r;
        }
        if (mid(p, 6).compare("<table", Qt::CaseInsensitive) == 0)
            inTable = true;
        if (mid(p, 3).compare("<td", Qt::CaseInsensitive) == 0)
            inCell = true;
        if (mid(p, 3).compare("<tr", Qt::CaseInsensitive) == 0)
            inRow = true;
        if (at(p) == '<')
            inTag = true;
        if (at(p) == '>')
            inTag = false;
        if (mid(p, 3).compare("def", Qt::CaseInsensitive) == 0)
            afterDef = true;
        const bool colon = at(p) == ':';
        const bool entry = (colon || mid(p, 3).compare("n/a", Qt::CaseInsensitive) == 0)
                           && mid(p, 4).compare("n/ad", Qt::CaseInsensitive) != 0 && inTable && inRow && inCell
                           && afterDef && !inTag && (!colon || (digit(at(p + 1)) && digit(at(p + 2))));
        if (!entry) {
            ++p;
            continue;
        }
        inCell = false;
        if (!colon) {
            r.times[d][k] = penalty;
        } else {
            const int s = (at(p + 1) - '0') * 10 + (at(p + 2) - '0');
            const qsizetype q = (at(p - 1) == 'm' || at(p - 1) == 'M') ? p - 1 : p;
            qsizetype w = 2;
            if (q == 2 || at(q - 2) == '>')
                w = 1;
            if (!digit(at(q - 1)))
                w = 0;
            const double minutes = w ? LeadingNumber(T.mid(q - w - 1, w)) : 0;
            r.times[d][k] = static_cast<std::int16_t>(*roundHalfEven(minutes * 60 + s));
            if (r.times[d][k] < (k == 20 ? 2 : 5)) {
                r.timesFound = false;
                if (!backup)
                    r.times[d][k] = penalty;
                else if (std::size_t(k) < lines.size() && lines[k][d])
                    r.times[d][k] = *lines[k][d];
            }
        }
        if (++d == 3) {
            d = 0;
            ++k;
            inRow = false;
        }
        ++p;
    }
    return r;
}

// Cells that touch the odd rules: tags around the colon or the minutes, "m" before the
// colon, ">" two before, signs and points in the minutes, N/A in any case and N/AD,
// times too short to be real, times in attributes, NUL bytes, "def" inside a tag.
const char *const OddCells[] = {"1:05",
                                "12:05",
                                " 7:30",
                                "x7:30",
                                "5m:30",
                                "12M:30",
                                "<b>7:30</b>",
                                "<b>12:05</b>",
                                ":30",
                                "1:75",
                                "1:05.33",
                                "n/a",
                                "N/a",
                                "N/A",
                                "n/A",
                                "N/AD",
                                "n/ad 2:22",
                                "3:5x 2:22",
                                "0:04",
                                "0:01",
                                "0:02",
                                "-7:30",
                                "+7:30",
                                ".5:30",
                                "\t7:30",
                                "\n7:30",
                                "\r7:30",
                                "1<b>:</b>30",
                                "1:<b>30</b>",
                                "<b>1</b>:30",
                                "<span title=\"9:59\">1:10</span>",
                                "<a href=\"x:12\">N/A</a>",
                                "a>7:30",
                                "<i>5m:09",
                                "m:30",
                                "7m:3",
                                "9:9",
                                "<i class=def>2:00</i>",
                                "2:2",
                                "N/",
                                "n/ab",
                                "99:99",
                                "1 2:30",
                                "</td>4:44",
                                "",
                                "N/A<td>1:11",
                                ">1:00",
                                "1>:30",
                                "<br>5m:30"};
const char *const Noise[] = {"<table>",
                             "<TABLE ",
                             "<tr>",
                             "<tR>",
                             "<td>",
                             "<TD ",
                             "</td>",
                             "</tr>",
                             "</table>",
                             "<th>",
                             ">",
                             "<",
                             "def",
                             "DeF",
                             "de",
                             "f",
                             ":",
                             "1",
                             "7",
                             "0",
                             "5",
                             "m",
                             "M",
                             " ",
                             "-",
                             ".",
                             "+",
                             "\t",
                             "N/A",
                             "n/a",
                             "N/AD",
                             "n/",
                             "N/",
                             "a",
                             "A",
                             "x",
                             "<b>",
                             "\r\n",
                             "\r",
                             "\n",
                             "<td class=def>",
                             "<tr><td>1:05</td><td>12:30</td><td>0:01</td>",
                             "<tr><td>N/A</td><td> 7:30</td><td>x5m:09</td></tr>"};

} // namespace

TEST(ScanPage, AgreesWithTheRulesOnRandomPages)
{
    std::mt19937 random(20240305);
    auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    auto text = [](const char *s, std::size_t size) { return Text(s, qsizetype(size)); };
    std::vector<Text> cells(std::begin(OddCells), std::end(OddCells));
    std::vector<Text> noise(std::begin(Noise), std::end(Noise));
    // NUL bytes, in a cell and loose.
    cells.push_back(text("1:\0"
                         "05",
                         5));
    cells.push_back(text("\0"
                         "1:05",
                         5));
    noise.push_back(text("\0", 1));

    constexpr int Rounds = 2000;
    QTemporaryDir dir;
    const QString errorsPath = dir.filePath("errors.txt");
    const QString backupPath = dir.filePath("joe.txt");
    int completes = 0, implausible = 0, withBackup = 0;
    for (int round = 0; round < Rounds; ++round) {
        Text T;
        if (round % 3 == 0) {
            // Loose pieces glued at random.
            if (round % 2)
                T = "def<table>";
            for (std::size_t i = below(500); i > 0; --i)
                T += noise[below(noise.size())];
        } else {
            // A page of rows that mostly hold three cells of odd contents, with noise.
            T = below(8) ? "<h1>Defection</h1><table>\r\n" : "<table><tr><td>1:00</td></tr>Defection";
            const std::size_t rows = below(5) ? 21 + below(4) : 15 + below(6);
            for (std::size_t r = 0; r < rows; ++r) {
                T += below(10) ? "<tr>" : "<TR class=x>";
                for (std::size_t c = below(10) ? 3 : below(5); c > 0; --c) {
                    T += below(6) ? "<td>" : "<td align=\"right\">";
                    T += below(12) ? Text("1:00") : cells[below(cells.size())];
                    if (!below(20))
                        T += noise[below(noise.size())];
                    T += "</td>";
                }
                T += "</tr>\r\n";
            }
            T += "</table>";
            // Pages ending with a line end, without one, or right after the last cell's text.
            if (const std::size_t end = below(6); end < 3)
                T += "\r\n";
            else if (end == 3)
                T.truncate(T.lastIndexOf("</td>"));
        }

        // No backup, a whole one, or a short or damaged one.
        std::optional<Text> backup;
        if (below(3)) {
            PerLevel<std::int16_t> saved;
            for (auto &row : saved)
                for (auto &t : row)
                    t = static_cast<std::int16_t>(int(below(4000)) - 50);
            backup = formatBackup(saved);
            const int cut = int(below(6));
            if (cut == 1)
                backup = backup->left(int(below(backup->size() + 1))); // ends anywhere
            else if (cut == 2)
                *backup += " 5\r\nabc\r\n" + Text(40, '9') + "\r\n";
            else if (cut == 3)
                *backup = " 7\r\n" + Text(30, ' ') + "-12345678\r\n\r\n  2.5        3.5   x     0.5 \r\n";
        }
        if (backup) {
            QFile f(backupPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(*backup), backup->size());
        } else
            QFile::remove(backupPath);
        QFile::remove(errorsPath);

        MemberRecord m;
        m.Alias = "joe";
        m.TimesFound = true;
        BackupFile file(backupPath);
        ASSERT_TRUE(scanOne(m, T, file, errorsPath).isEmpty());
        const Literal want = literalScanPage("joe", T, Penalty, backup ? &*backup : nullptr);
        const std::string shown = T.toPercentEncoding(" <>/:=\"\t").toStdString();
        ASSERT_EQ(m.Times, want.times) << shown;
        ASSERT_EQ(m.TimesFound, want.timesFound) << shown;
        ASSERT_EQ(readWholeFile(errorsPath).data, want.errors) << shown;
        completes += want.errors.isEmpty();
        implausible += want.errors.isEmpty() && !want.timesFound;
        withBackup += bool(backup);
    }
    // Every path is taken often.
    EXPECT_GT(completes, Rounds / 5) << completes;
    EXPECT_GT(implausible, Rounds / 10) << implausible;
    EXPECT_GT(Rounds - completes, Rounds / 5) << completes;
    EXPECT_GT(withBackup, Rounds / 2) << withBackup;
}
