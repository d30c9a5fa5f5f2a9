/*
 * Ranks the members by the sum of their three per-difficulty totals and writes the ranking as HTML
 * table rows. standingsRanks computes one rank per member, stored by member index;
 * WriteStandingsTable turns those ranks into a row order and has writeRow write each row. The same
 * StandingsTable choice goes through both, so the last cell of a row shows the very sum the member
 * was ranked by.
 */
#include "pages/Standings.h"

#include "pages/PageFormats.h"
#include "pages/Ranks.h"

#include <functional>

int overallPoints(const MemberRecord &m)
{
    return m.PointTotals[0] + m.PointTotals[1] + m.PointTotals[2];
}

std::int32_t overallTime(const MemberRecord &m)
{
    return m.TimeTotals[0] + m.TimeTotals[1] + m.TimeTotals[2];
}

namespace {
// With Rank123 on, ranks 1 to 3 replace the member's own colour; members who share a rank share
// its colour. The view returned may point into m.Color, so it must not outlive the member.
QByteArrayView nameColor(const RunParameters &p, const MemberRecord &m, int rank)
{
    if (p.Rank123) {
        switch (rank) {
            case 1: return "gold";
            case 2: return "silver";
            case 3: return "bronze";
            default: break;
        }
    }
    return m.Color;
}

void writeRow(PageText &page, const RunParameters &p, const MemberRecord &m, int rank, StandingsTable table)
{
    const bool points = table == StandingsTable::Points;
    page << "<tr align=" << p.TableAlign << "><td>" << rank << "</td><td><font color=" << nameColor(p, m, rank)
         << " size=" << (rank == 1 ? '5' : '3') << '>' << m.Alias;
    for (int d = 0; d < DifficultyCount; ++d) {
        page << "</td><td>";
        if (points)
            page << int(m.PointTotals[d]);
        else
            putTimeText(page, m.TimeTotals[d]);
    }
    page << "</td><td><b>";
    if (points)
        page << overallPoints(m);
    else
        putHourForm(page, overallTime(m));
    page << "</b></td></tr>";
    page.endLine();
}
} // namespace

std::vector<int> standingsRanks(const RunData &run, StandingsTable table)
{
    const MemberTable &members = run.Members;
    if (table == StandingsTable::Points) {
        std::vector<int> values;
        values.reserve(members.size());
        for (const MemberRecord &m : members)
            values.push_back(overallPoints(m));
        // More points rank higher, so the order is descending; the times below use less, as the
        // shortest total wins.
        return competitionRanks(values, std::greater<int>());
    }
    std::vector<std::int32_t> values;
    values.reserve(members.size());
    for (const MemberRecord &m : members)
        values.push_back(overallTime(m));
    return competitionRanks(values, std::less<std::int32_t>());
}

void WriteStandingsTable(const RunData &run, StandingsTable table, int rowLimit, PageText &page)
{
    const MemberTable &members = run.Members;
    const std::vector<int> ranks = standingsRanks(run, table);
    // ranks is indexed by member, not by row, so the same i picks both the member and its rank.
    // NoRowLimit is 0 and would admit no rank if passed on as a limit, hence INT_MAX.
    writeRowsInOrder(page, members, rankOrder(ranks, rowLimit == NoRowLimit ? INT_MAX : rowLimit),
                     [&](PageText &out, int i) { writeRow(out, run.Params, members[i], ranks[i], table); });
}
