#pragma once
// The overall standings: each member's totals over the 63 level and difficulty pairs
// and the points table and the time table that rank them.
#include "model/RunData.h"
#include "pages/TemplatePage.h"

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
// member i's row. A large table jumps about the whole member table row by row, so the
// members a few rows ahead are fetched early.
template <typename WriteRow>
void writeRowsInOrder(PageText &page, const MemberTable &members, const std::vector<int> &order, WriteRow writeRow)
{
    constexpr size_t Ahead = 8;
    const size_t count = order.size();
    for (size_t k = 0; k < count; ++k) {
        if (k + 2 * Ahead < count) {
            const char *m = reinterpret_cast<const char *>(&members[order[k + 2 * Ahead]]);
            for (size_t line = 0; line < sizeof(MemberRecord); line += 64)
                __builtin_prefetch(m + line);
        }
        if (k + Ahead < count) {
            const MemberRecord &m = members[order[k + Ahead]];
            __builtin_prefetch(m.Alias.constData());
            __builtin_prefetch(m.Color.constData());
        }
        writeRow(page, order[k]);
    }
}
