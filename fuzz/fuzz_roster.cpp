// roster.txt: whatever parses writes back to bytes that parse to the same members.
#include "FuzzCheck.h"
#include "files/RosterFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Text bytes = fuzzBytes(data, size);
    (void)parseRoster(bytes, true);
    const auto table = parseRoster(bytes);
    // Input the parser rejects is a normal end; the properties bind only what parses.
    if (!table)
        return 0;
    const Text written = formatRoster(*table, RosterOrder::Table);
    const auto again = parseRoster(written);
    // Checked before the loop, which dereferences again and indexes both tables by the same i.
    FUZZ_CHECK(again && again->size() == table->size());
    for (std::size_t i = 0; i < table->size(); ++i) {
        const MemberRecord &a = (*table)[i], &b = (*again)[i];
        FUZZ_CHECK(a.Alias == b.Alias && a.Initials == b.Initials && a.RealName == b.RealName && a.Color == b.Color
                   && a.Page == b.Page && a.Email == b.Email && a.Status == b.Status);
    }
    // Compared with written, not bytes: the first write may tidy the input, but a second must
    // change nothing.
    FUZZ_CHECK(formatRoster(*again, RosterOrder::Table) == written);
    const auto sorted = parseRoster(formatRoster(*table, RosterOrder::Alias));
    // Alias order may move members, so only their count is compared.
    FUZZ_CHECK(sorted && sorted->size() == table->size());
    return 0;
}
