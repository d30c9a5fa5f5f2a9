#pragma once
// Scoring: the forced times that override pages, the world records, the operator's
// look at them, and the points of every member on every level and difficulty.
#include "files/ForcedTimesFile.h"
#include "model/RunData.h"
#include "run/WindowServices.h"

#include <QStringList>
#include <functional>
#include <vector>

class Workspace;

// The records for the member's alias (exact match), in file order: "N/A" in any case
// is the penalty, "m:ss" a time. A record with a level or difficulty out of range, a
// time text shorter than 3 characters or a time that does not fit 16 bits is skipped.
void ApplyForcedTimes(MemberRecord &member, const ForcedRecords &records, std::int16_t penaltySeconds);

// How a run reads a forced time's text, in the operator's words: "1:03 = 63 seconds",
// "the N/A penalty", or that the text is not understood and the forced time skipped.
// Nothing for an empty text, which is no forced time.
QString forcedTimeMeaning(const Text &time);

// Why a forced time must not be saved, or nothing. A text the run cannot read is
// skipped, and one it reads as under 5 seconds ("abc" reads as 0:00) would be a record
// nobody can beat; "N/A" and the empty text (remove) are always taken.
QString forcedTimeRefusal(const Text &time);

// The smallest time of all members per difficulty and level, 10000 with no member.

PerLevel<std::int16_t> computeWorldRecords(const MemberTable &members);
// The world-records box: 21 lines of "m:ss | m:ss | m:ss", then "Continue?".
QString worldRecordsText(const PerLevel<std::int16_t> &records);

// Points for competition place j (the number of members with a strictly better time).
int pointsForPlace(int pointMax, qsizetype place);
// Points[d][l] of every member from the places of their times.
void AwardPoints(MemberTable &members, std::int16_t pointMax);
// Scoring's last step once the records are accepted: the points, then the totals and
// record marks every page reads (ComputeStandings). No page writes into the run.
void FinishScoring(RunData &run);

// The scoring steps after the time finder's last member, up to the world-records
// box: the end marker deleted, date and time taken, the world records worked out.
// Returns the file errors met, in the operator's words. The points (AwardPoints)
// follow once the records are accepted.
QStringList PrepareScoring(RunData &run, const Workspace &workspace);

// The world-records box.
WindowServices::Question worldRecordsQuestion(const PerLevel<std::int16_t> &records);
