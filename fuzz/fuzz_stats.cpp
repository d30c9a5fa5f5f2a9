// stats.dat: five lines shown as they are, and written back the same.
#include "FuzzCheck.h"
#include "files/StatsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto stats = parseStats(fuzzBytes(data, size));
    if (!stats)
        return 0;
    FUZZ_CHECK(parseStats(formatStats(*stats)) == stats);
    if (size >= 2)
        (void)formatStats((*stats)[0], (*stats)[1], int(data[0]), int(data[1]));
    return 0;
}
