#pragma once
// The leaders page: members ranked by the world records they hold. A member holds a
// record where his points equal PointMax; a record is untied when he alone holds it.
// The marker table is LeadersPageMarkers (Pages.h).
#include "model/RunData.h"

#include <QList>

// Sets every member's RecordCount, RecordsByDifficulty, UntiedCount,
// UntiedByDifficulty and HasRecord from the run's points. Counts from zero, so a
// second call gives the same values.
void countRecords(RunData &run);

// The overall table: every member who holds a record other than The Duel on Agent or
// Special Agent. Sets Rank (-1 for the members left out).
void writeLeadersOverall(RunData &run, QList<Text> &rows);

// The table of difficulty d: the members ranked 1 to 5 by records there. Sets Rank.
void writeLeadersDifficulty(RunData &run, int d, QList<Text> &rows);
