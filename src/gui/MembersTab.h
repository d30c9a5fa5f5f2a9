/*
 * Declares the tab with its actions, which the buttons and the list call, and the helpers they
 * share for finding, selecting and showing a member.
 */
#pragma once
// The Members tab: view, search, add, change and delete members.
#include "state/RosterService.h"

#include <QWidget>

class AppState;
class MemberListModel;
class WindowServices;
class QComboBox;
class QLineEdit;
class QListView;
class QPushButton;

class MembersTab : public QWidget
{
    Q_OBJECT
public:
    MembersTab(AppState &state, WindowServices &ui, QWidget *parent = nullptr);

    // The actions behind the controls.
    void ShowMember();
    void Search();
    void NewMember();
    void Save();
    void DeleteMember();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void selectMember(int row);
    // -1 when no member is selected; callers test for that before using it as an index.
    int selectedRow() const;
    void clearBoxes();
    void enableMemberButtons(bool memberSelected);
    void reportProblems(const RosterService::Outcome &outcome);

    AppState &m_state;
    WindowServices &m_ui;
    RosterService m_roster;
    MemberListModel &m_model;
    // While the program changes the list's selection, the operator's selection rule rests.
    bool m_selecting = false;
    // Sets the flag for the length of a scope and then restores the earlier value, not plain
    // false. With two guards nested, the flag therefore stays true when the inner one ends.
    struct Selecting {
        explicit Selecting(bool &flag) : m_flag(flag), m_was(flag) { flag = true; }
        ~Selecting() { m_flag = m_was; }
        bool &m_flag;
        bool m_was;
    };

    // Null until buildControls has run; the tab owns these widgets as their parent.
    QListView *m_list = nullptr;
    QLineEdit *m_alias = nullptr;
    QLineEdit *m_initials = nullptr;
    QLineEdit *m_realName = nullptr;
    QLineEdit *m_color = nullptr;
    QLineEdit *m_page = nullptr;
    QLineEdit *m_email = nullptr;
    QComboBox *m_status = nullptr;
    QPushButton *m_search = nullptr;
    QPushButton *m_new = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_save = nullptr;
};
