#pragma once
// One forced time: the operator's override of a member's time on a level and difficulty.
#include "model/Text.h"

#include <cstdint>
#include <vector>

struct ForcedTime {
    Text Alias;
    std::int16_t Level = 0;
    std::int16_t Difficulty = 0;
    Text Time; // exactly as typed; "N/A" (any case) stands for the penalty
};

// Entries 1..M in file order are elements 0..M-1.
using ForcedTable = std::vector<ForcedTime>;
