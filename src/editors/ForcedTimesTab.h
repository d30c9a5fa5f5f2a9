#pragma once
// The Forced Times tab: set, change and remove forced times.
#include "data/Text.h"

#include <QWidget>

class AppState;
class MemberListEvents;
class WindowServices;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class ForcedTimesTab : public QWidget
{
    Q_OBJECT
public:
    ForcedTimesTab(AppState &state, WindowServices &ui, QWidget *parent = nullptr);

    // The actions behind the controls.
    void ShowForcedTime();             // the selector rule
    void ChooseFromLine(int row);      // the list rule, for a line of lstForced
    void Save();

private:
    void buildControls();
    void refillMembers();
    void refillForcedList();
    Text chosenAlias() const;

    AppState &m_state;
    WindowServices &m_ui;
    MemberListEvents &m_events;

    QComboBox *m_members = nullptr;
    QComboBox *m_level = nullptr;
    QComboBox *m_difficulty = nullptr;
    QLineEdit *m_time = nullptr;
    QPushButton *m_save = nullptr;
    QLabel *m_meaning = nullptr;
    QLabel *m_count = nullptr;
    QListWidget *m_forced = nullptr;
};
