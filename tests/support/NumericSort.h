#pragma once
// The numeric sort of a list of number texts, as the ranking rules state it: each
// text's LeadingNumber rounded (halves to even) and held to 32 bits, in ascending
// order; an empty list becomes the one value 0. The scoring counts places without it.
#include "model/NumberText.h"

#include <QList>
#include <algorithm>
#include <limits>
#include <vector>

inline void SortNumericList(QList<Text> &list)
{
    std::vector<std::int32_t> values;
    values.reserve(list.size());
    for (const Text &t : list) {
        const auto v = roundHalfEven(LeadingNumber(t)).value_or(0);
        values.push_back(static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                                            std::numeric_limits<std::int32_t>::max())));
    }
    if (values.empty())
        values.push_back(0);
    std::sort(values.begin(), values.end());
    list.clear();
    for (std::int32_t v : values)
        list.append(plainDecimal(v));
}
