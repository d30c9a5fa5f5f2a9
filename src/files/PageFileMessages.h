#pragma once
// What the operator is told about members whose files would share a name.
#include "files/PageFileNames.h"

#include <QString>

// The reason the member editor refuses a save under the alias.
QString sharedPageFileMessage(const Text &alias, const Text &other);

// The warning naming the members whose files would bear one name, empty when there
// are none: an update run's first word.
QString sharedPageFilesWarning(const MemberTable &members, const SafeNameTable &names);
