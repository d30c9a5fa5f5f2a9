/*
 * Finds members whose page files would get the same name, and gives a run's members names that
 * differ. The check for a single alias stops at the first clash and returns the other member's
 * alias. The run's version first collects every member's own name, then settles each clash by rank
 * and hands out numbered names. That order matters, because a numbered name may be given only once
 * all own names are known.
 */
#include "files/PageFileNames.h"

#include "files/LineFile.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <tuple>

std::optional<Text> sharedPageFileIn(const Text &data, const QList<Text> &otherAliases, const Text &alias)
{
    for (const Text &other : otherAliases)
        if (other == alias)
            return other;
    // Numbered anew, the alias gets a number no group holds and no member bears.
    const SafeNameTable names(data);
    if (needsAliasNumberIn(data, alias) && names(alias) == unlistedSafeName(alias))
        return std::nullopt;
    const Text name = names(alias);
    for (const Text &other : otherAliases)
        if (names(other) == name)
            return other;
    return std::nullopt;
}

std::optional<Text> SharedPageFile(const QString &path, const QList<Text> &otherAliases, const Text &alias)
{
    const FileRead r = readDataFile(path);
    // A failed read counts as empty data and is not reported here; a twin alias is still found.
    return sharedPageFileIn(r.ok ? r.data : Text(), otherAliases, alias);
}

RunPageFiles runPageFiles(const MemberTable &members, const SafeNameTable &names)
{
    RunPageFiles out;
    out.names.reserve(members.size());
    QHash<Text, std::vector<std::size_t>> byName;
    QList<Text> sharedNames; // in the order first met, for a warning that reads as the roster
    // Every member's own name is taken, and so are the run's files beside them.
    QSet<Text> taken{Text("EndOfRoster"), Text("tempfile")};
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Text name = names(members[i].Alias);
        std::vector<std::size_t> &holders = byName[name];
        holders.push_back(i);
        // Testing for exactly 2 lists a name once, however many more members turn out to hold it.
        if (holders.size() == 2)
            sharedNames.append(name);
        taken.insert(name);
        out.names.push_back(name);
    }
    for (const Text &name : sharedNames) {
        std::vector<std::size_t> order = byName.value(name);
        const auto rank = [&](std::size_t i) {
            const Text &alias = members[i].Alias;
            const int kind = names.lists(alias) ? 0 : alias == name ? 1 : 2;
            // The index comes last, so no two ranks are equal and the unstable sort still has just
            // one possible result.
            return std::make_tuple(kind, alias, i);
        };
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
        PageFileShare share{name, order, {}};
        // The number runs on through the group and is not reset for each member. If three members
        // share "a_b" and another member's own name is "a_b~2", the second gets "a_b~3" and the
        // third "a_b~4".
        int number = 2;
        for (std::size_t k = 1; k < order.size(); ++k) {
            Text given;
            do
                given = name + '~' + Text::number(number++);
            while (taken.contains(given));
            taken.insert(given);
            out.names[order[k]] = given;
            share.givenNames.append(given);
        }
        out.shares.append(std::move(share));
    }
    return out;
}
