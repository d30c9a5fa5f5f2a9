#pragma once
// How the member table changed, told to every list that mirrors it (lstMembers on the
// Members tab, cboMembers on the Forced Times tab), so the lists stay in step with the
// table without knowing each other. One instance per AppState, created on first use.
#include <QObject>

class AppState;

class MemberListEvents : public QObject
{
    Q_OBJECT
public:
    static MemberListEvents &of(AppState &state);

Q_SIGNALS:
    void appended();           // one member added at the end of the table
    void removed(int index);   // the member at index (0-based) taken out
    void replaced();           // the whole table replaced: refill from it

private:
    explicit MemberListEvents(AppState &state);
};
