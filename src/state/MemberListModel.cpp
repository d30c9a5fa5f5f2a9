/*
 * Presents the member table held by AppState as a Qt list without keeping a copy, so each answer
 * comes from the table as it stands. The changing methods therefore pair their edit with the
 * notice Qt's views need, while a table replaced elsewhere arrives through membersReloaded as a
 * full reset.
 */
#include "state/MemberListModel.h"

#include "state/AppState.h"

MemberListModel::MemberListModel(AppState &state) : QAbstractListModel(&state), m_state(state)
{
    // A reload (start-up, the end of a run) has replaced the table.
    connect(&state, &AppState::membersReloaded, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

MemberListModel &MemberListModel::of(AppState &state)
{
    // The constructor makes the model a child of state, so this search by type finds it again and
    // it is destroyed along with state.
    if (auto *model = state.findChild<MemberListModel *>(QString(), Qt::FindDirectChildrenOnly))
        return *model;
    return *new MemberListModel(state);
}

int MemberListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_state.members().size());
}

QVariant MemberListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    return toDisplay(m_state.members()[std::size_t(index.row())].Alias);
}

void MemberListModel::append(MemberRecord record)
{
    const int row = rowCount();
    // The old size is the new row's index: with 3 members, row 3 is announced before it exists.
    beginInsertRows({}, row, row);
    m_state.members().push_back(std::move(record));
    endInsertRows();
}

void MemberListModel::remove(int row)
{
    beginRemoveRows({}, row, row);
    m_state.members().erase(m_state.members().begin() + row);
    endRemoveRows();
}

void MemberListModel::replace(int row, const MemberRecord &record)
{
    MemberRecord &member = m_state.members()[std::size_t(row)];
    // Compared before the overwrite loses the old alias; other fields are not displayed, so their
    // change needs no notice.
    const bool renamed = member.Alias != record.Alias;
    member = record;
    if (renamed)
        Q_EMIT dataChanged(index(row), index(row), {Qt::DisplayRole});
}

void MemberListModel::reset(MemberTable table)
{
    beginResetModel();
    m_state.members() = std::move(table);
    endResetModel();
}

#include "moc_MemberListModel.cpp"
