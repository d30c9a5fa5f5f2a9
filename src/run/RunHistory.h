#pragma once
// run-history.txt: one UTF-8 line per update run, from the window or the command line,
// so the keeper can see the next morning what the night's runs did. The newest runs
// are kept (MaxRuns); each append replaces the file whole and safely.
#include "files/FileError.h"
#include "run/UpdateRun.h"

#include <QDateTime>
#include <QList>
#include <QString>

struct RunHistoryEntry {
    QDateTime started;
    QString startedBy; // "window", "command line" or "schedule"
    QString outcome;   // "finished", "unpublished", "aborted", ... (outcomeName)
    int members = 0, fetched = 0, membersFailed = 0;
    int filesSent = 0, filesUnchanged = 0, filesFailed = 0;
    qint64 seconds = 0;

    // Finished, with every member and every chosen file done.
    bool clean() const { return outcome == QLatin1String("finished") && membersFailed == 0 && filesFailed == 0; }
    bool unattended() const { return startedBy != QLatin1String("window"); }
};

namespace RunHistory {
constexpr const char *FileName = "run-history.txt";
constexpr int MaxRuns = 1000;

QString outcomeName(RunEnd::Outcome outcome);
// The entry of a run that has ended: its figures from the run's report.
RunHistoryEntry entryFor(const QDateTime &started, const QString &startedBy, const RunEnd &end,
                         const RunReport &report);
// "started=2027-01-02T03:15:00+01:00<TAB>by=schedule<TAB>outcome=finished<TAB>..."
QByteArray formatLine(const RunHistoryEntry &entry);
// A line as formatLine writes it; an entry without a start time when it is not one.
RunHistoryEntry parseLine(QByteArrayView line);

// Appends the entry to the working folder's run-history.txt, keeping the last MaxRuns.
FileError append(const QString &workingFolder, const RunHistoryEntry &entry);
// The runs kept, oldest first.
QList<RunHistoryEntry> read(const QString &workingFolder);
} // namespace RunHistory
