#pragma once
// times.dat: 5 lines per forced time (alias, level, difficulty, time text, empty).
#include "model/ForcedTime.h"

#include <QString>
#include <QStringList>
#include <optional>

// More forced times than anyone sets (one for each of a million members); a file that
// holds more is not read.
inline constexpr qsizetype MaxForcedTimes = 1000000;

// One group of times.dat as stored: its first four lines (the separator is not kept).
struct ForcedRecord {
    Text Alias;
    Text Level;
    Text Difficulty;
    Text Time;
};
using ForcedRecords = std::vector<ForcedRecord>;

// The reader every user of times.dat shares: the whole groups in file order. A group
// cut short at the end is not among them; cutShort tells whether there was one.
ForcedRecords parseForcedRecords(const Text &data, bool *cutShort = nullptr);
struct ForcedRecordsRead {
    ForcedRecords records;
    QString error; // set when the file exists but cannot be read
};
// A missing file holds no forced times.
ForcedRecordsRead readForcedRecords(const QString &path);

// True when the data holds more groups than MaxForcedTimes.
bool forcedTimesOverCap(const Text &data);
// The table of the Forced Times tab; empty when the data ends inside a group, a level
// or difficulty number does not fit 16 bits, or it holds more than MaxForcedTimes.
std::optional<ForcedTable> parseForcedTable(const Text &data);

// The lines of lstForced (alias - level - difficulty - time), in display order
// (alphabetical, letter case ignored), and the caption of lblForced.
QStringList forcedListLines(const ForcedTable &table);
QString forcedCaption(int count);

// The time stored for the combination (the last matching group), or empty.
Text ShowForcedTime(const QString &path, const Text &alias, int level, int difficulty);
// Adds, replaces or (with an empty time) removes. Returns an empty string or the reason.
QString SetForcedTime(const QString &path, const Text &alias, int level, int difficulty, const Text &time);
// Removes every forced time of the alias. Returns an empty string or the reason.
QString PurgeForcedTimes(const QString &path, const Text &alias);

// The same operations on the file's bytes. A file that ends inside a group keeps a
// group that lacks only its separator and loses a shorter one; what is written is
// always whole groups.
struct FileEdit {
    Text data;
    bool append = false; // data goes to the end of the file; otherwise it replaces it
};
Text showForcedTimeIn(const Text &data, const Text &alias, int level, int difficulty);
FileEdit setForcedTimeIn(const Text &data, const Text &alias, int level, int difficulty, const Text &time);
Text purgeForcedTimesIn(const Text &data, const Text &alias);
