// invalidchrs.dat: SafeName reads anything; assign and release keep whole groups,
// assigning twice adds once, a released alias is gone, and a new number is never the
// name of a member's alias.
#include "FuzzCheck.h"
#include "data/LineFile.h"
#include "data/SafeNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Text bytes = fuzzBytes(data, size);
    LineCursor lines(bytes);
    const Text alias = lines.atEnd() ? Text("a/b") : lines.next().toByteArray();
    (void)SafeNameTable(bytes)(alias);
    (void)IsUnsafeAlias(alias);

    const auto whole = [](const Text &d) { return countLines(d) % 3 == 0 && LineCursor(d).endsWithLineEnd(); };
    const Text fresh = "fresh/" + alias;
    const FileEdit first = assignAliasNumberIn(bytes, fresh);
    const Text assigned = first.append ? bytes + first.data : first.data;
    FUZZ_CHECK(first.data.isEmpty() || whole(assigned));
    const FileEdit second = assignAliasNumberIn(assigned, fresh);
    FUZZ_CHECK(second.append && second.data.isEmpty());

    // The file's lines stand for the roster's aliases too.
    QList<Text> members;
    for (LineCursor c(bytes); !c.atEnd();)
        members << c.next().toByteArray();
    const FileEdit numbered = assignAliasNumberIn(bytes, fresh, members);
    const Text withMembers = numbered.append ? bytes + numbered.data : numbered.data;
    // (A hand-edited line that already holds the alias may take the line after it as
    // the number: the lookup goes line by line.)
    if (!numbered.data.isEmpty() && !members.contains(fresh))
        FUZZ_CHECK(!members.contains(SafeNameTable(withMembers)(fresh)));

    for (bool asRead : {false, true}) {
        const Text released = releaseAliasNumberIn(bytes, alias, asRead);
        FUZZ_CHECK(whole(released));
        const FileEdit again = assignAliasNumberIn(released, alias);
        FUZZ_CHECK(!again.data.isEmpty()); // no longer listed
    }
    return 0;
}
