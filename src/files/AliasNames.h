#pragma once
// Which aliases can name their own files in download/, and the name of one that
// cannot and that invalidchrs.dat does not list.
#include "model/Text.h"

// True when the alias holds one of \ / : * ? " < > | or a NUL byte, which no file
// name can hold either.
bool IsUnsafeAlias(const Text &alias);
// True for the base names of the run's own files in download/: the end marker
// "EndOfRoster" and the temporary page "tempfile". Such an alias is numbered as an
// unsafe one is, or its page would be taken for the run's file.
bool IsReservedAlias(const Text &alias);
// The name of an alias the file does not list (only a roster edited by hand holds an
// unsafe or reserved one unlisted): an unsafe character becomes "_", and a reserved
// name gets a "_" after it.
Text unlistedSafeName(const Text &alias);
