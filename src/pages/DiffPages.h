#pragma once
// The six difficulty pages: members ranked by their total points (diffp-N.htm) or
// their total time (difft-N.htm) on one difficulty.
#include "model/RunData.h"
#include "pages/TemplatePage.h"

enum class DiffRanking { Points, Time };

// The page title, such as "Special Agent Point" or "Perfect Agent Time".
Text diffPageTitle(DiffRanking ranking, int difficulty);
// Sets every member's Rank and writes every member's row into the page, one a line, in
// rank order, equal ranks in roster order.
void diffRankingRows(RunData &run, DiffRanking ranking, int difficulty, PageText &page);
