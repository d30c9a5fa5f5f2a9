#pragma once
// invalidchrs.dat: aliases that cannot be file names, and their numbers (3 lines each).
#include "ForcedTimesFile.h" // FileEdit
#include "Text.h"

#include <QString>

// True when the alias holds one of \ / : * ? " < > |
bool IsUnsafeAlias(const Text &alias);
// The base name of the member's files in download/: the alias, or its number.
Text SafeName(const QString &path, const Text &alias);
// Lists an unsafe alias with the smallest free number unless it is listed already.
QString AssignAliasNumber(const QString &path, const Text &alias);
// Drops the alias's groups. keepLinesAsRead: the save path's form (all three lines of
// kept groups as read); otherwise the delete path's (separator written empty).
QString ReleaseAliasNumber(const QString &path, const Text &alias, bool keepLinesAsRead = false);

// The same on the file's bytes. A file that ends inside a group keeps a group that
// lacks only its separator and loses a shorter one. assignAliasNumberIn gives an
// empty append when the alias is listed already.
Text safeNameIn(const Text &data, const Text &alias);
FileEdit assignAliasNumberIn(const Text &data, const Text &alias);
Text releaseAliasNumberIn(const Text &data, const Text &alias, bool keepLinesAsRead);
