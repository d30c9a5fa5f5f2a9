#pragma once
// The leaders page: members ranked by the world records they hold. A member holds a
// record where his points equal PointMax; a record is untied when he alone holds it.
// The marker table is LeadersPageMarkers (Pages.h).
#include "model/RunData.h"

#include <QList>
#include <vector>

// The record counts come from scoring (CountRecords, model/ScoreTotals.h).

// The ranks of the overall table, -1 for the members it leaves out.
std::vector<int> leadersOverallRanks(const RunData &run);
// The overall table: every member who holds a record other than The Duel on Agent or
// Special Agent.
void writeLeadersOverall(const RunData &run, QList<Text> &rows);

// The ranks by records on difficulty d, every member ranked.
std::vector<int> leadersDifficultyRanks(const RunData &run, int d);
// The table of difficulty d: the members ranked 1 to 5 by records there.
void writeLeadersDifficulty(const RunData &run, int d, QList<Text> &rows);
