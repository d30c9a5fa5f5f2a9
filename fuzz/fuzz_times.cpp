// times.dat: the list reader, and the three edits keep whole groups and do what they say.
#include "FuzzCheck.h"
#include "files/ForcedTimesFile.h"
#include "files/LineFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Text bytes = fuzzBytes(data, size);
    if (const auto table = parseForcedTable(bytes)) {
        (void)forcedListLines(*table);
        (void)forcedCaption(int(table->size()));
    }
    // The alias and time come from the input's first lines, the combination from its size.
    LineCursor lines(bytes);
    const Text alias = lines.atEnd() ? Text() : lines.next().toByteArray();
    const Text time = lines.atEnd() ? Text("1:05") : lines.next().toByteArray();
    const int level = int(size % 23) - 1, difficulty = int(size % 4);

    const auto whole = [](const Text &d) { return countLines(d) % 5 == 0 && LineCursor(d).endsWithLineEnd(); };
    const auto after = [&](const FileEdit &e) { return e.append ? bytes + e.data : e.data; };

    const Text set = after(setForcedTimeIn(bytes, alias, level, difficulty, time));
    FUZZ_CHECK(whole(set));
    if (!time.isEmpty())
        FUZZ_CHECK(showForcedTimeIn(set, alias, level, difficulty) == time);
    const Text removed = after(setForcedTimeIn(bytes, alias, level, difficulty, {}));
    FUZZ_CHECK(whole(removed));
    FUZZ_CHECK(showForcedTimeIn(removed, alias, level, difficulty).isEmpty());
    const Text purged = purgeForcedTimesIn(bytes, alias);
    FUZZ_CHECK(whole(purged));
    FUZZ_CHECK(showForcedTimeIn(purged, alias, level, difficulty).isEmpty());
    return 0;
}
