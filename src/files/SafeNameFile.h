#pragma once
// invalidchrs.dat: aliases that cannot be file names, and their numbers (3 lines each).
#include "files/AliasNames.h"
#include "files/ForcedTimesFile.h" // FileEdit
#include "model/Text.h"

#include <QHash>
#include <QList>
#include <QString>

// True when the alias is given a number instead of naming its own files: it is
// unsafe, reserved, or the name of a number the file gives another alias.
bool needsAliasNumberIn(const Text &data, const Text &alias);
bool NeedsAliasNumber(const QString &path, const Text &alias);
// The base name of the member's files in download/: the alias, or its number.
Text SafeName(const QString &path, const Text &alias);

// The safe names of many aliases from one read of the file: the number on the line
// after the alias's last match (read line by line, not by groups), or the unlisted
// name. An update run makes one: the tabs that edit the file are locked while it runs.
class SafeNameTable
{
public:
    SafeNameTable() = default;
    explicit SafeNameTable(const Text &data);
    // A file that cannot be read lists nothing: every alias is its own name.
    static SafeNameTable read(const QString &path);
    Text operator()(const Text &alias) const
    {
        const auto it = m_names.constFind(alias);
        return it != m_names.constEnd() ? *it : unlistedSafeName(alias);
    }
    // Whether the file gives the alias a number.
    bool lists(const Text &alias) const { return m_names.contains(alias); }

private:
    QHash<Text, Text> m_names;
};

// Lists an unsafe alias with the smallest free number unless it is listed already.
// A number whose name is one of memberAliases is not free: that member's files bear
// the name already.
QString AssignAliasNumber(const QString &path, const Text &alias, const QList<Text> &memberAliases = {});
// Drops the alias's groups. keepLinesAsRead: the save path's form (all three lines of
// kept groups as read); otherwise the delete path's (separator written empty).
QString ReleaseAliasNumber(const QString &path, const Text &alias, bool keepLinesAsRead = false);

// The same on the file's bytes. A file that ends inside a group keeps a group that
// lacks only its separator and loses a shorter one. assignAliasNumberIn gives an
// empty append when the alias is listed already.
FileEdit assignAliasNumberIn(const Text &data, const Text &alias, const QList<Text> &memberAliases = {});
Text releaseAliasNumberIn(const Text &data, const Text &alias, bool keepLinesAsRead);
