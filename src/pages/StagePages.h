#pragma once
// The 21 stage pages: one level's best members over all three difficulties and its
// three difficulties side by side. The marker table is StagePageMarkers (Pages.h).
#include "model/RunData.h"
#include "pages/TemplatePage.h"

#include <QList>
#include <vector>

// The top-ten list of level index `level`: every member ranked 10 or better by level
// points (so more than ten lines when members tie).
void writeStageTopTen(const RunData &run, int level, QList<Text> &rows);
// Every member's rank by level points.
std::vector<int> stageTopRanks(const RunData &run, int level);
// Every member's rank by time on the level, per difficulty.
PerDifficulty<std::vector<int>> stageTimeRanks(const RunData &run, int level);

// The ranking table of the level: row q holds the q-th place of each difficulty.
void writeStageTable(const RunData &run, int level, QList<Text> &rows);
// The same rows written straight into the page, as the stage pages do.
void writeStageTable(const RunData &run, int level, PageText &page);
