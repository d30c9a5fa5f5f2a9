#pragma once
// The 21 stage pages: one level's best members over all three difficulties and its
// three difficulties side by side. The marker table is StagePageMarkers (Pages.h).
#include "model/RunData.h"
#include "pages/TemplatePage.h"

#include <QList>

// The top-ten list of level index `level`: every member ranked 10 or better by level
// points (so more than ten lines when members tie). Sets each member's Rank.
void writeStageTopTen(RunData &run, int level, QList<Text> &rows);

// The ranking table of the level: row q holds the q-th place of each difficulty.
// Sets each member's StageRanks.
void writeStageTable(RunData &run, int level, QList<Text> &rows);
// The same rows written straight into the page, as the stage pages do.
void writeStageTable(RunData &run, int level, PageText &page);
