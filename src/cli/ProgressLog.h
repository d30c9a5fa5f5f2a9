#pragma once
// The runner's output when standard error is not a terminal (a cron log): each stage
// of the run once, with a time stamp; a progress line at most every interval; and the
// lines it is given (faults, the summary), also time-stamped. Never a line per member.
#include "run/WindowServices.h"

#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <cstdio>

class ProgressLog
{
public:
    explicit ProgressLog(std::FILE *out, int intervalMs = 10000);

    // Where the run stands: the first progress of a stage names the stage.
    void progress(const WindowServices::Progress &p);
    // One line as it is, with a time stamp.
    void line(const QString &text);

    // The name a stage is logged under; empty for none (idle, the finish).
    static QString stageName(WindowServices::Stage stage);

private:
    std::FILE *m_out;
    int m_intervalMs;
    QSet<int> m_stagesShown;
    QElapsedTimer m_sinceProgress;
};
