/*
 * Turns the five lines of the last run's statistics into a Stats array and back. The overload that
 * takes a run's figures builds such an array and passes it on to the one that writes the lines.
 */
#include "files/StatsFile.h"

#include "files/LineFile.h"
#include "model/NumberText.h"

std::optional<Stats> parseStats(const Text &data)
{
    Stats stats;
    LineCursor lines(data);
    for (Text &line : stats) {
        if (lines.atEnd())
            return std::nullopt;
        line = lines.next().toByteArray();
    }
    return stats; // lines after the fifth are ignored
}

Text formatStats(const Text &runDate, const Text &runTime, int members, int failed)
{
    // Whole-number arithmetic: in floating point 29 of 100 would come out as 28%.
    const std::int64_t percent = members > 0 ? std::int64_t(failed) * 100 / members : 0;
    // With 3 failed of 7 members, 300 / 7 gives 42.
    return formatStats(Stats{runDate, runTime, numberLine(members), numberLine(failed), plainDecimal(percent) + '%'});
}

Stats unknownStats()
{
    return {"N/A", "N/A", "N/A", "N/A", "N/A"};
}

Text formatStats(const Stats &stats)
{
    Text out;
    for (const Text &line : stats)
        appendField(out, line);
    return out;
}
