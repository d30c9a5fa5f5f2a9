#pragma once
// The Update tab's "History" (the runs kept in run-history.txt, newest first) and the
// report of the last unattended run that did not finish cleanly.
#include <QString>

class QWidget;
struct RunHistoryEntry;

// Shows the history (application modal, read-only) and returns at once.
void showRunHistory(QWidget *parent, const QString &workingFolder);
// The run's line, its output in unattended.log (the last run there) and run-report.txt.
void showUnattendedReport(QWidget *parent, const QString &workingFolder, const RunHistoryEntry &run);
// One line for the Update tab about an unattended run that did not finish cleanly.
QString unattendedNotice(const RunHistoryEntry &run);
