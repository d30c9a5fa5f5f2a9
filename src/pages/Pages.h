#pragma once
// The marker tables of the site's pages. Handlers only read the run's data, which
// scoring has finished, so the pages can be built in any order, alone or again.
#include "model/RunData.h"
#include "pages/TemplatePage.h"

MarkerTable MainPageMarkers(const RunData &run);                   // tavro.htm, first marker 0
MarkerTable FullRankingsMarkers(const RunData &run);               // tavro2.htm
MarkerTable StagePageMarkers(const RunData &run, int level);       // stage1.htm .. stage21.htm
MarkerTable DiffPointsMarkers(const RunData &run, int difficulty); // diffp-1.htm .. diffp-3.htm
MarkerTable DiffTimesMarkers(const RunData &run, int difficulty);  // difft-1.htm .. difft-3.htm
MarkerTable LeadersPageMarkers(const RunData &run);                // leaders.htm
MarkerTable RosterPageMarkers(const RunData &run);                 // roster.htm
MarkerTable PointsPageMarkers(const RunData &run);                 // points.htm
