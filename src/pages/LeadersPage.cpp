/*
 * Ranks members by the records they hold, with untied records deciding between equal counts, and
 * writes the overall table and one table for each of three difficulties. The rank functions return
 * ranks by roster position; the writers have rankOrder turn these into a writing order and then
 * use the same index for member and rank. The markers call the writers when they run and refer to
 * the run, which must outlive the table.
 */
#include "pages/LeadersPage.h"

#include "pages/Pages.h"
#include "pages/Ranks.h"

#include <utility>

namespace {

using Counts = std::pair<int, int>; // (records, untied)

// Leaves a bracket open that the caller closes after the untied count, as in "1 record (1 untied)"
// or "0 records (0 untied)".
Text countWord(int records)
{
    return records == 1 ? " record (" : " records (";
}

// The third cell is left open: the caller adds its content and closes both the cell and the row.
Text nameCells(const RunData &run, const MemberRecord &m, int rank)
{
    return "<tr align=" + run.Params.TableAlign + "><td>" + Text::number(rank)
           + "</td><td><font size=" + (rank == 1 ? "5" : "3") + " color=" + m.Color + '>' + m.Alias + "</td><td>";
}

} // namespace

std::vector<int> leadersOverallRanks(const RunData &run)
{
    const MemberTable &members = run.Members;
    const int n = int(members.size());

    // Rank = 1 + listed members with more records + any other members with as many
    // records and more untied ones. Both counts come from sorted lists.
    std::vector<int> listedRecords;
    std::vector<Counts> allCounts(n);
    for (int i = 0; i < n; ++i) {
        allCounts[i] = {members[i].RecordCount, members[i].UntiedCount};
        if (members[i].HasRecord)
            listedRecords.push_back(members[i].RecordCount);
    }
    std::vector<Counts> sortedCounts = allCounts;
    std::sort(listedRecords.begin(), listedRecords.end());
    std::sort(sortedCounts.begin(), sortedCounts.end());

    // A member without HasRecord keeps -1 in place of a rank.
    std::vector<int> ranks(n, -1);
    for (int i = 0; i < n; ++i) {
        if (!members[i].HasRecord)
            continue;
        const auto [records, untied] = allCounts[i];
        // upper_bound passes over equal counts, so only members with strictly more records are
        // counted and equals share a rank.
        const auto moreRecords =
            listedRecords.end() - std::upper_bound(listedRecords.begin(), listedRecords.end(), records);
        // Pairs sort by records, then by untied ones, so INT_MAX finds the end of the group with
        // as many records. With (3,3), (5,1) and (5,2), all listed, the member at (5,1) has one
        // pair above it in its group and nobody with more records: rank 2.
        const auto moreUntied = std::upper_bound(sortedCounts.begin(), sortedCounts.end(), Counts{records, INT_MAX})
                                - std::upper_bound(sortedCounts.begin(), sortedCounts.end(), Counts{records, untied});
        ranks[i] = 1 + int(moreRecords) + int(moreUntied);
    }
    return ranks;
}

void writeLeadersOverall(const RunData &run, QList<Text> &rows)
{
    const MemberTable &members = run.Members;
    const std::vector<int> ranks = leadersOverallRanks(run);
    for (int i : rankOrder(ranks)) {
        const MemberRecord &m = members[i];
        Text row = nameCells(run, m, ranks[i]);
        for (int d = 0; d < DifficultyCount; ++d) {
            row += Text::number(m.RecordsByDifficulty[d]) + " (" + Text::number(m.UntiedByDifficulty[d]);
            // The last difficulty's cell is followed by the total's, whose bold tag is closed
            // after the loop.
            row += d < DifficultyCount - 1 ? ")</td><td>" : ")</td><td><b>";
        }
        row += Text::number(m.RecordCount) + countWord(m.RecordCount) + Text::number(m.UntiedCount)
               + " untied)</b></td></tr>";
        rows.append(row);
    }
}

std::vector<int> leadersDifficultyRanks(const RunData &run, int d)
{
    const MemberTable &members = run.Members;
    const int n = int(members.size());
    // Every member takes part: more records first, then more untied ones.
    std::vector<Counts> counts(n);
    for (int i = 0; i < n; ++i)
        counts[i] = {members[i].RecordsByDifficulty[d], members[i].UntiedByDifficulty[d]};
    // Pairs compare by their first number, then by their second: (2,1) comes before (2,0), and
    // that before (1,1).
    return competitionRanks(counts, std::greater<Counts>());
}

void writeLeadersDifficulty(const RunData &run, int d, QList<Text> &rows)
{
    const MemberTable &members = run.Members;
    const std::vector<int> ranks = leadersDifficultyRanks(run, d);

    for (int i : rankOrder(ranks, 5)) {
        const MemberRecord &m = members[i];
        const int records = m.RecordsByDifficulty[d];
        rows.append(nameCells(run, m, ranks[i]) + Text::number(records) + countWord(records)
                    + Text::number(m.UntiedByDifficulty[d]) + " untied)</td></tr>");
    }
}

MarkerTable LeadersPageMarkers(const RunData &run)
{
    // Marker d + 2 shows difficulty d; these numbers are fixed here and do not follow
    // DifficultyCount.
    return {
        {1, Marker::rows([&run](QList<Text> &rows) { writeLeadersOverall(run, rows); })},
        {2, Marker::rows([&run](QList<Text> &rows) { writeLeadersDifficulty(run, 0, rows); })},
        {3, Marker::rows([&run](QList<Text> &rows) { writeLeadersDifficulty(run, 1, rows); })},
        {4, Marker::rows([&run](QList<Text> &rows) { writeLeadersDifficulty(run, 2, rows); })},
        {5, Marker::text([&run] { return run.dateAndTime(); })},
    };
}
