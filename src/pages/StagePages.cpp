#include "StagePages.h"

#include "Pages.h"
#include "Ranks.h"
#include "TextAppend.h"

#include <functional>
#include <string>

namespace {

// Appends raw bytes: the stage table is built in a reused buffer, since these pages
// hold every member three times per level.
void put(std::string &out, const Text &t)
{
    out.append(t.constData(), size_t(t.size()));
}

// One member's two cells of difficulty d: name, then time and points.
void appendStageCell(std::string &out, const MemberRecord &m, int d, int level, const RunParameters &p)
{
    const int time = m.Times[d][level];
    const int points = m.Points[d][level];
    out += "<td><font size=";
    out += points == p.PointMax ? '5' : '3';
    out += " color=";
    put(out, m.Color);
    out += '>';
    put(out, m.Alias);
    // The N/A test comes first: a penalty time reads N/A even from an hour on.
    if (time == p.PenaltySeconds) {
        out += "</td><td>N/A / <font color=";
    } else {
        out += "</td><td>";
        appendTimeText(out, time);
        out += " / <font color=";
    }
    put(out, p.PointColor);
    out += '>';
    appendNumber(out, points);
    out += "</td>";
}

} // namespace

void writeStageTopTen(RunData &run, int level, QList<Text> &rows)
{
    MemberTable &members = run.Members;
    std::vector<int> levelPoints(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        const MemberRecord &m = members[i];
        levelPoints[i] = m.Points[0][level] + m.Points[1][level] + m.Points[2][level];
    }
    const std::vector<int> ranks = competitionRanks(levelPoints, std::greater<int>());
    for (size_t i = 0; i < members.size(); ++i)
        members[i].Rank = std::int16_t(ranks[i]);
    for (int i : rankOrder(ranks, 10)) {
        MemberRecord &m = members[i];
        m.RowText = "<font color=" + m.Color + '>' + m.Alias + "</font> - <font color="
                    + run.Params.PointColor + '>' + Text::number(levelPoints[i])
                    + "</font> points<br>";
        rows.append(m.RowText);
    }
}

void writeStageTable(RunData &run, int level, PageText &page)
{
    MemberTable &members = run.Members;
    const int n = int(members.size());
    // One pass over the members for the three columns' times and cells (made in roster
    // order into one buffer per difficulty), one more for the places.
    std::vector<int> times[DifficultyCount];
    std::string cells[DifficultyCount];
    std::vector<std::size_t> start[DifficultyCount];
    for (int d = 0; d < DifficultyCount; ++d) {
        times[d].resize(n);
        start[d].resize(n + 1);
        cells[d].reserve(std::size_t(n) * 72);
    }
    for (int i = 0; i < n; ++i) {
        for (int d = 0; d < DifficultyCount; ++d) {
            times[d][i] = members[i].Times[d][level];
            start[d][i] = cells[d].size();
            appendStageCell(cells[d], members[i], d, level, run.Params);
        }
    }
    std::vector<int> ranks[DifficultyCount];
    for (int d = 0; d < DifficultyCount; ++d) {
        start[d][n] = cells[d].size();
        ranks[d] = competitionRanks(times[d], std::less<int>());
    }
    for (int i = 0; i < n; ++i)
        for (int d = 0; d < DifficultyCount; ++d)
            members[i].StageRanks[d] = std::int16_t(ranks[d][i]);
    // Where each place's cell lies, in place order.
    std::vector<std::pair<std::size_t, std::size_t>> placed[DifficultyCount];
    for (int d = 0; d < DifficultyCount; ++d) {
        const std::vector<int> order = rankOrder(ranks[d]);
        placed[d].resize(n);
        for (int q = 0; q < n; ++q) {
            const int i = order[q];
            placed[d][q] = {start[d][i], start[d][i + 1] - start[d][i]};
        }
    }
    // Written straight into the page: a row per member on each of 21 pages.
    for (int q = 0; q < n; ++q) {
        page << "<tr align=" << run.Params.TableAlign << '>';
        for (int d = 0; d < DifficultyCount; ++d)
            page.put(cells[d].data() + placed[d][q].first, qsizetype(placed[d][q].second));
        page << "</tr>";
        page.endLine();
    }
}

void writeStageTable(RunData &run, int level, QList<Text> &rows)
{
    Text out;
    {
        PageText page(out);
        writeStageTable(run, level, page);
    }
    // Every row ends with CR LF; a text of the roster never holds a CR.
    for (qsizetype at = 0, end; (end = out.indexOf("\r\n", at)) >= 0; at = end + 2)
        rows.append(out.mid(at, end - at));
}

MarkerTable StagePageMarkers(RunData &run, int level)
{
    const std::string_view name = LevelFullNames[level];
    const Text fullName(name.data(), qsizetype(name.size()));
    return {
        {1, Marker::value(fullName)},
        {2, Marker::value(fullName)},
        {3, Marker::rows([&run, level](QList<Text> &rows) { writeStageTopTen(run, level, rows); })},
        {4, Marker::stream([&run, level](PageText &page) { writeStageTable(run, level, page); })},
        {5, Marker::text([&run] { return run.dateAndTime(); })},
    };
}
