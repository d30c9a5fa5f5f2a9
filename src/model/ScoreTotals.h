#pragma once
// What scoring works out from the points for every page to read: each member's
// totals, the record-holder marks and the record counts. Computed once, after the
// points and before the first page, so the pages only read the run's data.
#include "model/RunData.h"

// Sets each member's PointTotals[d] to the sum of his 21 level points.
void SumPointTotals(MemberTable &members);
// Sets each member's TimeTotals[d] to the sum of his 21 level times (the time finder
// used the same fields before the forced times were applied).
void SumTimeTotals(MemberTable &members);
// Sets HoldsListedRecord: the member's time equals a world record whose holders the
// front page lists (every pair but The Duel on Agent and Special Agent).
void MarkListedRecordHolders(RunData &run);
// Sets every member's RecordCount, RecordsByDifficulty, UntiedCount,
// UntiedByDifficulty and HasRecord from the run's points. Counts from zero, so a
// second call gives the same values.
void CountRecords(RunData &run);

// All of the above, in that order.
void ComputeStandings(RunData &run);
