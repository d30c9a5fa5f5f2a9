#pragma once
// The Update tab: the four progress bars, the status line, "Update!", the last
// run's statistics and the two run options.
#include <QWidget>
#include <array>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

class UpdatePage : public QWidget
{
    Q_OBJECT
public:
    explicit UpdatePage(QWidget *parent = nullptr);

    std::array<QProgressBar *, 4> bars; // download, find times, create, upload
    QLabel *status;
    QPushButton *update;
    std::array<QLabel *, 5> stats; // date, time, total, failed, percent
    QPushButton *details;          // the last run's reasons per member
    QPushButton *history;          // the runs kept in run-history.txt
    // The last unattended run did not finish cleanly: a line and its report (hidden
    // otherwise).
    QLabel *unattendedNotice;
    QPushButton *unattendedReport;
    QCheckBox *keepPages;
    QCheckBox *showWRs;
};
