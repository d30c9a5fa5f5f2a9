#pragma once
// The roster page: one row per member of the run, in roster order, with a link to the
// member's times page and to his e-mail address. The marker table is RosterPageMarkers.
#include "model/RunData.h"
#include "pages/TemplatePage.h"

void writeRosterRows(const RunData &run, PageText &page);
