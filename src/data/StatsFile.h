#pragma once
// stats.dat: the statistics of the last finished run, 5 lines.
#include "Text.h"

#include <QString>
#include <array>
#include <optional>

using Stats = std::array<Text, 5>;

std::optional<Stats> parseStats(const Text &data);
Text formatStats(const Text &runDate, const Text &runTime, int members, int failed);
