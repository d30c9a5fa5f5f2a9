#pragma once
// invalidchrs.dat: aliases that cannot be file names, and their numbers (3 lines each).
#include "files/ForcedTimesFile.h" // FileEdit
#include "model/MemberRecord.h"
#include "model/Text.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// True when the alias holds one of \ / : * ? " < > | or a NUL byte, which no file
// name can hold either.
bool IsUnsafeAlias(const Text &alias);
// True for the base names of the run's own files in download/: the end marker
// "EndOfRoster" and the temporary page "tempfile". Such an alias is numbered as an
// unsafe one is, or its page would be taken for the run's file.
bool IsReservedAlias(const Text &alias);
// True when the alias is given a number instead of naming its own files: it is
// unsafe, reserved, or the name of a number the file gives another alias.
bool needsAliasNumberIn(const Text &data, const Text &alias);
bool NeedsAliasNumber(const QString &path, const Text &alias);
// The base name of the member's files in download/: the alias, or its number.
Text SafeName(const QString &path, const Text &alias);
// The name of an alias the file does not list (only a roster edited by hand holds an
// unsafe or reserved one unlisted): an unsafe character becomes "_", and a reserved
// name gets a "_" after it.
Text unlistedSafeName(const Text &alias);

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

// Members whose files would bear one name get each other's times. Names are compared
// as the file system compares them: byte for byte (letter case counts on Linux).

// The member of otherAliases whose files the alias would share once a member is saved
// under it (a twin, or one whose name the file makes equal), if any. data is
// invalidchrs.dat as it is before the save.
std::optional<Text> sharedPageFileIn(const Text &data, const QList<Text> &otherAliases, const Text &alias);
std::optional<Text> SharedPageFile(const QString &path, const QList<Text> &otherAliases, const Text &alias);
// The reason a save under the alias is refused, in the operator's words.
QString sharedPageFileMessage(const Text &alias, const Text &other);

// The aliases of the members whose files would bear one name, a list for each name.
QList<QList<Text>> sharedPageFiles(const MemberTable &members, const SafeNameTable &names);
// The warning naming them, empty when there are none: an update run's first word.
QString sharedPageFilesWarning(const MemberTable &members, const SafeNameTable &names);
