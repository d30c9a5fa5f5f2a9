#pragma once
// The overall standings: each member's totals over the 63 level and difficulty pairs
// and the points table and the time table that rank them.
#include "TemplatePage.h"
#include "update/RunData.h"

#include <cstdint>
#include <vector>

// Adds each member's 21 level points to PointTotals[d].
void SumPointTotals(MemberTable &members);
// Sets each member's TimeTotals[d] to the sum of his 21 level times.
void SumTimeTotals(MemberTable &members);

int overallPoints(const MemberRecord &m);
std::int32_t overallTime(const MemberRecord &m);

enum class StandingsTable { Points, Time };
inline constexpr int NoRowLimit = 0;

// Sets every member's Rank for the table and writes the rows of the ranks up to
// rowLimit (NoRowLimit: every rank) into the page, one a line, in rank order, equal
// ranks in roster order. Ties at the limit are all written. The rows go straight
// into the page; RowText is not kept.
void WriteStandingsTable(RunData &run, StandingsTable table, int rowLimit, PageText &page);

// Writes the rows of the members in `order`, in that order; writeRow(page, i) writes
// member i's row. When most members are listed, the rows are made in roster order
// first, so the members are read in memory order, and then copied in `order`: a large
// table would otherwise jump about the whole member table row by row.
template <typename WriteRow>
void writeRowsInOrder(PageText &page, const MemberTable &members, const std::vector<int> &order, WriteRow writeRow)
{
    const size_t n = members.size();
    if (order.size() < n / 8) {
        for (int i : order)
            writeRow(page, i);
        return;
    }
    std::vector<char> listed(n, 0);
    for (int i : order)
        listed[i] = 1;
    Text made;
    std::vector<qsizetype> start(n + 1);
    {
        PageText rows(made);
        for (size_t i = 0; i < n; ++i) {
            start[i] = rows.size();
            if (listed[i])
                writeRow(rows, int(i));
        }
        start[n] = rows.size();
    }
    for (int i : order)
        page.put(made.constData() + start[i], start[i + 1] - start[i]);
}
