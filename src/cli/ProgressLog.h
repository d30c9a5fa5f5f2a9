#pragma once
// The runner's output when standard error is not a terminal (a cron log): each phase
// of the run once, with a time stamp; a progress line at most every interval; and the
// lines it is given (faults, the summary), also time-stamped. Never a line per member.
#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <cstdio>

class ProgressLog
{
public:
    explicit ProgressLog(std::FILE *out, int intervalMs = 10000);

    // A new status text: the first text of a phase names the phase.
    void status(const QString &text);
    // The counting of the active phase moved on.
    void progress(const QString &barName, int value, int maximum);
    // One line as it is, with a time stamp.
    void line(const QString &text);

    // The phase a status text belongs to; empty for none ("Ready").
    static QString phaseOf(const QString &status);

private:
    std::FILE *m_out;
    int m_intervalMs;
    QSet<QString> m_phasesShown;
    QElapsedTimer m_sinceProgress;
};
