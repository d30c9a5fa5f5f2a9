#include "pages/Ranks.h"

std::vector<int> rankOrder(const std::vector<int> &ranks, int limit)
{
    // A counting sort by rank keeps roster order within a rank.
    const int n = int(ranks.size());
    const int top = std::min(limit, n);
    std::vector<int> start(top + 2, 0);
    for (int r : ranks)
        if (r >= 1 && r <= top)
            ++start[r + 1];
    for (int r = 1; r <= top; ++r)
        start[r + 1] += start[r];
    std::vector<int> order(start[top + 1]);
    for (int i = 0; i < n; ++i)
        if (ranks[i] >= 1 && ranks[i] <= top)
            order[start[ranks[i]]++] = i;
    return order;
}
