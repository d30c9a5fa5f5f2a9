#include "DiffPages.h"

#include "PageFormats.h"
#include "Pages.h"
#include "Ranks.h"

#include <functional>
#include <vector>

Text diffPageTitle(DiffRanking ranking, int difficulty)
{
    return Text(DifficultyNames[difficulty].data(), qsizetype(DifficultyNames[difficulty].size()))
           + (ranking == DiffRanking::Points ? " Point" : " Time");
}

void diffRankingRows(RunData &run, DiffRanking ranking, int difficulty, QList<Text> &rows)
{
    MemberTable &members = run.Members;
    const bool points = ranking == DiffRanking::Points;
    std::vector<std::int32_t> values;
    values.reserve(members.size());
    for (const MemberRecord &m : members)
        values.push_back(points ? m.PointTotals[difficulty] : m.TimeTotals[difficulty]);
    const std::vector<int> ranks = points ? competitionRanks(values, std::greater<std::int32_t>())
                                          : competitionRanks(values, std::less<std::int32_t>());

    for (size_t i = 0; i < members.size(); ++i) {
        MemberRecord &m = members[i];
        m.Rank = ranks[i];
        // The member's own colour: the rank colours are not used on these pages.
        Text row;
        row.reserve(100 + m.Alias.size() + m.Color.size());
        row += "<tr align=";
        row += run.Params.TableAlign;
        row += "><td>";
        row += Text::number(m.Rank);
        row += "</td><td><font color=";
        row += m.Color;
        row += " size=";
        row += m.Rank == 1 ? "5" : "3";
        row += ">";
        row += m.Alias;
        row += "</td><td><b>";
        row += points ? Text::number(m.PointTotals[difficulty]) : timeText(m.TimeTotals[difficulty]);
        row += "</b></td></tr>";
        m.RowText = row;
    }
    for (int i : rankOrder(ranks))
        rows.append(members[i].RowText);
}

namespace {
MarkerTable diffMarkers(RunData &run, DiffRanking ranking, int difficulty)
{
    const Text title = diffPageTitle(ranking, difficulty);
    MarkerTable t;
    t[1] = Marker::value(title);
    t[2] = Marker::value(title);
    t[3] = Marker::rows([&run, ranking, difficulty](QList<Text> &rows) {
        diffRankingRows(run, ranking, difficulty, rows);
    });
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
