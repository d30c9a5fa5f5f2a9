#pragma once
// Members whose files in download/ would bear one name get each other's times. Names
// are compared as the file system compares them: byte for byte (letter case counts on
// Linux).
#include "files/SafeNameFile.h"
#include "model/MemberRecord.h"

#include <QList>
#include <optional>

// The member of otherAliases whose files the alias would share once a member is saved
// under it (a twin, or one whose name the file makes equal), if any. data is
// invalidchrs.dat as it is before the save.
std::optional<Text> sharedPageFileIn(const Text &data, const QList<Text> &otherAliases, const Text &alias);
std::optional<Text> SharedPageFile(const QString &path, const QList<Text> &otherAliases, const Text &alias);

// The aliases of the members whose files would bear one name, a list for each name.
QList<QList<Text>> sharedPageFiles(const MemberTable &members, const SafeNameTable &names);
