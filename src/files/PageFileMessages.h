#pragma once
// What the operator is told about members whose files would share a name.
#include "files/PageFileNames.h"

#include <QString>

// The reason the member editor refuses a save under the alias.
QString sharedPageFileMessage(const Text &alias, const Text &other);

// The warning an update run starts with, naming every alias of each share and the
// file each one gets; empty when no two members share a name.
QString sharedPageFilesWarning(const MemberTable &members, const RunPageFiles &files);
