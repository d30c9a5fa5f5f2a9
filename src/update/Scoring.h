#pragma once
// Scoring: the forced times that override pages, the world records, the operator's
// look at them, and the points of every member on every level and difficulty.
#include "RunData.h"
#include "data/WindowServices.h"

#include <QStringList>
#include <functional>
#include <vector>

class Workspace;

// One record of times.dat as the run reads it: the lines as stored.
struct ForcedRecord {
    Text Alias;
    Text Level;
    Text Difficulty;
    Text Time;
};
using ForcedRecords = std::vector<ForcedRecord>;

// 5 lines per record; an incomplete record at the end is ignored.
ForcedRecords parseForcedRecords(const Text &data);
struct ForcedRecordsRead {
    ForcedRecords records;
    QString error; // set when the file exists but cannot be read
};
// A missing file holds no forced times.
ForcedRecordsRead readForcedRecords(const QString &path);

// The records for the member's alias (exact match), in file order: "N/A" in any case
// is the penalty, "m:ss" a time. A record with a level or difficulty out of range, a
// time text shorter than 3 characters or a time that does not fit 16 bits is skipped.
void ApplyForcedTimes(MemberRecord &member, const ForcedRecords &records, std::int16_t penaltySeconds);

// The smallest time of all members per difficulty and level, 10000 with no member.
// How a run reads a forced time's text, in the operator's words: "1:03 = 63 seconds",
// "the N/A penalty", or that the text is not understood and the forced time skipped.
// Nothing for an empty text, which is no forced time.
QString forcedTimeMeaning(const Text &time);

PerLevel<std::int16_t> computeWorldRecords(const MemberTable &members);
// The world-records box: 21 lines of "m:ss | m:ss | m:ss", then "Continue?".
QString worldRecordsText(const PerLevel<std::int16_t> &records);

// Points for competition place j (the number of members with a strictly better time).
int pointsForPlace(int pointMax, qsizetype place);
// Points[d][l] of every member from the places of their times.
void AwardPoints(MemberTable &members, std::int16_t pointMax);

// The scoring steps after the time finder's last member, up to the world-records
// box: the end marker deleted, date and time taken, the world records worked out.
// Returns the file errors met, in the operator's words. The points (AwardPoints)
// follow once the records are accepted.
QStringList PrepareScoring(RunData &run, const Workspace &workspace);

// The world-records box.
WindowServices::Question worldRecordsQuestion(const PerLevel<std::int16_t> &records);
