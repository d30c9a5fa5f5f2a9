// Scoring's totals and marks, the front page, the full rankings page, the difficulty
// pages and the standings tables against plain reference renderings: every rule
// written out the simple way (totals summed pair by pair, ranks by counting the better
// members, rows by scanning the roster once per rank, handlers called as the scan
// meets their markers), compared byte for byte with the real pages
// on many generated rosters, through templates with every marker, templates cut short
// and the default templates, and through a whole site build.
#include "files/LineFile.h"
#include "files/Workspace.h"
#include "model/ScoreTotals.h"
#include "pages/PageBuilder.h"
#include "pages/Pages.h"
#include "run/Scoring.h"
#include "support/ScriptedServices.h"
#include "support/StageRoutes.h"

#include "support/StandingsFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <random>

namespace {

Text num(long long v)
{
    return Text::number(v);
}

// ---- Value forms ----

Text twoDigits(int v)
{
    // The zero goes in front of single digits alone, so 5 gives "05" and 59 stays "59".
    return v < 10 ? "0" + num(v) : num(v);
}

// Minutes are not wrapped at the hour: 3600 gives "60:00" and 40000 gives "666:40". Record cells
// and the sums per difficulty rely on this form.
Text refMinuteForm(int s)
{
    return num(s / 60) + ":" + twoDigits(s % 60);
}

Text refHourForm(int s)
{
    const int h = s / 3600;
    // The minutes are what remains of all whole minutes once the hours are taken out. For 40000
    // seconds h is 11, the whole minutes are 666, 666 - 660 leaves 6 and the seconds are 40, so
    // the text is "11:06:40".
    return num(h) + ":" + twoDigits(s / 60 - 60 * h) + ":" + twoDigits(s % 60);
}

// The form changes exactly at the hour: 3599 reads "59:59" and 3600 reads "1:00:00".
Text refTimeText(int s)
{
    return s < 3600 ? refMinuteForm(s) : refHourForm(s);
}

// ---- The template processor ----

struct RefMarker {
    // Selects which of the two fields below counts: rows when true, text when false. The other one
    // stays empty.
    bool block = false;
    Text text;        // replacement
    QList<Text> rows; // block
};
// Called when the scan meets a marker; nothing for a number the page does not handle.
using RefHandler = std::function<std::optional<RefMarker>(int)>;

RefMarker replaced(const Text &t)
{
    return {false, t, {}};
}

RefMarker block(const QList<Text> &rows)
{
    return {true, {}, rows};
}

// The length test comes first, so a position with fewer than three characters left answers false
// instead of reading past the end.
bool starsAt(const Text &line, qsizetype i)
{
    return i + 2 < line.size() && line[i] == '*' && line[i + 1] == '*' && line[i + 2] == '*';
}

Text refRender(const Text &templ, int firstMarker, const RefHandler &handler)
{
    // Lines separated by CR LF; the last one may lack it.
    QList<Text> lines;
    // A template that ends in CR LF yields no extra empty line, because the loop stops once the
    // position reaches the size. An empty template yields no lines and so an empty page. A last
    // line without its line end is still taken, and gets one in the output.
    for (qsizetype at = 0; at < templ.size();) {
        qsizetype end = templ.indexOf("\r\n", at);
        if (end < 0)
            end = templ.size();
        lines.append(templ.mid(at, end - at));
        at = end + 2;
    }
    Text out;
    // Starts one below the first number because it is raised before each handler call. It runs on
    // across lines, so a marker's number depends on every marker counted before it.
    int counter = firstMarker - 1;
    // The line is a copy, since replacing markers rewrites it while it is being scanned.
    for (Text line : lines) {
        std::vector<std::pair<qsizetype, qsizetype>> filled; // replaced text: never searched
        auto inFilled = [&](qsizetype i) {
            for (const auto &[from, to] : filled)
                if (i >= from && i < to)
                    return true;
            return false;
        };
        for (qsizetype i = 0; i + 2 < line.size(); ++i) {
            // Stars that begin inside text put in by a replacement are page content, such as a
            // member called "***0", and must not use up a marker number.
            if (!starsAt(line, i) || inFilled(i))
                continue;
            ++counter;
            const std::optional<RefMarker> m = handler(counter);
            // An unhandled marker keeps its stars and its number, and the scan moves on by one
            // character. An unhandled "****" therefore uses two numbers, one for the stars at 0
            // and one for those at 1.
            if (!m)
                continue;
            // A block takes the place of the whole line, including text around the marker. The
            // cleared line is still written below, so an empty line follows the rows, and a block
            // without rows leaves just that empty line.
            if (m->block) {
                for (const Text &row : m->rows)
                    out += row + "\r\n";
                line.clear();
                // Further markers on this line went with it, so they take no numbers.
                break;
            }
            // Every "***" of the line takes the text; the scan goes on behind the text
            // that took the place of this marker.
            Text next;
            // Marks where the scan resumes in the rebuilt line. The marker at i need not start a
            // group of three: in "****" with the first number unhandled, i is 1, yet the group
            // replaced starts at 0. With "X" the line becomes "X*" and behind is 1.
            qsizetype behind = 0;
            // The old ranges refer to positions in the line before it was rebuilt, so they are
            // collected anew along with the new text.
            filled.clear();
            for (qsizetype k = 0; k < line.size();) {
                if (starsAt(line, k)) {
                    filled.push_back({next.size(), next.size() + m->text.size()});
                    next += m->text;
                    if (k <= i && i < k + 3)
                        behind = next.size();
                    k += 3;
                } else {
                    next += line[k++];
                }
            }
            line = next;
            // The loop's own increment makes up for the minus one, so the next position looked at
            // is the first character behind the text.
            i = behind - 1;
        }
        out += line + "\r\n";
    }
    return out;
}

// ---- The standings tables ----

QList<Text> refStandings(const RunData &s, bool points, int rowLimit /* 0: none */)
{
    const MemberTable &ms = s.Members;
    const int n = int(ms.size());
    // The sum of the three difficulties, widened so that points and times share one type. More
    // points are better, but less time is.
    auto overall = [&](int i) -> long long {
        const MemberRecord &m = ms[i];
        return points ? m.PointTotals[0] + m.PointTotals[1] + m.PointTotals[2]
                      : (long long)m.TimeTotals[0] + m.TimeTotals[1] + m.TimeTotals[2];
    };
    std::vector<int> rank(n);
    for (int i = 0; i < n; ++i) {
        // Counting the strictly better members makes equals share a rank and leaves a gap after
        // them: totals of 90, 90 and 80 points rank 1, 1 and 3.
        int better = 0;
        for (int j = 0; j < n; ++j)
            better += points ? overall(j) > overall(i) : overall(j) < overall(i);
        rank[i] = 1 + better;
    }
    QList<Text> rows;
    // The limit applies to the rank, not to the number of rows, so several members tied at rank
    // 100 all appear under a limit of 100. Within a rank the roster order holds, and ranks skipped
    // after a tie give no row.
    for (int r = 1; r <= n && (rowLimit == 0 || r <= rowLimit); ++r)
        for (int i = 0; i < n; ++i) {
            const MemberRecord &m = ms[i];
            if (rank[i] != r)
                continue;
            // With Rank123 set, the medal colours go by rank and replace the member's own colour.
            // Two members tied for first are both gold, and no row is silver because rank 2 is
            // then empty.
            Text colour = m.Color;
            if (s.Params.Rank123 && r == 1)
                colour = "gold";
            if (s.Params.Rank123 && r == 2)
                colour = "silver";
            if (s.Params.Rank123 && r == 3)
                colour = "bronze";
            Text row = "<tr align=" + s.Params.TableAlign + "><td>" + num(r) + "</td><td><font color=" + colour
                       + " size=" + num(r == 1 ? 5 : 3) + ">" + m.Alias;
            for (int d = 0; d < 3; ++d)
                row += "</td><td>" + (points ? num(m.PointTotals[d]) : refTimeText(m.TimeTotals[d]));
            // The overall time uses the hour form even below an hour, so 3599 reads "0:59:59"
            // here, while the difficulty cells before it would show "59:59".
            rows.append(row + "</td><td><b>" + (points ? num(overall(i)) : refHourForm(int(overall(i))))
                        + "</b></td></tr>");
        }
    return rows;
}

// ---- Scoring's last step ----

// The totals and the marks of the holders of listed records, as scoring leaves them
// for the pages.
void refScore(RunData &s)
{
    for (MemberRecord &m : s.Members) {
        // Everything is reset before summing, so whatever totals or marks the roster arrived with
        // have no effect on the result.
        m.HoldsListedRecord = false;
        m.PointTotals = {0, 0, 0};
        m.TimeTotals = {0, 0, 0};
        for (int l = 0; l < 21; ++l)
            for (int d = 0; d < 3; ++d) {
                m.PointTotals[d] = std::int16_t(m.PointTotals[d] + m.Points[d][l]);
                m.TimeTotals[d] += m.Times[d][l];
                // Level index 20 counts for the third difficulty alone. This matches the front
                // page, which names the holders there in marker 63 but gives just the number of
                // people for the other two in markers 61 and 62.
                if ((l < 20 || d == 2) && m.Times[d][l] == s.WorldRecords[d][l])
                    m.HoldsListedRecord = true;
            }
    }
}

// ---- The pages ----

// The front page, from the run as scoring left it.
RefHandler refMainPage(const RunData &s)
{
    // The handler holds a reference to the run, so the run must outlive it.
    return [&s](int k) -> std::optional<RefMarker> {
        const MemberTable &ms = s.Members;
        auto recordCell = [&](int d, int l) {
            const int w = s.WorldRecords[d][l];
            // The font tags opened in this cell are not closed here. The comparison is byte for
            // byte, so closing tags must not be added on this side alone.
            Text cell = refMinuteForm(w) + "<br><font size=2>";
            int count = 0;
            for (const MemberRecord &m : ms) {
                if (m.Times[d][l] != w)
                    continue;
                cell += "<font color=" + m.Color + ">" + m.Initials;
                // The break follows every fifth holder at once, without looking ahead: a record
                // with exactly five holders ends in "<br>", and one with six has the break before
                // the sixth.
                if (++count == 5) {
                    cell += "<br>";
                    count = 0;
                }
            }
            return replaced(cell);
        };
        // For the last level of a difficulty the cell gives the record and how many members share
        // it, zero included, instead of their initials.
        auto countCell = [&](int d) {
            int people = 0;
            for (const MemberRecord &m : ms)
                people += m.Times[d][20] == s.WorldRecords[d][20];
            return replaced(refMinuteForm(s.WorldRecords[d][20]) + "<br><font size=2>(" + num(people) + " people)");
        };
        if (k == 0)
            return replaced(num(qsizetype(ms.size())));
        // Markers go through the three difficulties of one level before the next level. Marker 1
        // is difficulty 0 at level 0, marker 5 gives 4 % 3 = 1 and 4 / 3 = 1, and marker 60 is
        // difficulty 2 at level 19.
        if (k >= 1 && k <= 60)
            return recordCell((k - 1) % 3, (k - 1) / 3);
        if (k == 61 || k == 62)
            return countCell(k - 61);
        if (k == 63)
            return recordCell(2, 20);
        // The sum of one difficulty's 21 records stays in the minute form even beyond an hour,
        // unlike the total over all three in marker 67.
        if (k >= 64 && k <= 66) {
            int sum = 0;
            for (int l = 0; l < 21; ++l)
                sum += s.WorldRecords[k - 64][l];
            return replaced(refMinuteForm(sum));
        }
        // Here the hour form starts at 3600, so a record sum of 3599 reads "59:59" and one second
        // more reads "1:00:00".
        if (k == 67) {
            int sum = 0;
            for (int d = 0; d < 3; ++d)
                for (int l = 0; l < 21; ++l)
                    sum += s.WorldRecords[d][l];
            return replaced(refTimeText(sum));
        }
        if (k == 68) {
            QList<Text> cells, rows;
            for (const MemberRecord &m : ms)
                if (m.HoldsListedRecord)
                    cells.append("<td><font size=2><font color=" + m.Color + ">" + m.Initials + "</font> - " + m.Alias
                                 + "</td>");
            // Four cells go to a row and the last row is not filled up: nine marked members give
            // rows of 4, 4 and 1. Without marked members the block is empty.
            for (qsizetype c = 0; c < cells.size(); c += 4) {
                Text row = "<tr>";
                for (qsizetype e = c; e < c + 4 && e < cells.size(); ++e)
                    row += cells[e];
                rows.append(row + "</tr>");
            }
            return block(rows);
        }
        // Marker 69 is the points table and marker 70 the times table, both down to rank 100 with
        // ties there included.
        if (k == 69 || k == 70)
            return block(refStandings(s, k == 69, 100));
        if (k == 71)
            return replaced(s.RunDate + " at " + s.RunTime);
        return std::nullopt;
    };
}

// Uses the same tables as the front page, but a limit of 0 lists the whole roster. The numbers
// start at 1 here, so the template must be rendered with 1 as its first marker.
RefHandler refFullRankings(const RunData &s)
{
    return [&s](int k) -> std::optional<RefMarker> {
        if (k == 1 || k == 2)
            return block(refStandings(s, k == 1, 0));
        if (k == 3)
            return replaced(s.RunDate + " at " + s.RunTime);
        return std::nullopt;
    };
}

RefHandler refDiffPage(const RunData &s, bool points, int d)
{
    return [&s, points, d](int k) -> std::optional<RefMarker> {
        // Indexed by the points flag first, so the row for false holds the time titles and the row
        // for true the point titles.
        const char *titles[2][3] = {{"Agent Time", "Special Agent Time", "Perfect Agent Time"},
                                    {"Agent Point", "Special Agent Point", "Perfect Agent Point"}};
        if (k == 1 || k == 2)
            return replaced(titles[points][d]);
        if (k == 4)
            return replaced(s.RunDate + " at " + s.RunTime);
        if (k != 3)
            return std::nullopt;
        const MemberTable &ms = s.Members;
        const int n = int(ms.size());
        std::vector<int> rank(n);
        // Ranks go by this difficulty's total alone, with ties handled as in the standings tables.
        for (int i = 0; i < n; ++i) {
            int better = 0;
            for (int j = 0; j < n; ++j)
                better +=
                    points ? ms[j].PointTotals[d] > ms[i].PointTotals[d] : ms[j].TimeTotals[d] < ms[i].TimeTotals[d];
            rank[i] = 1 + better;
        }
        QList<Text> rows;
        // The medal colours are left out on these pages: each member keeps their own colour
        // whatever Rank123 says, and first place stands out by its font size.
        for (int r = 1; r <= n; ++r)
            for (int i = 0; i < n; ++i)
                if (const MemberRecord &m = ms[i]; rank[i] == r)
                    rows.append("<tr align=" + s.Params.TableAlign + "><td>" + num(r) + "</td><td><font color="
                                + m.Color + " size=" + num(r == 1 ? 5 : 3) + ">" + m.Alias + "</td><td><b>"
                                + (points ? num(m.PointTotals[d]) : refTimeText(m.TimeTotals[d])) + "</b></td></tr>");
        return block(rows);
    };
}

// ---- Generated rosters ----

const int PointMaxes[] = {300, 250, 200, 175, 150, 125, 100, 75, 50, 25, 15, 10};
const int Penalties[] = {300, 600, 900, 1200, 1800, 2400, 3000, 3600};

// Source of the random input for the tests. Each test seeds its own generator with a fixed number,
// and every draw advances the shared engine, so adding, removing or reordering a draw changes all
// rosters that follow.
struct Generator {
    std::mt19937 rng;
    explicit Generator(unsigned seed) : rng(seed) { }

    // Gives 0 to n - 1; n must be above zero because it is the divisor.
    int below(int n) { return int(rng() % unsigned(n)); }
    template <typename T, size_t N>
    T pick(const T (&values)[N])
    {
        return values[below(int(N))];
    }

    // A roster whose times tie a lot (few distinct values, the penalty and the hour's
    // edge among them), some members shaped so that a difficulty or the whole game
    // sums to 3599 or 3600 seconds, and in some runs one member ahead on every pair
    // so that the records sum to 3599 or 3600. Points from scoring or drawn from a few
    // values; TimeTotals as a time finder could have left them.
    RunData run(int members)
    {
        RunData r;
        r.Params.PointMax = std::int16_t(pick(PointMaxes));
        r.Params.PenaltySeconds = std::int16_t(pick(Penalties));
        r.Params.PointColor = "yellow";
        const char *aligns[] = {"left", "center", "right", ""};
        r.Params.TableAlign = pick(aligns);
        r.Params.Rank123 = below(2) == 0;
        r.RunDate = "Sunday, November 30, 2025";
        r.RunTime = "12:01 AM";
        // Aliases and initials with stars and tags check that member text reaches the page
        // unchanged and is not taken for a marker. The index added below keeps the aliases of one
        // roster distinct.
        const char *aliases[] = {"Ann", "B<b>", "Caf\xe9", "***", "D&D", "e", "Fox Trot"};
        const char *initials[] = {"AB", "", "C", "xyz", "<i>", "**"};
        const char *colours[] = {"red", "#00ff00", "", "***", "gold"};
        for (int i = 0; i < members; ++i) {
            MemberRecord m;
            m.Alias = pick(aliases) + num(i);
            m.Initials = pick(initials);
            m.Color = pick(colours);
            r.Members.push_back(m);
        }

        // Needs a second member, so that there is somebody to be ahead of.
        const bool ace = members > 1 && below(5) == 0;
        std::vector<int> pool{100, 171, 179, 754, 3599, 3600, 3601, r.Params.PenaltySeconds, 32767};
        // The smallest values are kept out when there is an ace. The ace has 57 on nearly every
        // pair, and a 0 or 5 elsewhere would take those records and lower their sum.
        if (!ace)
            pool.insert(pool.end(), {0, 5, 57, 59, 60});
        std::shuffle(pool.begin(), pool.end(), rng);
        // Keeps two to five of the shuffled values for the whole roster, which makes shared times
        // and shared records frequent.
        pool.resize(size_t(2 + below(4)));
        for (MemberRecord &m : r.Members)
            for (auto &perLevel : m.Times)
                for (auto &t : perLevel)
                    t = std::int16_t(pool[size_t(below(int(pool.size())))]);
        for (MemberRecord &m : r.Members) {
            if (below(5) != 0)
                continue;
            const int target = below(2) ? 3599 : 3600;
            if (below(2)) { // one difficulty
                auto &times = m.Times[below(3)];
                times.fill(std::int16_t(target / 21));
                // The last level takes the remainder of the division: 3599 / 21 is 171, twenty of
                // those make 3420, and the last level gets 179, or 180 for a target of 3600.
                times[20] = std::int16_t(target - 20 * (target / 21));
            } else { // the whole game
                for (auto &perLevel : m.Times)
                    perLevel.fill(57);
                // The other 62 pairs hold 57 each, 3534 in all, so this one gets 65 or 66.
                m.Times[2][20] = std::int16_t(target - 62 * 57);
            }
        }
        // Comes after the shaping above, so the ace's times replace whatever the chosen member was
        // given there.
        if (ace) {
            MemberRecord &a = r.Members[size_t(below(members))];
            for (auto &perLevel : a.Times)
                perLevel.fill(57);
            a.Times[below(3)][below(21)] = std::int16_t(below(2) ? 65 : 66); // 3599 or 3600 in all
        }
        for (int d = 0; d < 3; ++d)
            for (int l = 0; l < 21; ++l) {
                // Records start at 10000, so an empty roster has 10000 everywhere. The same
                // happens on a pair where every member has 32767, and that record then has no
                // holder at all.
                int w = 10000;
                for (const MemberRecord &m : r.Members)
                    w = std::min<int>(w, m.Times[d][l]);
                r.WorldRecords[d][l] = std::int16_t(w);
            }

        if (below(2)) {
            AwardPoints(r.Members, r.Params.PointMax);
        } else {
            const int mx = r.Params.PointMax;
            const int values[] = {mx, mx - 3, 0, 1, mx - 5};
            // Limits how many of the listed values are in play. With one, every member has the
            // maximum on every pair and all point totals tie; with a maximum of 10 and all five,
            // the values are 10, 7, 0, 1 and 5.
            const int used = 1 + below(5);
            for (MemberRecord &m : r.Members)
                for (auto &perLevel : m.Points)
                    for (auto &p : perLevel)
                        p = std::int16_t(values[below(used)]);
        }
        for (MemberRecord &m : r.Members)
            for (int d = 0; d < 3; ++d) {
                m.TimeTotals[d] = 0;
                for (int l = 0; l < 21; ++l)
                    m.TimeTotals[d] += m.Times[d][l];
                // Leaves a total that may disagree with the times, for instance 21 * 300 = 6300.
                // The reference sums afresh, so the comparison fails if the real scoring keeps
                // such a leftover.
                if (below(4) == 0) // the totals of an all-penalty page, not summed again
                    m.TimeTotals[d] = 21 * r.Params.PenaltySeconds;
            }
        return r;
    }
};

Text defaultTemplate(const char *name)
{
    // A failed read is reported, but the caller carries on with whatever data came back, because a
    // fatal assertion cannot be used in a function that returns a value.
    const FileRead read = readWholeFile(QStringLiteral(QUORVANE_SOURCE_DIR "/templates/") + name);
    EXPECT_TRUE(read.ok) << name;
    return read.data;
}

// `markers` lines with text around their "***" (a block's line loses it), then two
// "***" more than the page handles and a last line without its line end.
Text everyMarker(int markers)
{
    // The caller's first marker number decides what the lines stand for: 72 lines rendered from 0
    // cover markers 0 to 71. With fewer lines than the page has markers, the stars at the end take
    // the next handled numbers instead.
    Text t = "<html>\r\n";
    for (int k = 0; k < markers; ++k)
        t += "<p>before " + num(k) + " *** after</p>\r\n";
    return t + "<i>***</i>\r\n**** <b>\r\nlast line, no line end";
}

// The front page's 72 markers, some lines holding two "***" (the first handled marker
// fills both and takes one number) or "****".
Text crowdedMainTemplate(Generator &gen)
{
    Text t;
    // The front page handles all of 0 to 71, so each line uses exactly one number whichever form
    // it takes, and line k stays marker k. The stars added at the end then get 72, which is
    // unhandled.
    for (int k = 0; k < 72; ++k) {
        switch (gen.below(6)) {
            case 0: t += "<td>***|***</td>\r\n"; break;
            case 1: t += "****\r\n"; break;
            default: t += "<td>***</td>\r\n"; break;
        }
    }
    return t + "***\r\n";
}

// What scoring left in the fields the pages read, and what the pages left there.
void expectSameFields(const RunData &real, const RunData &ref, const char *after, int round)
{
    // A fatal failure leaves this helper and not the calling test. The size check comes first
    // because the loop indexes both rosters with one counter.
    ASSERT_EQ(real.Members.size(), ref.Members.size());
    for (size_t i = 0; i < real.Members.size(); ++i) {
        const MemberRecord &a = real.Members[i], &b = ref.Members[i];
        ASSERT_EQ(a.HoldsListedRecord, b.HoldsListedRecord) << after << " round " << round << " member " << i;
        ASSERT_EQ(a.PointTotals, b.PointTotals) << after << " round " << round << " member " << i;
        ASSERT_EQ(a.TimeTotals, b.TimeTotals) << after << " round " << round << " member " << i;
    }
}

} // namespace

TEST(MainPageReference, TheReferenceFormsReadAsTheExamples)
{
    const std::tuple<int, const char *, const char *> examples[] = {
        {0, "0:00", "0:00"},     {59, "0:59", "0:59"},     {75, "1:15", "1:15"},       {600, "10:00", "10:00"},
        {754, "12:34", "12:34"}, {3599, "59:59", "59:59"}, {3600, "60:00", "1:00:00"}, {40000, "666:40", "11:06:40"}};
    // The reference forms are pinned to written-out examples, since the other tests would not
    // notice a mistake made alike in the reference and the real code.
    for (const auto &[s, minute, text] : examples) {
        EXPECT_EQ(refMinuteForm(s), Text(minute)) << s;
        EXPECT_EQ(refTimeText(s), Text(text)) << s;
    }
    EXPECT_EQ(refHourForm(59), "0:00:59");
    EXPECT_EQ(refHourForm(3599), "0:59:59");
}

TEST(MainPageReference, TemplatesOfStarsMatchTheReferenceProcessor)
{
    // Random lines of stars, text and markers; random tables of replacements (some
    // holding "***" themselves) and blocks.
    Generator gen(19);
    const char *pieces[] = {"***", "***", "*", "**", "****", "a", "<td>", "\r\n", "\r\n"};
    const char *texts[] = {"X", "", "***", "*", "**", "<b>***</b>"};
    for (int round = 0; round < 3000; ++round) {
        Text templ;
        // The pieces are joined without separators, so neighbours form longer runs of stars, such
        // as "**" and "****" giving six.
        for (int k = gen.below(40); k > 0; --k)
            templ += gen.pick(pieces);
        const int first = gen.below(2);
        MarkerTable real;
        std::map<int, RefMarker> ref;
        // Twelve numbers get a chance of a handler, starting at the template's first number. About
        // a quarter of them stay unhandled, as do all markers beyond the twelve.
        for (int k = first; k < first + 12; ++k) {
            switch (gen.below(4)) {
                case 0: break; // unhandled
                case 1: {
                    const QList<Text> rows{num(k), gen.pick(texts)};
                    // The rows are captured by value because the list ends with this case, while
                    // the marker is used after the loop.
                    real[k] = Marker::rows([rows](QList<Text> &out) { out = rows; });
                    ref[k] = block(rows);
                    break;
                }
                default: {
                    const Text t = gen.pick(texts);
                    real[k] = Marker::value(t);
                    ref[k] = replaced(t);
                    break;
                }
            }
        }
        const RefHandler handler = [&ref](int k) -> std::optional<RefMarker> {
            const auto it = ref.find(k);
            return it == ref.end() ? std::nullopt : std::optional<RefMarker>(it->second);
        };
        ASSERT_EQ(RenderTemplate(templ, first, real), refRender(templ, first, handler))
            << "round " << round << ": " << templ.toStdString();
    }
}

TEST(MainPageReference, FrontFullAndDifficultyPagesMatchTheReference)
{
    Generator gen(23);
    const Text mainDefault = defaultTemplate("tavro.html");
    const Text fullTemplates[] = {everyMarker(3), defaultTemplate("tavro2.html")};
    const Text diffTemplates[] = {everyMarker(4), defaultTemplate("diff.html"), everyMarker(3)};
    const int cuts[] = {0, 1, 40, 62, 64, 68, 69, 70, 71};

    int fiveHolders = 0, sixOrMore = 0, tieAt100 = 0, unmarked = 0, hourEdgeCells = 0, overallEdge = 0,
        recordSumEdge = 0, cutShort = 0, pointMax10 = 0, goldTie = 0;
    for (int round = 0; round < 400; ++round) {
        // Every 25th round has no members, rounds ending in 3 have 95 to 134 so that the limit at
        // rank 100 matters, and the rest have 1 to 14.
        const int size = round % 25 == 0 ? 0 : round % 10 == 3 ? 95 + gen.below(40) : 1 + gen.below(14);
        RunData run = gen.run(size);
        // The copy is taken before scoring, so both sides start from the same leftovers and are
        // scored independently.
        RunData ref = run;
        ComputeStandings(run);
        refScore(ref);
        expectSameFields(run, ref, "scoring", round);
        Text mainTemplate;
        switch (round % 4) {
            case 0: mainTemplate = everyMarker(72); break;
            case 1: mainTemplate = mainDefault; break;
            case 2: mainTemplate = crowdedMainTemplate(gen); break;
            default: mainTemplate = everyMarker(gen.pick(cuts)); break;
        }

        const Text main = RenderTemplate(mainTemplate, 0, MainPageMarkers(run));
        ASSERT_EQ(main, refRender(mainTemplate, 0, refMainPage(ref))) << "front page, round " << round;
        // Repeated after each page to show that building it left the totals and marks as scoring
        // set them, since the later pages read the same run.
        expectSameFields(run, ref, "front page", round);

        const Text &fullTemplate = fullTemplates[round % 2];
        ASSERT_EQ(RenderTemplate(fullTemplate, 1, FullRankingsMarkers(run)),
                  refRender(fullTemplate, 1, refFullRankings(ref)))
            << "full rankings, round " << round;
        expectSameFields(run, ref, "full rankings", round);

        // Pages 0 to 2 are the points pages and 3 to 5 the times pages, each for difficulties 0 to
        // 2. Adding the round to the template index lets every page meet all three templates
        // within three rounds.
        for (int page = 0; page < 6; ++page) {
            const bool points = page < 3;
            const int d = page % 3;
            const Text &diffTemplate = diffTemplates[(round + page) % 3];
            const MarkerTable markers = points ? DiffPointsMarkers(run, d) : DiffTimesMarkers(run, d);
            ASSERT_EQ(RenderTemplate(diffTemplate, 1, markers), refRender(diffTemplate, 1, refDiffPage(ref, points, d)))
                << (points ? "diffp-" : "difft-") << d + 1 << ", round " << round;
            expectSameFields(run, ref, "difficulty page", round);
        }

        // What the rosters put to the test.
        cutShort += round % 4 == 3 && !main.contains("<b>");
        pointMax10 += run.Params.PointMax == 10;
        for (const MemberRecord &m : run.Members)
            unmarked += !m.HoldsListedRecord && !run.Members.empty();
        for (int d = 0; d < 3; ++d)
            for (int l = 0; l < 21; ++l) {
                int holders = 0;
                for (const MemberRecord &m : run.Members)
                    holders += m.Times[d][l] == run.WorldRecords[d][l];
                // Exactly five holders is the case where the cell ends in a line break; six or
                // more shows the break between names.
                fiveHolders += holders == 5;
                sixOrMore += holders >= 6;
            }
        int recordSum = 0;
        for (const auto &perLevel : run.WorldRecords)
            for (const std::int16_t w : perLevel)
                recordSum += w;
        recordSumEdge += recordSum == 3599 || recordSum == 3600;
        for (const bool points : {true, false}) {
            RunData copy = ref;
            const QList<Text> rows = refStandings(copy, points, 100);
            // A limit at rank 100 can give more than 100 rows only when a tie reaches across it.
            tieAt100 += rows.size() > 100 && rows[99].contains("<td>100</td>");
            // A second row in gold proves a shared first place: with Rank123 set, a member at rank
            // 2 would be silver even if their own colour were gold.
            goldTie += copy.Params.Rank123 && rows.size() > 2 && rows[1].contains("color=gold");
        }
        for (const MemberRecord &m : ref.Members) {
            for (const std::int32_t t : m.TimeTotals)
                hourEdgeCells += t == 3599 || t == 3600;
            overallEdge += m.TimeTotals[0] + m.TimeTotals[1] + m.TimeTotals[2] == 3599;
        }
    }
    // These counts guard the generator: if a change to the seed, the pool or the order of draws
    // stops producing one of the special cases, the test fails instead of passing without having
    // tried it.
    EXPECT_GT(fiveHolders, 0);
    EXPECT_GT(sixOrMore, 0);
    EXPECT_GT(tieAt100, 0);
    EXPECT_GT(unmarked, 0);
    EXPECT_GT(hourEdgeCells, 0);
    EXPECT_GT(overallEdge, 0);
    EXPECT_GT(recordSumEdge, 0);
    EXPECT_GT(cutShort, 0);
    EXPECT_GT(pointMax10, 0);
    EXPECT_GT(goldTie, 0);
}

TEST(MainPageReference, TheSiteBuiltFromTheDefaultTemplatesHoldsTheReferencePages)
{
    // The whole build, every page reading the run as scoring left it; in some rounds
    // the front page's template stops after marker 67, which changes no other page.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Workspace ws(dir.path());
    ASSERT_TRUE(QDir().mkpath(ws.file("templates")));
    const QString source = QStringLiteral(QUORVANE_SOURCE_DIR "/templates/");
    for (const QString &name : QDir(source).entryList({"*.html"}, QDir::Files))
        ASSERT_TRUE(QFile::copy(source + name, ws.templateFile(name))) << qPrintable(name);
    Text shortMain = defaultTemplate("tavro.html");
    { // markers 68 to 71 written out
        qsizetype at = 0;
        // Steps over the first 68 markers, numbers 0 to 67, and leaves the position behind the
        // last of them. This counts on the default template holding at least that many separate
        // "***".
        for (int k = 0; k < 68; ++k)
            at = shortMain.indexOf("***", at) + 3;
        // The dashes are as long as the stars, so the position stays valid, and the dashes no
        // longer match, so the search moves on until nothing is left.
        while ((at = shortMain.indexOf("***", at)) >= 0)
            shortMain.replace(at, 3, "---");
    }
    auto built = [&ws](const QString &name) {
        const FileRead read = readWholeFile(ws.upload(name));
        EXPECT_TRUE(read.ok) << qPrintable(name);
        return read.data;
    };

    Generator gen(29);
    const int sizes[] = {0, 1, 7, 12, 110, 9};
    for (int round = 0; round < int(std::size(sizes)); ++round) {
        // True for rounds 2 and 5, the rosters of 7 and 9 members.
        const bool cut = round % 3 == 2;
        const Text mainTemplate = cut ? shortMain : defaultTemplate("tavro.html");
        // Written anew each round, because an earlier round may have left the other version in the
        // workspace. An empty error text means the write succeeded.
        ASSERT_EQ(writeFileAtomic(ws.templateFile("tavro.html"), mainTemplate).text(), QString());
        RunData run = gen.run(sizes[round]);
        RunData ref = run;
        ComputeStandings(run);
        refScore(ref);
        ScriptedServices ui;
        ASSERT_EQ(buildSite(run, ws, ui), BuildResult::Completed);

        EXPECT_EQ(built("tavro.htm"), refRender(mainTemplate, 0, refMainPage(ref))) << "round " << round;
        EXPECT_EQ(built("tavro2.htm"), refRender(defaultTemplate("tavro2.html"), 1, refFullRankings(ref)))
            << "round " << round;
        for (int page = 0; page < 6; ++page) {
            const bool points = page < 3;
            const int d = page % 3;
            const QString name = QStringLiteral("diff%1-%2.htm").arg(points ? 'p' : 't').arg(d + 1);
            EXPECT_EQ(built(name), refRender(defaultTemplate("diff.html"), 1, refDiffPage(ref, points, d)))
                << qPrintable(name) << " round " << round;
        }
        if (cut) { // the same other pages as with the whole front page
            // Both pages are read before the second build, which writes to the same file names.
            const Text full = built("tavro2.htm"), diff = built("diffp-1.htm");
            ASSERT_EQ(writeFileAtomic(ws.templateFile("tavro.html"), defaultTemplate("tavro.html")).text(), QString());
            ASSERT_EQ(buildSite(run, ws, ui), BuildResult::Completed);
            EXPECT_EQ(built("tavro2.htm"), full) << "round " << round;
            EXPECT_EQ(built("diffp-1.htm"), diff) << "round " << round;
        }
    }
}
