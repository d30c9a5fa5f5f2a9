#include "Standings.h"

#include "PageFormats.h"
#include "Ranks.h"

#include <functional>

void SumPointTotals(MemberTable &members)
{
    for (MemberRecord &m : members)
        for (int l = 0; l < LevelCount; ++l)
            for (int d = 0; d < DifficultyCount; ++d)
                m.PointTotals[d] = std::int16_t(m.PointTotals[d] + m.Points[d][l]);
}

void SumTimeTotals(MemberTable &members)
{
    for (MemberRecord &m : members) {
        m.TimeTotals = {};
        for (int l = 0; l < LevelCount; ++l)
            for (int d = 0; d < DifficultyCount; ++d)
                m.TimeTotals[d] += m.Times[d][l];
    }
}

int overallPoints(const MemberRecord &m)
{
    return m.PointTotals[0] + m.PointTotals[1] + m.PointTotals[2];
}

std::int32_t overallTime(const MemberRecord &m)
{
    return m.TimeTotals[0] + m.TimeTotals[1] + m.TimeTotals[2];
}

namespace {
Text nameColor(const RunParameters &p, const MemberRecord &m)
{
    if (p.Rank123) {
        switch (m.Rank) {
        case 1: return "gold";
        case 2: return "silver";
        case 3: return "bronze";
        default: break;
        }
    }
    return m.Color;
}

Text rowText(const RunParameters &p, const MemberRecord &m, StandingsTable table)
{
    const bool points = table == StandingsTable::Points;
    auto cell = [&](int d) {
        return points ? Text::number(m.PointTotals[d]) : timeText(m.TimeTotals[d]);
    };
    Text row;
    row.reserve(120 + m.Alias.size() + m.Color.size());
    row += "<tr align=";
    row += p.TableAlign;
    row += "><td>";
    row += Text::number(m.Rank);
    row += "</td><td><font color=";
    row += nameColor(p, m);
    row += " size=";
    row += m.Rank == 1 ? "5" : "3";
    row += ">";
    row += m.Alias;
    row += "</td><td>";
    row += cell(0);
    row += "</td><td>";
    row += cell(1);
    row += "</td><td>";
    row += cell(2);
    row += "</td><td><b>";
    row += points ? Text::number(overallPoints(m)) : hourForm(overallTime(m));
    row += "</b></td></tr>";
    return row;
}
} // namespace

void WriteStandingsTable(RunData &run, StandingsTable table, int rowLimit, QList<Text> &rows)
{
    MemberTable &members = run.Members;
    std::vector<int> ranks;
    if (table == StandingsTable::Points) {
        std::vector<int> values;
        values.reserve(members.size());
        for (const MemberRecord &m : members)
            values.push_back(overallPoints(m));
        ranks = competitionRanks(values, std::greater<int>());
    } else {
        std::vector<std::int32_t> values;
        values.reserve(members.size());
        for (const MemberRecord &m : members)
            values.push_back(overallTime(m));
        ranks = competitionRanks(values, std::less<std::int32_t>());
    }
    for (size_t i = 0; i < members.size(); ++i) {
        members[i].Rank = ranks[i];
        members[i].RowText = rowText(run.Params, members[i], table);
    }
    for (int i : rankOrder(ranks, rowLimit == NoRowLimit ? INT_MAX : rowLimit))
        rows.append(members[i].RowText);
}
