/*
 * Fills the points page from PointMax and PointColor alone, with values made when the table is
 * built rather than on demand.
 */
#include "pages/PointsPage.h"

#include "pages/Pages.h"

Text colouredNumber(const Text &pointColor, int n)
{
    return "<font color=" + pointColor + '>' + Text::number(n) + "</font>";
}

MarkerTable PointsPageMarkers(const RunData &run)
{
    const Text &colour = run.Params.PointColor;
    const std::int16_t max = run.Params.PointMax;
    // The points of places one to six, as scoring gives them.
    const int placeLess[] = {0, 3, 5, 6, 7, 8};
    MarkerTable markers;
    // With PointMax 100 the markers 1 to 6 read 100, 97, 95, 94, 93 and 92.
    for (int place = 0; place < 6; ++place)
        markers[place + 1] = Marker::value(colouredNumber(colour, std::int16_t(max - placeLess[place])));
    markers[7] = Marker::value(Text::number(std::int16_t(max - 3)));
    markers[8] = Marker::value(colour);
    markers[9] = Marker::value(Text::number(std::int16_t(63 * max)));
    return markers;
}
