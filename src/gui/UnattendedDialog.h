#pragma once
// "Unattended Runs..." of the Settings tab: whether a run with nobody at the screen
// (cron, a timer) would find the FTP password, the ~/.netrc line that gives it one, and
// the nightly run of this working folder.
#include <QDialog>

class AppState;
class PasswordStore;
class QCheckBox;
class QLabel;
class QPushButton;
class QTimeEdit;
class WindowServices;

class UnattendedDialog : public QDialog
{
    Q_OBJECT
public:
    UnattendedDialog(AppState &state, WindowServices &ui, QWidget *parent = nullptr);

    QLabel *passwordSource;
    QPushButton *writeNetrc;
    QCheckBox *nightly;
    QTimeEdit *at;
    QPushButton *apply;
    QLabel *schedule;

    // Asks again where the password would come from and what is scheduled.
    void refresh();

private:
    void askToWriteNetrc();
    void writeNetrcLine();
    void applySchedule();
    // Makes room for the texts as they stand now.
    void fitText();

    AppState &m_state;
    WindowServices &m_ui;
    PasswordStore *m_store;
};

// Opens the dialog (window modal) and returns at once.
void showUnattendedDialog(AppState &state, WindowServices &ui, QWidget *parent);
