#include "files/PageFileMessages.h"

#include <QStringList>

namespace {
QString quoted(const Text &alias)
{
    return QLatin1Char('"') + toDisplay(alias) + QLatin1Char('"');
}
} // namespace

QString sharedPageFileMessage(const Text &alias, const Text &other)
{
    if (alias == other)
        return QStringLiteral("Another member already has the alias \"%1\". Two members with one alias "
                              "would get each other's times: choose another alias.")
            .arg(toDisplay(alias));
    return QStringLiteral("The alias \"%1\" would name the same page file as the member \"%2\", and the two "
                          "would get each other's times: choose another alias.")
        .arg(toDisplay(alias), toDisplay(other));
}

QString sharedPageFilesWarning(const MemberTable &members, const SafeNameTable &names)
{
    const QList<QList<Text>> shared = sharedPageFiles(members, names);
    if (shared.isEmpty())
        return {};
    QStringList sets;
    for (const QList<Text> &aliases : shared) {
        QStringList quotedAliases;
        for (const Text &a : aliases)
            quotedAliases << quoted(a);
        sets << quotedAliases.join(QStringLiteral(", "));
    }
    return QStringLiteral("These members would name the same page file, and get each other's times: %1. "
                          "Give each of them an alias of its own on the Members tab.")
        .arg(sets.join(QStringLiteral("; ")));
}
