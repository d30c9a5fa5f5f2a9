#include "gui/MemberListEvents.h"

#include "state/AppState.h"

MemberListEvents::MemberListEvents(AppState &state) : QObject(&state)
{
    // A reload (start-up, the end of a run) replaces the table too.
    connect(&state, &AppState::membersReloaded, this, &MemberListEvents::replaced);
}

MemberListEvents &MemberListEvents::of(AppState &state)
{
    if (auto *events = state.findChild<MemberListEvents *>(QString(), Qt::FindDirectChildrenOnly))
        return *events;
    return *new MemberListEvents(state);
}
