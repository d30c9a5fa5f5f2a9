#pragma once
// Competition ranks: 1 + the number of members strictly better, so equal values share
// a rank and the ranks behind them are skipped (1, 2, 2, 4). Sorted once, then walked.
#include <algorithm>
#include <climits>
#include <numeric>
#include <vector>

// The rank of every value; better(a, b) tells whether a is strictly better than b and
// must be a strict weak ordering.
template <typename T, typename Better>
std::vector<int> competitionRanks(const std::vector<T> &values, Better better)
{
    const int n = int(values.size());
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return better(values[a], values[b]); });
    std::vector<int> ranks(n);
    for (int i = 0; i < n; ++i) {
        const int m = order[i];
        const bool tiesPrevious = i > 0 && !better(values[order[i - 1]], values[m]);
        ranks[m] = tiesPrevious ? ranks[order[i - 1]] : i + 1;
    }
    return ranks;
}

// The members ranked 1 to limit, in rank order, members of equal rank in roster order.
// Ranks below 1 (members a table leaves out) are not listed.
std::vector<int> rankOrder(const std::vector<int> &ranks, int limit = INT_MAX);
