#pragma once
// The safe names of members' files, as a whole: the naming policy (AliasNames.h), the
// invalidchrs.dat file (SafeNameFile.h), the checks for shared names and the run's
// unique names (PageFileNames.h) and what the operator is told (PageFileMessages.h).
#include "files/AliasNames.h"
#include "files/PageFileMessages.h"
#include "files/PageFileNames.h"
#include "files/SafeNameFile.h"
