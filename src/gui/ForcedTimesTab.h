#pragma once
// The Forced Times tab: set, change and remove forced times.
#include "model/Text.h"

#include <QWidget>

class AppState;
class MemberListModel;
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
    void ShowForcedTime();        // the selector rule
    void ChooseFromLine(int row); // the list rule, for a line of lstForced
    void Save();

private:
    void buildControls();
    void followMembers();
    void refillForcedList();
    Text chosenAlias() const;

    AppState &m_state;
    WindowServices &m_ui;
    MemberListModel &m_model;
    int m_chosenBefore = -1; // the member chosen before the list changed
    bool m_membersWereQuiet = false;

    QComboBox *m_members = nullptr;
    QComboBox *m_level = nullptr;
    QComboBox *m_difficulty = nullptr;
    QLineEdit *m_time = nullptr;
    QPushButton *m_save = nullptr;
    QLabel *m_meaning = nullptr;
    QLabel *m_count = nullptr;
    QListWidget *m_forced = nullptr;
};
