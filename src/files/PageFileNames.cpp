#include "files/PageFileNames.h"

#include "files/LineFile.h"

#include <QHash>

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
    return sharedPageFileIn(r.ok ? r.data : Text(), otherAliases, alias);
}

QList<QList<Text>> sharedPageFiles(const MemberTable &members, const SafeNameTable &names)
{
    QHash<Text, qsizetype> listOf; // safe name -> its entry in byName
    QList<QList<Text>> byName;
    for (const MemberRecord &m : members) {
        const Text name = names(m.Alias);
        const auto it = listOf.constFind(name);
        if (it == listOf.cend()) {
            listOf.insert(name, byName.size());
            byName.append({m.Alias});
        } else {
            byName[*it].append(m.Alias);
        }
    }
    QList<QList<Text>> shared;
    for (QList<Text> &aliases : byName)
        if (aliases.size() > 1)
            shared.append(std::move(aliases));
    return shared;
}
