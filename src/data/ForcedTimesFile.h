#pragma once
// times.dat: 5 lines per forced time (alias, level, difficulty, time text, empty).
#include "ForcedTime.h"

#include <QString>
#include <QStringList>
#include <optional>

// Parses times.dat bytes; empty when the data ends inside a group or a level or
// difficulty number does not fit 16 bits.
std::optional<ForcedTable> parseForcedTable(const Text &data);
std::optional<ForcedTable> readForcedTable(const QString &path, QString *error = nullptr);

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
