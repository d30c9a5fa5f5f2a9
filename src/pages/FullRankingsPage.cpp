#include "pages/Pages.h"
#include "pages/Standings.h"

// tavro2.htm: both standings tables with every rank, from the totals the front page
// summed in the same run.
MarkerTable FullRankingsMarkers(const RunData &run)
{
    MarkerTable t;
    t[1] =
        Marker::stream([&run](PageText &page) { WriteStandingsTable(run, StandingsTable::Points, NoRowLimit, page); });
    t[2] = Marker::stream([&run](PageText &page) { WriteStandingsTable(run, StandingsTable::Time, NoRowLimit, page); });
    t[3] = Marker::text([&run] { return run.dateAndTime(); });
    return t;
}
