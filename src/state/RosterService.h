#pragma once
// The roster's rules, for the editors: what adding, saving and deleting a member does
// to the member table, roster.txt, the safe-name list and the forced times. Each change
// of the table goes through the MemberListModel, so both member lists follow; the
// editors show what it reports.
#include "model/MemberRecord.h"

#include <QList>
#include <QString>

class AppState;

class RosterService
{
public:
    explicit RosterService(AppState &state) : m_state(state) { }

    // Something that failed: the system's reason and what it means for the operator.
    struct Problem {
        QString reason;
        QString consequence;
    };
    struct Outcome {
        bool done = false;      // the change is in roster.txt
        bool reordered = false; // the table was read back in alias order
        QList<Problem> problems;
    };

    // A new member at the end of the table, in memory only until a save writes the
    // roster. Returns its row.
    int addMember();
    // Writes edited in place of the member at row. A new alias (a change of letter case
    // alone counts) also keeps the safe-name list and leaves the table in alias order.
    // Two members whose page files would bear one name are refused. On failure the
    // table holds what the file holds.
    Outcome saveMember(int row, const MemberRecord &edited);
    // Takes the member at row out of the roster, then out of the safe-name list and the
    // forced times. If the roster cannot be written nothing changes anywhere.
    Outcome deleteMember(int row);

private:
    Outcome saveRenamed(int row, const MemberRecord &edited);

    AppState &m_state;
};
