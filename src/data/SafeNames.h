#pragma once
// invalidchrs.dat: aliases that cannot be file names, and their numbers (3 lines each).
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
