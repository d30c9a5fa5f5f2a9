/*
 * Ranks the members by their point or time total on one difficulty and supplies the markers for
 * the page that shows the list. Both kinds of page go through diffMarkers, whose row marker calls
 * diffRankingRows. That function overwrites the Rank field that other rankings use too, so the
 * value holds only until the next ranking.
 */
#include "pages/DiffPages.h"

#include "pages/PageFormats.h"
#include "pages/Pages.h"
#include "pages/Ranks.h"
#include "pages/Standings.h"

#include <functional>
#include <vector>

// The difficulty is an unchecked index and must be below DifficultyCount. The name is copied by
// its length, so it needs no terminating zero.
Text diffPageTitle(DiffRanking ranking, int difficulty)
{
    return Text(DifficultyNames[difficulty].data(), qsizetype(DifficultyNames[difficulty].size()))
           + (ranking == DiffRanking::Points ? " Point" : " Time");
}

void diffRankingRows(RunData &run, DiffRanking ranking, int difficulty, PageText &page)
{
    MemberTable &members = run.Members;
    const bool points = ranking == DiffRanking::Points;
    std::vector<std::int32_t> values;
    values.reserve(members.size());
    for (const MemberRecord &m : members)
        values.push_back(points ? m.PointTotals[difficulty] : m.TimeTotals[difficulty]);
    // The comparator decides who leads: the larger total for points, the smaller one for times.
    const std::vector<int> ranks = points ? competitionRanks(values, std::greater<std::int32_t>())
                                          : competitionRanks(values, std::less<std::int32_t>());
    for (size_t i = 0; i < members.size(); ++i)
        members[i].Rank = ranks[i];

    // The member's own colour: the rank colours are not used on these pages.
    writeRowsInOrder(page, members, rankOrder(ranks), [&](PageText &out, int i) {
        const MemberRecord &m = members[i];
        // Everyone who shares rank 1 gets the larger font, not just the first row.
        out << "<tr align=" << run.Params.TableAlign << "><td>" << m.Rank << "</td><td><font color=" << m.Color
            << " size=" << (m.Rank == 1 ? '5' : '3') << '>' << m.Alias << "</td><td><b>";
        if (points)
            out << int(m.PointTotals[difficulty]);
        else
            putTimeText(out, m.TimeTotals[difficulty]);
        out << "</b></td></tr>";
        out.endLine();
    });
}

namespace {
MarkerTable diffMarkers(RunData &run, DiffRanking ranking, int difficulty)
{
    const Text title = diffPageTitle(ranking, difficulty);
    MarkerTable t;
    t[1] = Marker::value(title);
    t[2] = Marker::value(title);
    // The lambda holds a reference to the run, so the run must outlive the marker table.
    t[3] = Marker::stream(
        [&run, ranking, difficulty](PageText &page) { diffRankingRows(run, ranking, difficulty, page); });
    t[4] = Marker::text([&run] { return run.dateAndTime(); });
    return t;
}
} // namespace

MarkerTable DiffPointsMarkers(RunData &run, int difficulty)
{
    return diffMarkers(run, DiffRanking::Points, difficulty);
}

MarkerTable DiffTimesMarkers(RunData &run, int difficulty)
{
    return diffMarkers(run, DiffRanking::Time, difficulty);
}
