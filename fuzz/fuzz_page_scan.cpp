// A member's page as the time finder scans it, and a backup file as it is read back.
#include "FuzzCheck.h"
#include "files/BackupFile.h"
#include "run/PageScan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr std::int16_t Penalty = 600;
    const Text bytes = fuzzBytes(data, size);

    PerLevel<std::int16_t> times{};
    const PageScanResult scan = scanTimes(bytes, Penalty, nullptr, times);
    if (scan.complete) {
        // Without a backup a time too short to be real becomes the penalty.
        for (int d = 0; d < DifficultyCount; ++d)
            for (int l = 0; l < LevelCount; ++l)
                FUZZ_CHECK(times[d][l] >= (l == LevelCount - 1 ? 2 : 5));
        // The scan ends at the 63rd entry: what follows changes nothing.
        PerLevel<std::int16_t> again{};
        const PageScanResult more = scanTimes(bytes + "<td>0:01", Penalty, nullptr, again);
        FUZZ_CHECK(more.complete && more.implausible == scan.implausible && again == times);
    }

    const std::vector<BackupLine> lines = parseBackup(bytes);
    FUZZ_CHECK(lines.size() <= std::size_t(LevelCount));
    PerLevel<std::int16_t> saved{};
    applyBackup(lines, saved);
    PerLevel<std::int16_t> back{};
    applyBackup(parseBackup(formatBackup(saved)), back);
    FUZZ_CHECK(back == saved);
    return 0;
}
