#pragma once
// The overall standings: each member's totals over the 63 level and difficulty pairs,
// the points table and the time table that rank them, and the competition ranking
// that every table of the site uses.
#include "update/RunData.h"

#include <QList>
#include <cstdint>
#include <vector>

// Competition ranks: a value's rank is 1 + the number of values strictly better, so
// equal values share a rank and the next ranks are skipped (1, 2, 2, 4).
struct Ranking {
    std::vector<int> rank;  // by index
    std::vector<int> order; // indexes in rank order, equal ranks in index order
};
enum class Better { Higher, Lower };
Ranking competitionRanking(const std::vector<std::int64_t> &values, Better better);

// Adds each member's 21 level points to PointTotals[d].
void SumPointTotals(MemberTable &members);
// Sets each member's TimeTotals[d] to the sum of his 21 level times.
void SumTimeTotals(MemberTable &members);

int overallPoints(const MemberRecord &m);
std::int32_t overallTime(const MemberRecord &m);

enum class StandingsTable { Points, Time };
inline constexpr int NoRowLimit = 0;

// Sets every member's Rank and RowText for the table and appends the rows of the
// ranks up to rowLimit (NoRowLimit: every rank), in rank order, equal ranks in roster
// order. Ties at the limit are all written.
void WriteStandingsTable(RunData &run, StandingsTable table, int rowLimit, QList<Text> &rows);
