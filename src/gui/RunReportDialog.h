#pragma once
// The "Details" of the Update tab's "Last Update": run-report.txt, the reasons for
// each member of the last run that did not simply succeed.
#include <QString>

class QWidget;

// Shows the report kept in the working folder (application modal, read-only) and
// returns at once.
void showRunReport(QWidget *parent, const QString &workingFolder);
