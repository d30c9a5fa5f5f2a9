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

void writeStageTable(RunData &run, int level, QList<Text> &rows)
{
    MemberTable &members = run.Members;
    const int n = int(members.size());
    std::vector<int> order[DifficultyCount];
    std::vector<int> times(n);
    for (int d = 0; d < DifficultyCount; ++d) {
        for (int i = 0; i < n; ++i)
            times[i] = members[i].Times[d][level];
        const std::vector<int> ranks = competitionRanks(times, std::less<int>());
        for (int i = 0; i < n; ++i)
            members[i].StageRanks[d] = std::int16_t(ranks[i]);
        order[d] = rankOrder(ranks);
    }
    // Each column's cells, made in roster order into one buffer per difficulty; then
    // where each place's cell lies, gathered in place order.
    std::string cells[DifficultyCount];
    std::vector<std::pair<std::size_t, std::size_t>> placed[DifficultyCount];
    for (int d = 0; d < DifficultyCount; ++d) {
        std::vector<std::size_t> start(n + 1);
        cells[d].reserve(std::size_t(n) * 72);
        for (int i = 0; i < n; ++i) {
            start[i] = cells[d].size();
            appendStageCell(cells[d], members[i], d, level, run.Params);
        }
        start[n] = cells[d].size();
        placed[d].resize(n);
        for (int q = 0; q < n; ++q) {
            const int i = order[d][q];
            placed[d][q] = {start[i], start[i + 1] - start[i]};
        }
    }
    const Text head = "<tr align=" + run.Params.TableAlign + '>';
    rows.reserve(rows.size() + n);
    std::string row;
    for (int q = 0; q < n; ++q) {
        row.clear();
        put(row, head);
        for (int d = 0; d < DifficultyCount; ++d)
            row.append(cells[d], placed[d][q].first, placed[d][q].second);
        row += "</tr>";
        rows.append(Text(row.data(), qsizetype(row.size())));
    }
}

MarkerTable StagePageMarkers(RunData &run, int level)
{
    const std::string_view name = LevelFullNames[level];
    const Text fullName(name.data(), qsizetype(name.size()));
    return {
        {1, Marker::value(fullName)},
        {2, Marker::value(fullName)},
        {3, Marker::rows([&run, level](QList<Text> &rows) { writeStageTopTen(run, level, rows); })},
        {4, Marker::rows([&run, level](QList<Text> &rows) { writeStageTable(run, level, rows); })},
        {5, Marker::text([&run] { return run.dateAndTime(); })},
    };
}
