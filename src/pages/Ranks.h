#pragma once
// Competition ranks: 1 + the number of members strictly better, so equal values share
// a rank and the ranks behind them are skipped (1, 2, 2, 4). Sorted once, then walked.
#include <algorithm>
#include <climits>
#include <functional>
#include <type_traits>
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
    std::sort(sorted.begin(), sorted.end(), [&](const auto &a, const auto &b) { return better(a.first, b.first); });
    std::vector<int> ranks(n);
    for (int i = 0; i < n; ++i) {
        const bool tiesPrevious = i > 0 && !better(sorted[i - 1].first, sorted[i].first);
        ranks[sorted[i].second] = tiesPrevious ? ranks[sorted[i - 1].second] : i + 1;
    }
    return ranks;
}

// Whole numbers ranked lowest or highest first: when the values lie within a range not
// much wider than their number (times, points), ranks are counted without a sort, in
// linear time; otherwise as above.
template <typename T>
requires std::is_integral_v<T> std::vector<int> countedCompetitionRanks(const std::vector<T> &values, bool highestFirst)
{
    const int n = int(values.size());
    if (n == 0)
        return {};
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    const long long low = *lo, span = (long long)*hi - low + 1;
    if (span > 8LL * n + 65536) {
        return highestFirst ? competitionRanks(values, [](T a, T b) { return a > b; })
                            : competitionRanks(values, [](T a, T b) { return a < b; });
    }
    // rankOf[v] = 1 + the number of values strictly better than v.
    std::vector<int> rankOf(size_t(span) + 1, 0);
    for (T v : values)
        ++rankOf[size_t(v - low) + (highestFirst ? 0 : 1)];
    if (highestFirst) {
        // Counts of the values above v, summed from the top.
        int above = 0;
        for (long long k = span - 1; k >= 0; --k) {
            const int here = rankOf[size_t(k)];
            rankOf[size_t(k)] = above + 1;
            above += here;
        }
    } else {
        // rankOf[k + 1] holds the count of value k: a running sum gives those below.
        rankOf[0] = 0;
        for (long long k = 1; k <= span; ++k)
            rankOf[size_t(k)] += rankOf[size_t(k - 1)];
        for (long long k = 0; k < span; ++k)
            ++rankOf[size_t(k)];
    }
    std::vector<int> ranks(n);
    for (int i = 0; i < n; ++i)
        ranks[i] = rankOf[size_t(values[i] - low)];
    return ranks;
}

template <typename T>
requires std::is_integral_v<T> std::vector<int> competitionRanks(const std::vector<T> &values, std::less<T>)
{
    return countedCompetitionRanks(values, false);
}

template <typename T>
requires std::is_integral_v<T> std::vector<int> competitionRanks(const std::vector<T> &values, std::greater<T>)
{
    return countedCompetitionRanks(values, true);
}

// The members ranked 1 to limit, in rank order, members of equal rank in roster order.
// Ranks below 1 (members a table leaves out) are not listed.
std::vector<int> rankOrder(const std::vector<int> &ranks, int limit = INT_MAX);
