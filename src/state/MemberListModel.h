#pragma once
// The members as the window's two member lists show them (lstMembers on the Members
// tab, cboMembers on the Forced Times tab): one row per member of the table, in table
// order, the alias as its text. Every change of the table goes through it, so both
// lists follow without knowing each other. One per AppState, made on first use.
#include "model/MemberRecord.h"

#include <QAbstractListModel>

class AppState;

class MemberListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static MemberListModel &of(AppState &state);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The table's changes, each told to the lists.
    void append(MemberRecord record);
    void remove(int row);
    void replace(int row, const MemberRecord &record);
    void reset(MemberTable table);

private:
    explicit MemberListModel(AppState &state);

    AppState &m_state;
};
