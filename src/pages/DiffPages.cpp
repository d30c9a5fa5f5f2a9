/*
 * Builds the marker tables of the pages that rank members by their points or time on one
 * difficulty. The row marker calls back into the row writer, which computes the ranks, puts the
 * members in rank order and writes a table row for each. Title, sort direction and cell format all
 * follow the same ranking choice. The markers hold a reference to the run, so it must outlive the
 * table.
 */
#include "pages/DiffPages.h"

#include "pages/PageFormats.h"
#include "pages/Pages.h"
#include "pages/Ranks.h"
#include "pages/Standings.h"

#include <functional>
#include <vector>

Text diffPageTitle(DiffRanking ranking, int difficulty)
{
    return Text(DifficultyNames[difficulty].data(), qsizetype(DifficultyNames[difficulty].size()))
           + (ranking == DiffRanking::Points ? " Point" : " Time");
}

// The result is indexed by roster position, which is why the row writer can use one index for both
// members and ranks. Points compare with greater and times with less, so a high total leads one
// page and a low total the other.
std::vector<int> diffRanks(const RunData &run, DiffRanking ranking, int difficulty)
{
    const bool points = ranking == DiffRanking::Points;
    std::vector<std::int32_t> values;
    values.reserve(run.Members.size());
    for (const MemberRecord &m : run.Members)
        values.push_back(points ? m.PointTotals[difficulty] : m.TimeTotals[difficulty]);
    return points ? competitionRanks(values, std::greater<std::int32_t>())
                  : competitionRanks(values, std::less<std::int32_t>());
}

void diffRankingRows(const RunData &run, DiffRanking ranking, int difficulty, PageText &page)
{
    const MemberTable &members = run.Members;
    const bool points = ranking == DiffRanking::Points;
    const std::vector<int> ranks = diffRanks(run, ranking, difficulty);

    // The member's own colour: the rank colours are not used on these pages.
    writeRowsInOrder(page, members, rankOrder(ranks), [&](PageText &out, int i) {
        const MemberRecord &m = members[i];
        out << "<tr align=" << run.Params.TableAlign << "><td>" << ranks[i] << "</td><td><font color=" << m.Color
            << " size=" << (ranks[i] == 1 ? '5' : '3') << '>' << m.Alias << "</td><td><b>";
        if (points)
            out << int(m.PointTotals[difficulty]);
        else
            putTimeText(out, m.TimeTotals[difficulty]);
        out << "</b></td></tr>";
        out.endLine();
    });
}

namespace {
MarkerTable diffMarkers(const RunData &run, DiffRanking ranking, int difficulty)
{
    const Text title = diffPageTitle(ranking, difficulty);
    MarkerTable t;
    t[1] = Marker::value(title);
    t[2] = Marker::value(title);
    // ranking and difficulty are captured by value because these parameters are gone by the time
    // the marker runs.
    t[3] = Marker::stream(
        [&run, ranking, difficulty](PageText &page) { diffRankingRows(run, ranking, difficulty, page); });
    t[4] = Marker::text([&run] { return run.dateAndTime(); });
    return t;
}
} // namespace

MarkerTable DiffPointsMarkers(const RunData &run, int difficulty)
{
    return diffMarkers(run, DiffRanking::Points, difficulty);
}

MarkerTable DiffTimesMarkers(const RunData &run, int difficulty)
{
    return diffMarkers(run, DiffRanking::Time, difficulty);
}
