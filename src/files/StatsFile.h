#pragma once
// stats.dat: the statistics of the last finished run, 5 lines.
#include "model/Text.h"

#include <QString>
#include <array>
#include <optional>

using Stats = std::array<Text, 5>;

// The first 5 lines as they are; empty when the file has fewer.
std::optional<Stats> parseStats(const Text &data);
// Date, time, members as a number line, failed as a number line, the failed share
// rounded down followed by "%" ("0%" for a run without members).
Text formatStats(const Text &runDate, const Text &runTime, int members, int failed);
// What a fresh installation shows: five lines of "N/A".
Stats unknownStats();
Text formatStats(const Stats &stats);
