#pragma once
// The overall standings: the points table and the time table that rank the members by
// the totals scoring summed (model/ScoreTotals.h).
#include "model/RunData.h"
#include "pages/TemplatePage.h"

#include <cstdint>
#include <vector>

int overallPoints(const MemberRecord &m);
std::int32_t overallTime(const MemberRecord &m);

enum class StandingsTable { Points, Time };
inline constexpr int NoRowLimit = 0;

// Every member's rank in the table.
std::vector<int> standingsRanks(const RunData &run, StandingsTable table);
// Writes the rows of the ranks up to rowLimit (NoRowLimit: every rank) into the page,
// one a line, in rank order, equal ranks in roster order. Ties at the limit are all
// written.
void WriteStandingsTable(const RunData &run, StandingsTable table, int rowLimit, PageText &page);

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
