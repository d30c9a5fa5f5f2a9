#pragma once
// The six difficulty pages: members ranked by their total points (diffp-N.htm) or
// their total time (difft-N.htm) on one difficulty.
#include "update/RunData.h"

#include <QList>

enum class DiffRanking { Points, Time };

// The page title, such as "Special Agent Point" or "Perfect Agent Time".
Text diffPageTitle(DiffRanking ranking, int difficulty);
// Sets every member's Rank and RowText and appends every row in rank order.
void diffRankingRows(RunData &run, DiffRanking ranking, int difficulty, QList<Text> &rows);
