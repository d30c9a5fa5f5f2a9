#pragma once
// Competition ranks: 1 + the number of members strictly better, so equal values share
// a rank and the ranks behind them are skipped (1, 2, 2, 4). Sorted once, then walked.
#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

// The rank of every value; better(a, b) tells whether a is strictly better than b and
// must be a strict weak ordering.
template <typename T, typename Better>
std::vector<int> competitionRanks(const std::vector<T> &values, Better better)
{
    // Values sorted next to their members' numbers: no lookups while sorting.
    const int n = int(values.size());
    std::vector<std::pair<T, int>> sorted(n);
    for (int i = 0; i < n; ++i)
        sorted[i] = {values[i], i};
    std::sort(sorted.begin(), sorted.end(),
              [&](const auto &a, const auto &b) { return better(a.first, b.first); });
    std::vector<int> ranks(n);
    for (int i = 0; i < n; ++i) {
        const bool tiesPrevious = i > 0 && !better(sorted[i - 1].first, sorted[i].first);
        ranks[sorted[i].second] = tiesPrevious ? ranks[sorted[i - 1].second] : i + 1;
    }
    return ranks;
}

// The members ranked 1 to limit, in rank order, members of equal rank in roster order.
// Ranks below 1 (members a table leaves out) are not listed.
std::vector<int> rankOrder(const std::vector<int> &ranks, int limit = INT_MAX);
