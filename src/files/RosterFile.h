#pragma once
// roster.txt: 8 lines per member (7 fields and an empty separator).
#include "files/LineFile.h"
#include "model/MemberRecord.h"

#include <QString>
#include <optional>
#include <utility>

enum class RosterOrder { Table, Alias };

// roster.txt bigger than this is not read: a million members take about 100 MB, and a
// stray huge file must not eat the machine's memory.
inline constexpr qint64 MaxRosterBytes = 256 * 1024 * 1024;

// Parses roster bytes; empty when the data ends inside a member (a faulty roster).
// There is no limit on the number of members: only the cap on the file's bytes
// (MaxRosterBytes), which guards the memory.
// With dropBanned, a record whose Status is exactly "B" is left out (the update start).
std::optional<MemberTable> parseRoster(const Text &data, bool dropBanned = false);
Text formatRoster(const MemberTable &table, RosterOrder order);

// The file's bytes, refused (with the reason) over MaxRosterBytes.
FileRead readRosterFile(const QString &path);
// The file read a block at a time and its members made as the lines come, so that a
// big roster is never held as bytes beside its table. The read's outcome as
// readRosterFile gives it, without the bytes but for a faulty roster (their copy is
// kept aside); the table is empty when the read failed or the roster is faulty.
std::pair<FileRead, std::optional<MemberTable>> readRosterTable(const QString &path, bool dropBanned = false);
// Reads the file; empty on a faulty roster or a file that cannot be read (error says why).
std::optional<MemberTable> ReadRoster(const QString &path, QString *error = nullptr, bool dropBanned = false);
// Rewrites the file whole, atomically. Returns an empty string or the reason.
QString WriteRoster(const QString &path, const MemberTable &table, RosterOrder order);
