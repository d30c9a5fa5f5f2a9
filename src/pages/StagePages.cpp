#include "StagePages.h"

#include "PageFormats.h"
#include "Pages.h"
#include "Ranks.h"

#include <functional>

namespace {

Text stageCell(const MemberRecord &m, int d, int level, const RunParameters &p)
{
    const int time = m.Times[d][level];
    const int points = m.Points[d][level];
    Text cell = "<td><font size=";
    cell += points == p.PointMax ? '5' : '3';
    cell += " color=" + m.Color + '>' + m.Alias;
    // The N/A test comes first: a penalty time reads N/A even from an hour on.
    if (time == p.PenaltySeconds)
        cell += "</td><td>N/A / <font color=";
    else
        cell += "</td><td>" + timeText(time) + " / <font color=";
    cell += p.PointColor + '>' + Text::number(points) + "</td>";
    return cell;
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
    for (int d = 0; d < DifficultyCount; ++d) {
        std::vector<int> times(n);
        for (int i = 0; i < n; ++i)
            times[i] = members[i].Times[d][level];
        const std::vector<int> ranks = competitionRanks(times, std::less<int>());
        for (int i = 0; i < n; ++i) {
            members[i].StageRanks[d] = std::int16_t(ranks[i]);
            members[i].StageCells[d] = stageCell(members[i], d, level, run.Params);
        }
        order[d] = rankOrder(ranks);
    }
    const Text head = "<tr align=" + run.Params.TableAlign + '>';
    rows.reserve(rows.size() + n);
    for (int q = 0; q < n; ++q) {
        Text row = head;
        for (int d = 0; d < DifficultyCount; ++d)
            row += members[order[d][q]].StageCells[d];
        row += "</tr>";
        rows.append(row);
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
