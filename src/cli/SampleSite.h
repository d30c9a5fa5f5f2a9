#pragma once
// Sample members and their times pages, for the demo folder and for benchmarks.
#include "model/MemberRecord.h"

#include <cstdint>

// A member's times page as members publish them: a table with one row per level
// and a cell per difficulty; a time below 0 is shown as "N/A".
Text sampleTimesPage(const Text &alias, const PerLevel<std::int16_t> &times);

// count members with plausible, reproducible times (same seed, same members).
// Their pages are addresses under baseUrl.
MemberTable sampleMembers(int count, const Text &baseUrl, std::uint32_t seed = 1);
