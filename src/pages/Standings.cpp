/*
 * Adds up each member's points and times per difficulty, ranks the members by the overall sum and
 * writes the ranking as HTML table rows. The two summing functions must run first, since the
 * ranking works from the stored totals and never from the single levels. WriteStandingsTable puts
 * the ranks into the members and writeRow reads them back from there, so Rank afterwards belongs
 * to the table written last.
 */
#include "pages/Standings.h"

#include "pages/PageFormats.h"
#include "pages/Ranks.h"

#include <functional>

// Adds onto what PointTotals already holds, so the totals must be zero before the call;
// SumTimeTotals clears its own.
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
QByteArrayView nameColor(const RunParameters &p, const MemberRecord &m)
{
    // Goes by rank, not by row: two members tied at rank 1 are both gold.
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

void writeRow(PageText &page, const RunParameters &p, const MemberRecord &m, StandingsTable table)
{
    const bool points = table == StandingsTable::Points;
    page << "<tr align=" << p.TableAlign << "><td>" << m.Rank << "</td><td><font color=" << nameColor(p, m)
         << " size=" << (m.Rank == 1 ? '5' : '3') << '>' << m.Alias;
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

void WriteStandingsTable(RunData &run, StandingsTable table, int rowLimit, PageText &page)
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
    // Must precede the rows: writeRow takes the place number, the colour and the font size from
    // Rank.
    for (size_t i = 0; i < members.size(); ++i)
        members[i].Rank = ranks[i];
    // NoRowLimit is 0, so it is turned into INT_MAX to let every rank through.
    writeRowsInOrder(page, members, rankOrder(ranks, rowLimit == NoRowLimit ? INT_MAX : rowLimit),
                     [&](PageText &out, int i) { writeRow(out, run.Params, members[i], table); });
}
