#pragma once
// Members whose files in download/ would bear one name get each other's times. Names
// are compared as the file system compares them: byte for byte (letter case counts on
// Linux). The member editor refuses a save that would make such a pair; a roster
// edited by hand can still hold one, and a run then gives every member a file of its
// own.
#include "files/SafeNameFile.h"
#include "model/MemberRecord.h"

#include <QList>
#include <optional>
#include <vector>

// The member of otherAliases whose files the alias would share once a member is saved
// under it (a twin, or one whose name the file makes equal), if any. data is
// invalidchrs.dat as it is before the save.
std::optional<Text> sharedPageFileIn(const Text &data, const QList<Text> &otherAliases, const Text &alias);
std::optional<Text> SharedPageFile(const QString &path, const QList<Text> &otherAliases, const Text &alias);

// Members that would share the base name `name`: the member indexes in the order
// decided, the first keeping the name and each other one getting givenNames' entry.
struct PageFileShare {
    Text name;
    std::vector<std::size_t> members;
    QList<Text> givenNames; // one per member after the first
};

struct RunPageFiles {
    std::vector<Text> names; // the base name of each member's files, all different
    QList<PageFileShare> shares;
};

// The base names of a run's members. Where several would share one, the one that owns
// it keeps it: an alias the file lists (its number was given by the program), then an
// alias that is its own name, then one made safe by hand ("a/b" made "a_b"); within
// each kind the smaller alias, then roster order. Every other one gets the name, "~"
// and the first number from 2 that is no member's name. So the same roster gives the
// same names every run, whatever order it lists them in.
RunPageFiles runPageFiles(const MemberTable &members, const SafeNameTable &names);
