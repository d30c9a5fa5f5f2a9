#pragma once
// The six difficulty pages: members ranked by their total points (diffp-N.htm) or
// their total time (difft-N.htm) on one difficulty.
#include "model/RunData.h"
#include "pages/TemplatePage.h"

#include <vector>

enum class DiffRanking { Points, Time };

// The page title, such as "Special Agent Point" or "Perfect Agent Time".
Text diffPageTitle(DiffRanking ranking, int difficulty);
// Every member's rank on the page.
std::vector<int> diffRanks(const RunData &run, DiffRanking ranking, int difficulty);
// Writes every member's row into the page, one a line, in rank order, equal ranks in
// roster order.
void diffRankingRows(const RunData &run, DiffRanking ranking, int difficulty, PageText &page);
