#pragma once
// The overall standings: each member's totals over the 63 level and difficulty pairs
// and the points table and the time table that rank them.
#include "update/RunData.h"

#include <QList>
#include <cstdint>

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
