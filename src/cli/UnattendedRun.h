#pragma once
// One whole update run in a working folder with nobody at the screen: the load, the
// password (the credential store, else ~/.netrc), and the run to its end.
#include "run/UpdateRun.h"

#include <QString>

class CliServices;

// Runs the update with ui answering every question; returns how the run ended. The
// options' eager passes, ~/.netrc fallback and finishOnlyWhenPublished are set here.
// A working folder whose roster, settings or forced times had to be repaired at the
// load is not run (Refused): the repair's defaults are no ground for publishing a site.
RunEnd runUnattended(const QString &folder, CliServices &ui, RunOptions options = {});

// Tests the connection with the saved settings (and the stored password); prints
// the report to standard output. True when it succeeded.
bool checkUnattended(const QString &folder, CliServices &ui);
