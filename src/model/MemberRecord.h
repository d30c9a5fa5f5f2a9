#pragma once
// One member of the roster, with the working values an update run fills in.
#include "model/Levels.h"
#include "model/Text.h"

#include <array>
#include <cstdint>
#include <vector>

template <typename T>
using PerLevel = std::array<std::array<T, LevelCount>, DifficultyCount>; // [difficulty][level]
template <typename T>
using PerDifficulty = std::array<T, DifficultyCount>;

struct MemberRecord {
    // The seven stored texts, exactly as read (never trimmed).
    Text Alias;
    Text Initials;
    Text RealName;
    Text Color;
    Text Page;
    Text Email;
    PerLevel<std::int16_t> Times{}; // whole seconds
    PerLevel<std::int16_t> Points{};
    Text Status; // "A" active, "B" banned; any other value counts as active

    // Run fields: meaningful only during an update run. Scoring fills the totals and
    // the record marks and counts (ScoreTotals.h) before the first page.
    bool HoldsListedRecord = false;
    bool TimesFound = false;
    PerDifficulty<std::int16_t> PointTotals{};
    PerDifficulty<std::int32_t> TimeTotals{};
    std::int16_t RecordCount = 0;
    PerDifficulty<std::int16_t> RecordsByDifficulty{};
    std::int16_t UntiedCount = 0;
    PerDifficulty<std::int16_t> UntiedByDifficulty{};
    bool HasRecord = false;
    bool PageDone = false;
};

// Members 1..N in roster order are elements 0..N-1.
using MemberTable = std::vector<MemberRecord>;
