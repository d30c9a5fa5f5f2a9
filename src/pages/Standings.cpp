#include "Standings.h"

#include "PageFormats.h"

#include <algorithm>
#include <numeric>

Ranking competitionRanking(const std::vector<std::int64_t> &values, Better better)
{
    const int n = int(values.size());
    Ranking r;
    r.order.resize(n);
    std::iota(r.order.begin(), r.order.end(), 0);
    // Sort once (ties by index, which keeps roster order), then walk: a value that
    // equals the one before shares its rank, any other takes its position + 1.
    std::sort(r.order.begin(), r.order.end(), [&](int a, int b) {
        if (values[a] != values[b])
            return better == Better::Higher ? values[a] > values[b] : values[a] < values[b];
        return a < b;
    });
    r.rank.resize(n);
    for (int p = 0; p < n; ++p) {
        const int i = r.order[p];
        r.rank[i] = (p > 0 && values[r.order[p - 1]] == values[i]) ? r.rank[r.order[p - 1]] : p + 1;
    }
    return r;
}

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
    std::vector<std::int64_t> values;
    values.reserve(members.size());
    for (const MemberRecord &m : members)
        values.push_back(table == StandingsTable::Points ? overallPoints(m) : overallTime(m));
    const Ranking ranking = competitionRanking(
        values, table == StandingsTable::Points ? Better::Higher : Better::Lower);

    for (size_t i = 0; i < members.size(); ++i) {
        members[i].Rank = ranking.rank[i];
        members[i].RowText = rowText(run.Params, members[i], table);
    }
    for (int i : ranking.order) {
        if (rowLimit != NoRowLimit && members[i].Rank > rowLimit)
            break;
        rows.append(members[i].RowText);
    }
}
