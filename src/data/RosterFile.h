#pragma once
// roster.txt: 8 lines per member (7 fields and an empty separator).
#include "MemberRecord.h"

#include <QString>
#include <optional>

enum class RosterOrder { Table, Alias };

// More members than any community has; a file that holds more is treated as faulty.
inline constexpr qsizetype MaxRosterMembers = 100000;

// Parses roster bytes; empty when the data ends inside a member (a faulty roster) or
// holds more than MaxRosterMembers.
// With dropBanned, a record whose Status is exactly "B" is left out (the update start).
std::optional<MemberTable> parseRoster(const Text &data, bool dropBanned = false);
Text formatRoster(const MemberTable &table, RosterOrder order);

// Reads the file; empty on a faulty roster or a file that cannot be read (error says why).
std::optional<MemberTable> ReadRoster(const QString &path, QString *error = nullptr, bool dropBanned = false);
// Rewrites the file whole, atomically. Returns an empty string or the reason.
QString WriteRoster(const QString &path, const MemberTable &table, RosterOrder order);
