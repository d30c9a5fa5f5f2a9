/*
 * Builds the sentences that tell the operator which members' page files would clash. One function
 * words the refusal of a single alias. The other turns the shares that a run has already worked
 * out into one warning. Nothing is decided here: the names come ready in the share records, and
 * only the wording is added.
 */
#include "files/PageFileMessages.h"

#include "model/RunData.h"

#include <QStringList>

namespace {
QString quoted(const Text &alias)
{
    return QLatin1Char('"') + toDisplay(alias) + QLatin1Char('"');
}
} // namespace

QString sharedPageFileMessage(const Text &alias, const Text &other)
{
    // Equal aliases get wording of their own, since naming the other member would only repeat the
    // same alias.
    if (alias == other)
        return QStringLiteral("Another member already has the alias \"%1\". Two members with one alias "
                              "would get each other's times: choose another alias.")
            .arg(toDisplay(alias));
    return QStringLiteral("The alias \"%1\" would name the same page file as the member \"%2\", and the two "
                          "would get each other's times: choose another alias.")
        .arg(toDisplay(alias), toDisplay(other));
}

QString sharedPageFilesWarning(const MemberTable &members, const RunPageFiles &files)
{
    if (files.shares.isEmpty())
        return {};
    QStringList lines;
    for (const PageFileShare &share : files.shares) {
        // A twin is told apart by its place in the roster.
        const auto who = [&](std::size_t i) {
            const Text &alias = members[i].Alias;
            // The member itself is in the share, so the count is at least 1. With "Bob" at indexes
            // 0 and 4, both are shown with a number, as member 1 and member 5.
            int same = 0;
            for (std::size_t m : share.members)
                same += members[m].Alias == alias ? 1 : 0;
            return same > 1 ? QStringLiteral("%1 (member %2)").arg(quoted(alias)).arg(i + 1) : quoted(alias);
        };
        QStringList parts{QStringLiteral("%1 keeps \"%2\"").arg(who(share.members[0]), pageFileName(share.name))};
        // The first member keeps the name and has no given name, so member k pairs with
        // givenNames[k - 1].
        for (qsizetype k = 1; k < qsizetype(share.members.size()); ++k)
            parts << QStringLiteral("%1 gets \"%2\"")
                         .arg(who(share.members[std::size_t(k)]), pageFileName(share.givenNames[k - 1]));
        lines << parts.join(QStringLiteral("; ")) + QLatin1Char('.');
    }
    return QStringLiteral("These members would name the same page file, and get each other's times. So that each "
                          "keeps its own, this run gives them files of their own:\n%1\nGive each of them an alias "
                          "of its own on the Members tab.")
        .arg(lines.join(QLatin1Char('\n')));
}
