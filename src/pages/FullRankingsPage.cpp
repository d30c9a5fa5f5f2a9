#include "Pages.h"
#include "Standings.h"

// tavro2.htm: both standings tables with every rank, from the totals the front page
// summed in the same run.
MarkerTable FullRankingsMarkers(RunData &run)
{
    MarkerTable t;
    t[1] = Marker::rows([&run](QList<Text> &rows) {
        WriteStandingsTable(run, StandingsTable::Points, NoRowLimit, rows);
    });
    t[2] = Marker::rows([&run](QList<Text> &rows) {
        WriteStandingsTable(run, StandingsTable::Time, NoRowLimit, rows);
    });
    t[3] = Marker::text([&run] { return run.dateAndTime(); });
    return t;
}
