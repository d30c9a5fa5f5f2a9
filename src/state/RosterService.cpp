#include "state/RosterService.h"

#include "files/ForcedTimesFile.h"
#include "files/RosterFile.h"
#include "files/SafeNames.h"
#include "state/AppState.h"
#include "state/MemberListModel.h"

#include <optional>

namespace {

const QString NotSaved = QStringLiteral("The member was not saved.");

// The aliases of every member but the one at row.
QList<Text> otherAliases(const MemberTable &table, int row)
{
    QList<Text> aliases;
    aliases.reserve(qsizetype(table.size()));
    for (std::size_t i = 0; i < table.size(); ++i)
        if (int(i) != row)
            aliases.append(table[i].Alias);
    return aliases;
}

RosterService::Outcome failed(const QString &reason, const QString &consequence)
{
    return {false, false, {{reason, consequence}}};
}

} // namespace

int RosterService::addMember()
{
    MemberRecord record;
    record.Alias = "{New Member}";
    record.Page = "http://";
    record.Status = "A";
    MemberListModel::of(m_state).append(std::move(record));
    return int(m_state.members().size()) - 1;
}

RosterService::Outcome RosterService::saveMember(int row, const MemberRecord &edited)
{
    MemberTable &table = m_state.members();
    // Two members whose files would bear one name get each other's times.
    if (const auto other = SharedPageFile(m_state.workspace().invalidChars(), otherAliases(table, row), edited.Alias))
        return failed(sharedPageFileMessage(edited.Alias, *other), NotSaved);
    if (edited.Alias != table[row].Alias)
        return saveRenamed(row, edited);

    // The table changes once the file holds the change.
    MemberTable next = table;
    next[std::size_t(row)] = edited;
    const QString error = WriteRoster(m_state.workspace().roster(), next, RosterOrder::Table);
    if (!error.isEmpty())
        return failed(error, NotSaved);
    MemberListModel::of(m_state).replace(row, edited);
    return {true, false, {}};
}

// Keeps the safe-name list, writes the roster in alias order and takes the table back
// from it.
RosterService::Outcome RosterService::saveRenamed(int row, const MemberRecord &edited)
{
    const Workspace &ws = m_state.workspace();
    const MemberTable &table = m_state.members();
    const MemberRecord &before = table[std::size_t(row)];
    const Text &newAlias = edited.Alias;
    const bool numbered = NeedsAliasNumber(ws.invalidChars(), newAlias);

    // The new alias gets its number before the roster names it, and the old number is
    // released only once the roster no longer does: whatever fails, every unsafe alias
    // in roster.txt keeps a number.
    bool assignedHere = false;
    if (numbered) {
        const bool listedBefore = SafeName(ws.invalidChars(), newAlias) != unlistedSafeName(newAlias);
        const QString error = AssignAliasNumber(ws.invalidChars(), newAlias, otherAliases(table, row));
        if (!error.isEmpty())
            return failed(error, NotSaved);
        assignedHere = !listedBefore;
    }

    MemberTable next = table;
    next[std::size_t(row)] = edited;
    const QString error = WriteRoster(ws.roster(), next, RosterOrder::Alias);
    if (!error.isEmpty()) {
        if (assignedHere)
            ReleaseAliasNumber(ws.invalidChars(), newAlias, true);
        return failed(error, NotSaved);
    }
    Outcome outcome{true, true, {}};
    const Text oldAlias = before.Alias;
    if (!numbered) {
        const QString releaseError = ReleaseAliasNumber(ws.invalidChars(), oldAlias, true);
        if (!releaseError.isEmpty())
            outcome.problems.append(
                {releaseError, QStringLiteral("The member was saved, but the old alias keeps its number.")});
    }

    // The table now stands in alias order, every run field cleared.
    QString readError;
    std::optional<MemberTable> fresh = ReadRoster(ws.roster(), &readError);
    if (!fresh) {
        outcome.problems.append({readError, QStringLiteral("The roster was saved; the list shows it as written.")});
        fresh = parseRoster(formatRoster(next, RosterOrder::Alias));
    }
    MemberListModel::of(m_state).reset(fresh ? std::move(*fresh) : std::move(next));
    return outcome;
}

RosterService::Outcome RosterService::deleteMember(int row)
{
    // The roster goes first: if it cannot be written, nothing has changed anywhere.
    const Workspace &ws = m_state.workspace();
    const Text alias = m_state.members()[std::size_t(row)].Alias;
    MemberTable rest = m_state.members();
    rest.erase(rest.begin() + row);
    const QString error = WriteRoster(ws.roster(), rest, RosterOrder::Table);
    if (!error.isEmpty())
        return failed(error, QStringLiteral("Nothing was deleted."));
    MemberListModel::of(m_state).remove(row);
    const QString releaseError = ReleaseAliasNumber(ws.invalidChars(), alias);
    const QString purgeError = PurgeForcedTimes(ws.times(), alias);
    // The forced-times list would otherwise go on showing times no longer in effect.
    m_state.RefreshForcedTimes();

    Outcome outcome{true, false, {}};
    if (!releaseError.isEmpty())
        outcome.problems.append(
            {releaseError, QStringLiteral("The member was deleted, but the alias keeps its number.")});
    if (!purgeError.isEmpty())
        outcome.problems.append({purgeError, QStringLiteral("The member was deleted, but the forced times of ")
                                                 + toDisplay(alias) + QStringLiteral(" are still in effect.")});
    return outcome;
}
