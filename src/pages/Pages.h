#pragma once
// The marker tables of the site's pages. Handlers read (and, where a page computes
// values later pages use, write) the run's data while the template is rendered.
#include "model/RunData.h"
#include "pages/TemplatePage.h"

MarkerTable MainPageMarkers(RunData &run);                   // tavro.htm, first marker 0
MarkerTable FullRankingsMarkers(RunData &run);               // tavro2.htm
MarkerTable StagePageMarkers(RunData &run, int level);       // stage1.htm .. stage21.htm
MarkerTable DiffPointsMarkers(RunData &run, int difficulty); // diffp-1.htm .. diffp-3.htm
MarkerTable DiffTimesMarkers(RunData &run, int difficulty);  // difft-1.htm .. difft-3.htm
MarkerTable LeadersPageMarkers(RunData &run);                // leaders.htm
MarkerTable RosterPageMarkers(RunData &run);                 // roster.htm
MarkerTable PointsPageMarkers(RunData &run);                 // points.htm
