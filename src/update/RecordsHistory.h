#pragma once
// records-history.txt: every world record that fell, one UTF-8 line per change,
// appended by each finished run; the first run writes the records as they stand.
#include "RecordEntry.h"
#include "RunData.h"
#include "data/Text.h"

#include <QList>
#include <QString>

class Workspace;

inline const QString RecordsHistoryName = QStringLiteral("records-history.txt");

// The line of an entry, without its line end: tab-separated date (ISO 8601 with its
// offset), kind, level, difficulty, old and new time, old and new holders.
Text formatRecordLine(const RecordEntry &e);
// The entries of the file's bytes in file order; a line that cannot be read (cut short
// by hand, another program's) is passed over.
QList<RecordEntry> parseRecordsHistory(const Text &data);
// The file's entries; a missing file has none. An unreadable one gives its reason.
QList<RecordEntry> readRecordsHistory(const QString &path, QString *error = nullptr);

// The records of the run, per difficulty and level.
PerLevel<RecordState> recordsOfRun(const RunData &run);
// The records as the history leaves them: the last entry of each level and difficulty.
PerLevel<RecordState> recordsOfHistory(const QList<RecordEntry> &history);
// What a run adds to the history: with no history, the 63 records as starting points;
// else one entry per record that differs from the last run's.
QList<RecordEntry> recordChanges(const QList<RecordEntry> &history, const RunData &run, const QDateTime &now);

// Appends the entries' lines. A failed append cuts the file back to its old length, so
// the history never holds half a run. Returns an empty string or the reason.
QString appendRecordsHistory(const QString &path, const QList<RecordEntry> &entries);

// The finish of a run: appends the run's changes (worked out by the page builder) to
// the working folder's history. A failure leaves the file as it was, so the next run
// finds the same changes again; it returns the text to tell the operator.
QString saveRecordsHistory(const Workspace &ws, const RunData &run);
