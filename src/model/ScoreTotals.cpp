/*
 * Turns each member's points and times into totals, record marks and record counts, stored back in
 * the same member records. Every pass clears its own fields before filling them and reads no other
 * pass's results. Two tests for a record are used: a time equal to the world record, and points
 * equal to the run's maximum.
 */
#include "model/ScoreTotals.h"

namespace {
constexpr int TheDuel = 20;

// The Duel on Agent and Special Agent counts, but its holders are not listed.
bool listedPair(int difficulty, int level)
{
    return level != TheDuel || difficulty == 2;
}
} // namespace

void SumPointTotals(MemberTable &members)
{
    for (MemberRecord &m : members) {
        m.PointTotals = {};
        // The sum is narrowed to 16 bits: 21 levels at 300 points give 6300, which fits.
        for (int l = 0; l < LevelCount; ++l)
            for (int d = 0; d < DifficultyCount; ++d)
                m.PointTotals[d] = std::int16_t(m.PointTotals[d] + m.Points[d][l]);
    }
}

void SumTimeTotals(MemberTable &members)
{
    for (MemberRecord &m : members) {
        m.TimeTotals = {};
        for (int l = 0; l < LevelCount; ++l)
            for (int d = 0; d < DifficultyCount; ++d)
                m.TimeTotals[d] += m.Times[d][l];
    }
}

void MarkListedRecordHolders(RunData &run)
{
    for (MemberRecord &m : run.Members) {
        m.HoldsListedRecord = false;
        for (int d = 0; d < DifficultyCount && !m.HoldsListedRecord; ++d)
            for (int l = 0; l < LevelCount; ++l)
                if (listedPair(d, l) && m.Times[d][l] == run.WorldRecords[d][l]) {
                    m.HoldsListedRecord = true;
                    // Leaves only the level loop; the flag in the outer condition ends the
                    // difficulty loop.
                    break;
                }
    }
}

void CountRecords(RunData &run)
{
    const std::int16_t pointMax = run.Params.PointMax;
    // Holders are tallied over all members first, since a tie shows only then: two at the maximum
    // make 2, so both gain a record but neither an untied one.
    int holders[DifficultyCount][LevelCount] = {};
    for (const MemberRecord &m : run.Members)
        for (int d = 0; d < DifficultyCount; ++d)
            for (int l = 0; l < LevelCount; ++l)
                if (m.Points[d][l] == pointMax)
                    ++holders[d][l];

    for (MemberRecord &m : run.Members) {
        m.RecordCount = 0;
        m.UntiedCount = 0;
        m.RecordsByDifficulty = {};
        m.UntiedByDifficulty = {};
        m.HasRecord = false;
        for (int l = 0; l < LevelCount; ++l) {
            for (int d = 0; d < DifficultyCount; ++d) {
                if (m.Points[d][l] != pointMax)
                    continue;
                // A maximum on an unlisted pair still raises the counts below, so RecordCount can
                // be 1 with HasRecord false.
                if (listedPair(d, l))
                    m.HasRecord = true;
                ++m.RecordCount;
                ++m.RecordsByDifficulty[d];
                if (holders[d][l] == 1) {
                    ++m.UntiedCount;
                    ++m.UntiedByDifficulty[d];
                }
            }
        }
    }
}

void ComputeStandings(RunData &run)
{
    SumPointTotals(run.Members);
    SumTimeTotals(run.Members);
    MarkListedRecordHolders(run);
    CountRecords(run);
}
