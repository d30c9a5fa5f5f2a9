// The stage, leaders, roster and points pages against plain reference renderings: each
// rule written out the simple way (ranks by counting, rows by scanning the roster for
// each rank), compared byte for byte with the pages' marker tables on many small
// generated rosters full of ties, through a template with every marker and through the
// default templates.
#include "files/LineFile.h"
#include "files/Workspace.h"
#include "model/Levels.h"
#include "model/ScoreTotals.h"
#include "pages/LeadersPage.h"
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

#include <iterator>
#include <map>
#include <random>
#include <set>

namespace {

// ---- The reference template processor and value forms ----

struct RefMarker {
    // Tells which of the other fields counts: text replaces the asterisks within a line, rows
    // replace the whole line.
    bool block = false;
    Text text;        // replacement
    QList<Text> rows; // block
};
using RefMarkers = std::map<int, RefMarker>;

RefMarker replaced(const Text &t)
{
    return RefMarker{false, t, {}};
}

RefMarker block(const QList<Text> &rows)
{
    return RefMarker{true, {}, rows};
}

// Lines end at CR LF; every output line gets CR LF. The templates given here hold at
// most one "***" per line, except where one marker fills a line twice.
Text refRender(const Text &templ, int firstMarker, const RefMarkers &markers)
{
    QList<Text> lines;
    qsizetype at = 0;
    while (at < templ.size()) {
        // A last line without CR LF runs to the end of the template. One that has it leaves no
        // extra empty line, because the loop stops when at reaches the size. A lone LF stays
        // inside its line.
        qsizetype end = templ.indexOf("\r\n", at);
        if (end < 0)
            end = templ.size();
        lines.append(templ.mid(at, end - at));
        at = end + 2;
    }
    Text out;
    // Starts one below, since the counter goes up before it is used as a key.
    int counter = firstMarker - 1;
    for (Text line : lines) {
        for (qsizetype i = 0; i + 2 < line.size(); ++i) {
            if (line[i] != '*' || line[i + 1] != '*' || line[i + 2] != '*')
                continue;
            // A marker without an entry still uses up its number, and its asterisks stay in the
            // output.
            ++counter;
            const auto it = markers.find(counter);
            if (it == markers.end())
                continue;
            // The rows push out everything else on the marker's line, and the cleared line still
            // goes out as an empty one: two rows give three line ends.
            if (it->second.block) {
                for (const Text &row : it->second.rows)
                    out += row + "\r\n";
                line.clear();
            } else {
                // This fills all the "***" of the line from one marker, so "*** / ***" uses up a
                // single number.
                line.replace("***", it->second.text);
            }
            // Leaving the scan keeps asterisks that came in with a value, such as the colour "***"
            // on the points page, from being counted as markers.
            break;
        }
        out += line + "\r\n";
    }
    return out;
}

Text num(int v)
{
    return Text::number(v);
}

Text twoDigits(int v)
{
    return v < 10 ? "0" + num(v) : num(v);
}

// Under an hour the form is m:ss with unpadded minutes, from 3600 on h:mm:ss. 3725 gives 1 hour,
// 62 - 60 = 2 minutes and 5 seconds: "1:02:05".
Text refTimeText(int s)
{
    if (s < 3600)
        return num(s / 60) + ":" + twoDigits(s % 60);
    const int h = s / 3600;
    return num(h) + ":" + twoDigits(s / 60 - 60 * h) + ":" + twoDigits(s % 60);
}

Text dateAndTime(const RunData &run)
{
    return run.RunDate + " at " + run.RunTime;
}

// ---- Reference pages ----

RefMarkers refStage(const RunData &run, int l)
{
    const MemberTable &ms = run.Members;
    const int n = int(ms.size());
    const RunParameters &p = run.Params;
    auto levelPoints = [&](int i) { return ms[i].Points[0][l] + ms[i].Points[1][l] + ms[i].Points[2][l]; };

    QList<Text> top;
    // A rank is one plus the number of members with more points, so equals share it and the next
    // is left out: sums of 30, 30 and 20 rank 1, 1 and 3.
    std::vector<int> rank(n, 1);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            rank[i] += levelPoints(j) > levelPoints(i);
    // The cut is by rank, not by rows: everyone sharing rank 10 is listed, so the list can pass
    // ten. Within a rank the roster order holds.
    for (int r = 1; r <= n && r <= 10; ++r)
        for (int i = 0; i < n; ++i)
            if (rank[i] == r)
                top.append("<font color=" + ms[i].Color + ">" + ms[i].Alias + "</font> - <font color=" + p.PointColor
                           + ">" + num(levelPoints(i)) + "</font> points<br>");

    // Member indexes from the fastest time to the slowest, one list for each difficulty. Ranks lie
    // between 1 and n, so each member lands in a list exactly once, and the table below can rely
    // on n entries in all three.
    std::vector<int> order[3];
    for (int d = 0; d < 3; ++d) {
        std::vector<int> stageRank(n, 1);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                stageRank[i] += ms[j].Times[d][l] < ms[i].Times[d][l];
        for (int r = 1; r <= n; ++r)
            for (int i = 0; i < n; ++i)
                if (stageRank[i] == r)
                    order[d].push_back(i);
    }
    auto cells = [&](int i, int d) {
        const MemberRecord &m = ms[i];
        const int t = m.Times[d][l];
        const int pts = m.Points[d][l];
        const Text head = "<td><font size=" + num(pts == p.PointMax ? 5 : 3) + " color=" + m.Color + ">" + m.Alias;
        // A time equal to the penalty reads N/A, yet its points are still shown. With a penalty of
        // 3600 this has to win over "1:00:00".
        if (t == p.PenaltySeconds)
            return head + "</td><td>N/A / <font color=" + p.PointColor + ">" + num(pts) + "</td>";
        return head + "</td><td>" + refTimeText(t) + " / <font color=" + p.PointColor + ">" + num(pts) + "</td>";
    };
    QList<Text> table;
    // Row q sets the q-th of each difficulty side by side, so its three cells may name different
    // members.
    for (int q = 0; q < n; ++q)
        table.append("<tr align=" + p.TableAlign + ">" + cells(order[0][q], 0) + cells(order[1][q], 1)
                     + cells(order[2][q], 2) + "</tr>");

    const Text name(LevelFullNames[l].data(), qsizetype(LevelFullNames[l].size()));
    return {
        {1, replaced(name)}, {2, replaced(name)}, {3, block(top)}, {4, block(table)}, {5, replaced(dateAndTime(run))}};
}

struct RefRecords {
    // untied counts the records nobody else shares, so it cannot exceed count; the arrays split
    // both by difficulty.
    int count = 0, untied = 0;
    int byDiff[3] = {}, untiedByDiff[3] = {};
    bool listed = false;
};

RefMarkers refLeaders(const RunData &run)
{
    const MemberTable &ms = run.Members;
    const int n = int(ms.size());
    const RunParameters &p = run.Params;
    // A record is PointMax points on one level and difficulty, so several members can hold the
    // same one.
    auto holds = [&](int i, int d, int l) { return ms[i].Points[d][l] == p.PointMax; };
    std::vector<RefRecords> rec(n);
    for (int i = 0; i < n; ++i)
        for (int l = 0; l < 21; ++l)
            for (int d = 0; d < 3; ++d) {
                if (!holds(i, d, l))
                    continue;
                // The count includes member i, so 1 means that nobody shares the record.
                int holders = 0;
                for (int j = 0; j < n; ++j)
                    holders += holds(j, d, l);
                // On level index 20 only difficulty index 2 gets a member listed. The other two
                // still go into the counts below, so a member can have records and no row in the
                // overall table.
                rec[i].listed = rec[i].listed || l != 20 || d == 2;
                ++rec[i].count;
                ++rec[i].byDiff[d];
                if (holders == 1) {
                    ++rec[i].untied;
                    ++rec[i].untiedByDiff[d];
                }
            }
    auto word = [](int records) { return Text(records == 1 ? " record (" : " records ("); };
    auto nameCells = [&](int i, int rank) {
        return "<tr align=" + p.TableAlign + "><td>" + num(rank) + "</td><td><font size=" + num(rank == 1 ? 5 : 3)
               + " color=" + ms[i].Color + ">" + ms[i].Alias + "</td><td>";
    };

    // Unlisted members keep -1, which matches no rank from 1 up, so they get no row.
    std::vector<int> rank(n, -1);
    for (int i = 0; i < n; ++i) {
        if (!rec[i].listed)
            continue;
        rank[i] = 1;
        for (int j = 0; j < n; ++j) {
            rank[i] += rec[j].listed && rec[j].count > rec[i].count;
            // Unlike the line above, the tie-break does not ask whether the other member is
            // listed. A listed member with one shared record ranks behind an unlisted one with one
            // untied record, so the table can start at rank 2.
            rank[i] += j != i && rec[j].count == rec[i].count && rec[j].untied > rec[i].untied;
        }
    }
    QList<Text> overall;
    for (int r = 1; r <= n; ++r)
        for (int i = 0; i < n; ++i)
            if (rank[i] == r) {
                Text row = nameCells(i, r);
                for (int d = 0; d < 3; ++d)
                    row += num(rec[i].byDiff[d]) + " (" + num(rec[i].untiedByDiff[d])
                           + (d < 2 ? ")</td><td>" : ")</td><td><b>");
                overall.append(row + num(rec[i].count) + word(rec[i].count) + num(rec[i].untied)
                               + " untied)</b></td></tr>");
            }

    RefMarkers markers{{1, block(overall)}, {5, replaced(dateAndTime(run))}};
    for (int d = 0; d < 3; ++d) {
        for (int i = 0; i < n; ++i) {
            // The ranks are set again for all, so members left out of the overall table take part
            // here, even those with no record.
            rank[i] = 1;
            for (int j = 0; j < n; ++j) {
                rank[i] += rec[j].byDiff[d] > rec[i].byDiff[d];
                rank[i] +=
                    j != i && rec[j].byDiff[d] == rec[i].byDiff[d] && rec[j].untiedByDiff[d] > rec[i].untiedByDiff[d];
            }
        }
        QList<Text> rows;
        // Ranks 1 to 5 come with all their ties. If three members hold records, the rest share
        // rank 4 with none, and all of them appear.
        for (int r = 1; r <= 5; ++r)
            for (int i = 0; i < n; ++i)
                if (rank[i] == r)
                    rows.append(nameCells(i, r) + num(rec[i].byDiff[d]) + word(rec[i].byDiff[d])
                                + num(rec[i].untiedByDiff[d]) + " untied)</td></tr>");
        markers[2 + d] = block(rows);
    }
    return markers;
}

RefMarkers refRoster(const RunData &run)
{
    QList<Text> rows;
    for (const MemberRecord &m : run.Members) {
        Text row = "<tr align=" + run.Params.TableAlign + "><td><font color=" + m.Color + ">" + m.Alias + "</td><td>"
                   + m.RealName + "</td><td><a href=" + m.Page;
        if (m.Email == "???")
            row += ">(times)</a></td><td>"
                   "???"
                   "</td></tr>"; // apart: no trigraph
        else
            row += ">(times)</a></td><td><a href=mailto:" + m.Email + ">(e-mail)</a></td></tr>";
        rows.append(row);
    }
    return {{1, block(rows)}, {2, replaced(dateAndTime(run))}};
}

RefMarkers refPoints(const RunData &run)
{
    // A PointMax of 300 gives 300, 297, 295, 294, 293 and 292 in colour, then a plain 297, the
    // colour itself and 63 * 300 = 18900, the maximum over 21 levels in three difficulties.
    const int m = run.Params.PointMax;
    const Text &c = run.Params.PointColor;
    auto coloured = [&](int v) { return replaced("<font color=" + c + ">" + num(v) + "</font>"); };
    return {{1, coloured(m)},          {2, coloured(m - 3)}, {3, coloured(m - 5)},
            {4, coloured(m - 6)},      {5, coloured(m - 7)}, {6, coloured(m - 8)},
            {7, replaced(num(m - 3))}, {8, replaced(c)},     {9, replaced(num(63 * m))}};
}

// ---- Generated rosters ----

const int PointMaxes[] = {300, 250, 200, 175, 150, 125, 100, 75, 50, 25, 15, 10};
const int Penalties[] = {300, 600, 900, 1200, 1800, 2400, 3000, 3600};

struct Generator {
    // The standard fixes this engine's sequence for a given seed, so a failing round comes back on
    // the next run. Adding or moving a draw changes the rosters after it, and with them what the
    // tests' counters find.
    std::mt19937 rng;
    explicit Generator(unsigned seed) : rng(seed) { }

    // n must be above 0; the result lies between 0 and n - 1.
    int below(int n) { return int(rng() % unsigned(n)); }
    template <typename T, size_t N>
    T pick(const T (&values)[N])
    {
        return values[below(int(N))];
    }

    RunData run(int members)
    {
        RunData r;
        r.Params.PointMax = std::int16_t(pick(PointMaxes));
        r.Params.PenaltySeconds = std::int16_t(pick(Penalties));
        const char *colours[] = {"yellow", "#ffcc00", "", "not a colour"};
        r.Params.PointColor = pick(colours);
        const char *aligns[] = {"left", "center", "right", ""};
        r.Params.TableAlign = pick(aligns);
        r.Params.Rank123 = below(2) == 0; // no page here takes the rank colours
        r.RunDate = "Sunday, November 30, 2025";
        r.RunTime = "12:01 AM";
        // Bytes as a roster may hold them: markup, Windows-1252 letters, a "***".
        const char *aliases[] = {"Ann", "B<b>", "Caf\xe9", "***", "D&D", "e", "Fox Trot", "lone\nLF"};
        const char *emails[] = {"???", "??? ", " ???", "", "??", "a@b.example", "???\xe9"};
        for (int i = 0; i < members; ++i) {
            MemberRecord m;
            // The index makes the aliases distinct, so tied rows that changed places would not go
            // unseen.
            m.Alias = pick(aliases) + num(i);
            m.Color = pick(colours);
            m.RealName = i % 3 ? Text("Real \xd8 ") + num(i) : Text();
            m.Page = "http://example.net/~m" + num(i) + ".htm";
            m.Email = pick(emails);
            r.Members.push_back(m);
        }
        return r;
    }

    // Few distinct times, so that they tie; the penalty and the hour's edge among them.
    void times(RunData &r)
    {
        const int pool[] = {0, 5, 59, 60, 754, 3599, 3600, 3601, 3725, r.Params.PenaltySeconds, 32767};
        // Takes the first 2 to 11 of the 11 values. Few values tie heavily; the penalty's own
        // entry comes in from 10 on, and 32767, the largest std::int16_t, at 11.
        const int used = 2 + below(int(std::size(pool)) - 1);
        for (MemberRecord &m : r.Members)
            for (auto &perLevel : m.Times)
                for (auto &t : perLevel)
                    t = std::int16_t(pool[below(used)]);
    }

    // Points as scoring gives them, or drawn from a few values (the maximum among them)
    // so that level points and record counts tie.
    void points(RunData &r)
    {
        if (below(2) == 0) {
            AwardPoints(r.Members, r.Params.PointMax);
            return;
        }
        const int mx = r.Params.PointMax;
        const int pool[] = {mx, 0, mx - 3, mx, 1, mx - 5};
        const int used = 1 + below(int(std::size(pool)));
        for (MemberRecord &m : r.Members)
            for (auto &perLevel : m.Points)
                for (auto &p : perLevel)
                    p = std::int16_t(below(3) == 0 ? pool[below(used)] : mx - 3 - below(2));
    }

    // Records on a few pairs, The Duel among them, so that counts tie and untied
    // counts differ; some members hold none.
    void records(RunData &r)
    {
        const int mx = r.Params.PointMax;
        // Everyone starts below the maximum, so the records are exactly those handed out below.
        for (MemberRecord &m : r.Members)
            for (auto &perLevel : m.Points)
                perLevel.fill(std::int16_t(mx - 3));
        const int levels[] = {0, 1, 2, 20, 20};
        for (MemberRecord &m : r.Members) {
            if (below(4) == 0)
                continue;
            // Zero to four draws, and a pair may be drawn again, so a member can end with fewer
            // records than draws, or with none.
            for (int k = below(5); k > 0; --k)
                m.Points[below(3)][pick(levels)] = std::int16_t(mx);
        }
    }
};

Text defaultTemplate(const char *name)
{
    const FileRead read = readWholeFile(QStringLiteral(QUORVANE_SOURCE_DIR "/templates/") + name);
    EXPECT_TRUE(read.ok) << name;
    return read.data;
}

// Text around every marker, and one "***" more than the page handles.
Text everyMarker(int markers)
{
    Text t = "<html>\r\n";
    for (int k = 0; k < markers; ++k)
        t += "<p>before " + num(k) + " *** after</p>\r\n";
    // No entry exists for this last "***", so it has to come out unchanged, and the unfinished
    // line has to gain its CR LF.
    return t + "<i>***</i>\r\nlast line, no line end";
}

} // namespace

TEST(PageReference, TheReferenceTimeTextReadsAsTheExamples)
{
    // The stage references rest on refTimeText, so it is checked by itself first, with 3599 and
    // 3600 on either side of the change of form.
    const std::pair<int, const char *> examples[] = {{0, "0:00"},     {5, "0:05"},       {59, "0:59"},
                                                     {75, "1:15"},    {600, "10:00"},    {754, "12:34"},
                                                     {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}};
    for (const auto &[s, text] : examples)
        EXPECT_EQ(refTimeText(s), Text(text)) << s;
}

TEST(PageReference, StagePagesMatchTheReference)
{
    const Text templates[] = {everyMarker(5), defaultTemplate("stage.html"),
                              "<h1>*** / ***</h1>\r\n***\r\n***\r\n***\r\n"};
    Generator gen(7);
    // These count how often the rosters reached the rare cases. The checks at the end fail if the
    // generator stops producing them, which the comparison alone would not show.
    int tiedAtTen = 0, longerThanTen = 0, penaltyAtHour = 0, tiedRecord = 0;
    for (int round = 0; round < 120; ++round) {
        // Now and then no member at all, or a roster larger than a page's first buffer.
        const int members = round % 40 == 0 ? 0 : round % 40 == 1 ? 150 : 1 + gen.below(round % 3 ? 16 : 4);
        RunData run = gen.run(members);
        gen.times(run);
        gen.points(run);
        for (int l = 0; l < LevelCount; ++l) {
            const RefMarkers ref = refStage(run, l);
            const Text &templ = templates[(round + l) % 3];
            ASSERT_EQ(RenderTemplate(templ, 1, StagePageMarkers(run, l)), refRender(templ, 1, ref))
                << "round " << round << " level " << l;

            // What the rosters put to the test.
            const QList<Text> &top = ref.at(3).rows;
            longerThanTen += top.size() > 10;
            std::multiset<int> levelPoints;
            for (const MemberRecord &m : run.Members)
                levelPoints.insert(m.Points[0][l] + m.Points[1][l] + m.Points[2][l]);
            std::vector<int> sorted(levelPoints.rbegin(), levelPoints.rend());
            // The sums run from the highest down. Tenth and eleventh equal, with the ninth above
            // them, means that rank 10 itself is shared and the list must pass ten rows. The size
            // is tested first so that index 10 exists.
            tiedAtTen += sorted.size() > 10 && sorted[9] == sorted[10] && sorted[8] != sorted[9];
            for (const Text &row : ref.at(4).rows) {
                penaltyAtHour += run.Params.PenaltySeconds == 3600 && row.contains("N/A");
                tiedRecord += row.count("size=5") > 1;
            }
        }
    }
    EXPECT_GT(tiedAtTen, 0);
    EXPECT_GT(longerThanTen, 0);
    EXPECT_GT(penaltyAtHour, 0);
    EXPECT_GT(tiedRecord, 0);
}

TEST(PageReference, LeadersPageMatchesTheReference)
{
    const Text templates[] = {everyMarker(5), defaultTemplate("leaders.html")};
    Generator gen(11);
    int duelOnly = 0, threeHolders = 0, fiveAtTop = 0, emptyOverall = 0, unlistedBehind = 0;
    for (int round = 0; round < 1500; ++round) {
        RunData run = gen.run(round % 100 == 0 ? 0 : 1 + gen.below(round % 2 ? 12 : 5));
        gen.times(run);
        if (round % 3 == 0)
            gen.points(run); // every pair has a holder, all of them when all are N/A
        else
            gen.records(run);
        const RefMarkers ref = refLeaders(run);
        const Text &templ = templates[round % 2];
        CountRecords(run); // scoring's part before the pages
        ASSERT_EQ(RenderTemplate(templ, 1, LeadersPageMarkers(run)), refRender(templ, 1, ref)) << "round " << round;

        // What the rosters put to the test.
        bool listedOneTied = false, unlistedOneUntied = false, anyRecord = false;
        for (const MemberRecord &m : run.Members) {
            // This member holds records but has no place in the overall table.
            duelOnly += !m.HasRecord && m.RecordCount > 0;
            anyRecord = anyRecord || m.RecordCount > 0;
            listedOneTied = listedOneTied || (m.HasRecord && m.RecordCount == 1 && m.UntiedCount == 0);
            unlistedOneUntied = unlistedOneUntied || (!m.HasRecord && m.RecordCount == 1 && m.UntiedCount == 1);
        }
        // With both kinds in one run, the tie-break puts a listed member behind someone who has no
        // row.
        unlistedBehind += listedOneTied && unlistedOneUntied;
        emptyOverall += ref.at(1).rows.isEmpty() && anyRecord;
        for (int d = 0; d < 3; ++d) {
            int holders = 0;
            for (const MemberRecord &m : run.Members)
                holders += m.RecordsByDifficulty[d] > 0;
            // Exactly three holders in a larger roster, so members without a record have to fill
            // rank 4.
            threeHolders += holders == 3 && run.Members.size() > 3;
            const QList<Text> &rows = ref.at(2 + d).rows;
            // Five or more rows with the last still at rank 1 mean that first place is shared by
            // all of them. The final condition leaves out tables where everybody ties on 0
            // records.
            fiveAtTop +=
                rows.count() >= 5 && rows.last().contains("<td>1</td>") && !rows.last().contains("<td>0 record");
        }
    }
    EXPECT_GT(duelOnly, 0);
    EXPECT_GT(threeHolders, 0);
    EXPECT_GT(fiveAtTop, 0);
    EXPECT_GT(emptyOverall, 0);
    EXPECT_GT(unlistedBehind, 0);
}

TEST(PageReference, RosterPageMatchesTheReference)
{
    const Text templates[] = {everyMarker(2), defaultTemplate("roster.html")};
    Generator gen(13);
    for (int round = 0; round < 200; ++round) {
        // Draws 0 to 11 members. Aliases made from "***" also check that inserted rows are not
        // searched for markers.
        RunData run = gen.run(gen.below(12));
        const Text &templ = templates[round % 2];
        ASSERT_EQ(RenderTemplate(templ, 1, RosterPageMarkers(run)), refRender(templ, 1, refRoster(run)))
            << "round " << round;
    }
}

TEST(PageReference, PointsPageMatchesTheReference)
{
    const Text templates[] = {everyMarker(9), defaultTemplate("points.html")};
    // All twelve maximums are tried with five colours, so no generator is needed. The reference
    // reads Params alone, hence a run without members.
    for (const int pointMax : PointMaxes)
        for (const char *colour : {"yellow", "#00ff00", "", "not a colour", "***"}) {
            RunData run;
            run.Params.PointMax = std::int16_t(pointMax);
            run.Params.PointColor = colour;
            for (const Text &templ : templates)
                EXPECT_EQ(RenderTemplate(templ, 1, PointsPageMarkers(run)), refRender(templ, 1, refPoints(run)))
                    << pointMax << " " << colour;
        }
}

TEST(PageReference, TheSiteBuiltFromTheDefaultTemplatesHoldsTheReferencePages)
{
    // The whole build, so that every page reads the run as the pages before it left it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Workspace ws(dir.path());
    ASSERT_TRUE(QDir().mkpath(ws.file("templates")));
    const QString source = QStringLiteral(QUORVANE_SOURCE_DIR "/templates/");
    // The build gets copies of the same files that defaultTemplate reads for the reference.
    for (const QString &name : QDir(source).entryList({"*.html"}, QDir::Files))
        ASSERT_TRUE(QFile::copy(source + name, ws.templateFile(name))) << qPrintable(name);
    auto built = [&ws](const QString &name) {
        const FileRead read = readWholeFile(ws.upload(name));
        EXPECT_TRUE(read.ok) << qPrintable(name);
        return read.data;
    };

    Generator gen(17);
    for (int round = 0; round < 4; ++round) {
        RunData run = gen.run(5 + 4 * round);
        gen.times(run);
        run.WorldRecords = computeWorldRecords(run.Members);
        FinishScoring(run);
        // The references come from this copy, taken after scoring and before the build. A page
        // that altered the run would then differ from them instead of changing both sides alike.
        const RunData before = run;
        ScriptedServices ui;
        ASSERT_EQ(buildSite(run, ws, ui), BuildResult::Completed);
        for (int l = 0; l < LevelCount; ++l)
            EXPECT_EQ(built(QStringLiteral("stage%1.htm").arg(l + 1)),
                      refRender(defaultTemplate("stage.html"), 1, refStage(before, l)))
                << "round " << round << " level " << l;
        EXPECT_EQ(built("leaders.htm"), refRender(defaultTemplate("leaders.html"), 1, refLeaders(before)));
        EXPECT_EQ(built("roster.htm"), refRender(defaultTemplate("roster.html"), 1, refRoster(before)));
        EXPECT_EQ(built("points.htm"), refRender(defaultTemplate("points.html"), 1, refPoints(before)));
    }
}
